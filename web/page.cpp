/*
 * Builds the whole HTML page as one string: each helper returns a finished fragment, and
 * renderPage joins them in reading order. Any print outcome or error comes first, then the
 * settings form, then either the made sheets or a placeholder, and last the print form.
 * SheetParams::query() ties the parts together: the picture, PDF, share and print requests all
 * start from that one text, so they name the same sheets. Request text is escaped as it enters a
 * fragment, and a finished fragment must not be escaped again. The caller must set config, and a
 * kind and a seed before it sets made.
 */
#include "page.h"

#include "html.h"
#include "kind_notes.h"
#include "practice.h"
#include "render.h"
#include "routes.h"

#include <array>
#include <cctype>
#include <cmath>

namespace web {

namespace {

// Used for element text and for quoted attribute values alike. Apply it once to each value:
// escaping a second time would show the reader the entity instead of the character.
std::string h(std::string_view text) {
    return escapeHtml(std::string(text));
}

std::string h(const QString& text) {
    return escapeHtml(text.toStdString());
}

// The leading space lets the result follow a closing quote directly; when off, nothing is added to
// the tag. selected() works the same way.
std::string checked(bool on) {
    return on ? " checked" : "";
}

std::string selected(bool on) {
    return on ? " selected" : "";
}

// The error of one field, shown right under its label, and the field marked
// for screen readers. Every field's box carries data-field="name" so that
// app.js can carry a new error (or its end) over from the server's page.
struct FieldError {
    // A reference, not a copy: the PageInput that owns the error must outlive this object.
    // renderPage builds it from its own argument, which holds for the whole call.
    const std::optional<ParamError>& error;
    // There is one error at a time, so this is true for at most one field name. With no error it
    // is false for each name, and message() and describedBy() then add nothing about an error.
    bool on(const char* name) const { return error && error->name == name; }
    std::string message(const char* name) const {
        return on(name) ? "<p class=\"field-error\" id=\"" + std::string(name) +
                              "-error\"><span class=\"tag\">エラー"
                              "</span>" +
                              h(error->message) + "</p>"
                        : "";
    }
    // aria-invalid and aria-describedby: the error first, then the hint (if any).
    std::string describedBy(const char* name, bool hint = false) const {
        // Collects the ids separated by spaces, as aria-describedby wants them. For
        // describedBy("sheets", true) with an error on sheets, ids becomes "sheets-error
        // sheets-hint"; without the error it is just "sheets-hint".
        std::string ids;
        if (on(name))
            ids = std::string(name) + "-error";
        if (hint)
            ids += (ids.empty() ? "" : " ") + std::string(name) + "-hint";
        // Both attributes start with a space so that the caller can append them straight after a
        // closing quote. The "-error" id must match the one message() writes, and the "-hint" id
        // the one on the caller's own hint paragraph.
        return (on(name) ? " aria-invalid=\"true\"" : "") +
               (ids.empty() ? std::string() : " aria-describedby=\"" + ids + "\"");
    }
};

// The id joins name and value, so radio("teacher", "after", ...) gives "teacher-after", unique on
// the page as long as no value is repeated within a name. The label goes in as markup without
// escaping: pass fixed text only.
std::string radio(const char* name, const std::string& value, const std::string& label, bool on) {
    const std::string id = std::string(name) + "-" + value;
    return "<label class=\"choice\" for=\"" + id + "\"><input type=\"radio\" id=\"" + id + "\" name=\"" + name +
           "\" value=\"" + h(value) + "\"" + checked(on) + "><span>" + label + "</span></label>";
}

// A yes/no or one-of-three setting: radio buttons side by side.
std::string choices(const char* name, const char* legend, const FieldError& errors, const std::string& options) {
    // The options arrive as finished markup from radio() and are inserted as they are. The error
    // belongs to the fieldset rather than to one button, since a refused value matches none of
    // them.
    return "<fieldset class=\"field\" data-field=\"" + std::string(name) + "\"" + errors.describedBy(name) +
           "><legend>" + legend + "</legend>" + errors.message(name) + "<div class=\"options\">" + options +
           "</div></fieldset>";
}

std::string kindFieldset(const PageInput& in, const FieldError& errors) {
    std::string out = "<fieldset class=\"kinds\" data-field=\"kind\"" + errors.describedBy("kind") +
                      "><legend>種類（くり上がりのしかた）</legend>" + errors.message("kind") +
                      // What the captions' signs stand for, where they appear.
                      "<p class=\"hint\" id=\"kind-hint\">太字は問題の例です。＊はどの数字でもよいところ、･･は"
                      "ほかの組み合わせもまざることを表します。</p>";
    // The order here is the order of the groups on the page; within a group the kinds keep the
    // order of kKindNotes. A note whose group is missing from this list would not be offered at
    // all.
    constexpr std::array groups{std::pair{KindGroup::TwoDigit, "2けた×1けた"},
                                std::pair{KindGroup::ThreeDigit, "3けた×1けた"}, std::pair{KindGroup::Mixed, "まぜる"}};
    for (const auto& [group, title] : groups) {
        out += "<div class=\"kind-group\"><h3>" + std::string(title) + "</h3><ul>";
        for (const KindNote& note : kKindNotes) {
            if (note.group != group)
                continue;
            // Must stay a reference: the checked test below compares addresses, so k has to be the
            // very object that the parser's kind pointer names. A copy would leave each button
            // unticked. A null kind matches none, so a fresh form starts with nothing chosen.
            const generation::Kind& k = generation::kind(note.id);
            const std::string id = "kind-" + std::string(k.id);
            // required: without script the browser itself asks for a kind
            // before either button sends the form.
            out += "<li><label class=\"kind\" for=\"" + id + "\"><input type=\"radio\" name=\"kind\" id=\"" + id +
                   "\" value=\"" + h(k.id) + "\" required" + checked(in.params.kind == &k) +
                   "><span class=\"caption\">" + h(k.caption) + "</span><span class=\"note\">" + h(note.note) +
                   "</span></label></li>";
        }
        out += "</ul></div>";
    }
    return out + "</fieldset>";
}

std::string settings(const PageInput& in, const FieldError& errors) {
    const SheetParams& p = in.params;
    const std::string maxSheets = std::to_string(in.config->maxSheets);
    std::string out = "<div class=\"settings\">";
    // After a refusal the box shows the text as it was sent, such as "0" or "abc", and not
    // p.sheets, which never took that value. The max attribute and the hint use the same server
    // limit that the parser is given.
    out += "<div class=\"field\" data-field=\"sheets\"><label for=\"sheets\">枚数</label>" + errors.message("sheets") +
           "<input type=\"number\" id=\"sheets\" name=\"sheets\" min=\"1\" max=\"" + maxSheets + "\" value=\"" +
           h(errors.on("sheets") ? in.refusedValue : std::to_string(p.sheets)) + "\" inputmode=\"numeric\" required" +
           errors.describedBy("sheets", true) + "><p class=\"hint\" id=\"sheets-hint\">1から" + maxSheets +
           "まで</p></div>";
    out += "<div class=\"field\" data-field=\"problems\"><label for=\"problems\">問題数</label>" +
           errors.message("problems") + "<select id=\"problems\" name=\"problems\"" + errors.describedBy("problems") +
           ">";
    // itemIndex is a position in kProblemCounts, not a number of problems, so it is compared with
    // i and not with the option's value. The 6 must stay equal to the length of kProblemCounts.
    for (int i = 0; i < 6; ++i)
        out += "<option value=\"" + std::to_string(kProblemCounts[i]) + "\"" + selected(p.itemIndex == i) + ">" +
               std::to_string(kProblemCounts[i]) + "題</option>";
    out += "</select></div>";
    out += "<div class=\"field\" data-field=\"paper\"><label for=\"paper\">用紙</label>" + errors.message("paper") +
           "<select id=\"paper\" name=\"paper\"" + errors.describedBy("paper") + ">";
    // Iterate by reference: p.paper points into kPapers, and the selected test compares addresses.
    // A loop over copies would never find the chosen paper.
    for (const Paper& paper : kPapers)
        out += "<option value=\"" + std::string(paper.id) + "\"" + selected(p.paper == &paper) + ">" + paper.label +
               "</option>";
    out += "</select></div>";
    out += choices("name", "名前欄", errors,
                   radio("name", "1", "あり", p.sheet.nameHeader) + radio("name", "0", "なし", !p.sheet.nameHeader));
    out += choices("answers", "答え", errors,
                   radio("answers", "0", "なし", !p.sheet.answers) +
                       radio("answers", "1", "あり（ページの下に）", p.sheet.answers));
    // The three values are the ones parseSheetParams accepts for teacher. copyOrder counts only
    // while teacherCopy is on, so each of the last two tests checks both, and exactly one button
    // is ticked for either order.
    out += choices(
        "teacher", "先生用の控え（答えつき）", errors,
        radio("teacher", "0", "なし", !p.teacherCopy) +
            radio("teacher", "1", "各プリントのあとに",
                  p.teacherCopy && p.copyOrder == printing::CopyOrder::Interleaved) +
            radio("teacher", "after", "最後にまとめて", p.teacherCopy && p.copyOrder == printing::CopyOrder::After));
    // An unticked checkbox sends no parameter, which is also how SheetParams::query() writes the
    // setting when it is off.
    out += "<div class=\"field qr-field\" data-field=\"qr\">" + errors.message("qr") +
           "<div class=\"options\"><label class=\"choice\" for=\"qr\"><input type=\"checkbox\" id=\"qr\" "
           "name=\"qr\" value=\"1\"" +
           checked(p.qrCode) + errors.describedBy("qr", true) +
           "><span>QRコードを入れる</span></label></div><p class=\"hint\" id=\"qr-hint\">ページのすみのQRコードから、"
           "子どもがタブレットでそのプリントのこたえあわせができます。</p></div>";
    // The box shows the refused text first, else the seed in use, else nothing. An empty box is
    // still sent as "seed=", which the parser treats as no seed. The maxlength of 20 fits the
    // largest 64-bit number, 18446744073709551615, which has 20 digits.
    out += "<div class=\"field seed-field\" data-field=\"seed\"><label for=\"seed\">問題の番号（空らんなら新しい問題）"
           "</label>" +
           errors.message("seed") +
           "<input type=\"text\" id=\"seed\" name=\"seed\" inputmode=\"numeric\" pattern=\"[0-9]*\" maxlength=\"20\" "
           "autocomplete=\"off\" value=\"" +
           h(errors.on("seed") ? in.refusedValue
             : p.seed          ? std::to_string(*p.seed)
                               : std::string()) +
           "\"" + errors.describedBy("seed", true) +
           "><p class=\"hint\" "
           "id=\"seed-hint\">この番号と設定が同じなら、同じ問題のプリントがもう一度できます。</p></div>";
    return out + "</div>";
}

// Whether `base` ("http://host:port/prefix/") names this computer only
// (loopback): links to it open nowhere else.
bool localOnly(const std::string& base) {
    // Without "://" there is no host to judge, so the answer is false and no warning is shown.
    const std::size_t start = base.find("://");
    if (start == std::string::npos)
        return false;
    std::string host = base.substr(start + 3, base.find('/', start + 3) - start - 3);
    // A bracketed IPv6 host has colons of its own, so it must be handled before the port is cut.
    // "[::1]:8080" has its ']' at 4, and substr(1, 3) leaves "::1".
    if (host.starts_with('[')) {
        host = host.substr(1, host.find(']') - 1);
    } else if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) {
        host.erase(colon);
    }
    // Host names ignore case but the comparisons below do not, so "LocalHost" is lowered first.
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return host == "localhost" || host.ends_with(".localhost") || host.starts_with("127.") || host == "::1" ||
           host == "0.0.0.0";
}

// The height of a preview picture of `width` pixels: the paper's, as
// page.png draws it, so the page keeps its place while the pictures load.
int previewHeight(const SheetParams& params, int width) {
    // Scales the paper's full pixel size to the wanted width. With sides in the ratio 210 to 297
    // and a width of 600, the height is 600 × 297 / 210 = 848.57, rounded to 849. The arithmetic
    // is in double so that nothing is cut off before the rounding, and the result is at least 1.
    const printing::PageSetup setup = pageSetupFor(params);
    const QRect paper = setup.layout.fullRectPixels(setup.resolution);
    return std::max(1, static_cast<int>(std::lround(paper.height() * static_cast<double>(width) / paper.width())));
}

// Call only when made is set: the kind pointer and the seed are both dereferenced without a check.
std::string result(const PageInput& in) {
    const SheetParams& p = in.params;
    // query is escaped here, once, for use inside attributes; that is why the parts added to it
    // later spell their separator as &amp; by hand. share stays raw and is escaped where it is
    // written.
    const std::string query = h(p.query());
    const std::string share = in.baseUrl + "?" + p.query();
    // A copy without the seed, for the link to other problems: it keeps each setting but names no
    // problem number.
    SheetParams unseeded = p;
    unseeded.seed.reset();
    const int pages = p.pages();
    std::string out = "<section id=\"result\" class=\"result\" aria-labelledby=\"result-title\">";
    out += "<h2 id=\"result-title\" tabindex=\"-1\">できたプリント</h2>";
    // The caption and the count apart in the text itself, not only by the
    // caption's margin: read aloud, 「67×3」 and 「20題」 must not run together.
    out += "<p class=\"summary\" id=\"result-summary\"><span class=\"caption\">" + h(p.kind->caption) + "</span>、" +
           std::to_string(p.problems()) + "題 × " + std::to_string(p.sheets) + "枚" +
           (p.teacherCopy ? "（先生用の控えつき）" : "") + "、" + p.paper->label + "、全部で" + std::to_string(pages) +
           "ページ</p>";
    // Finds the note by comparing addresses, as the form's buttons do.
    for (const KindNote& note : kKindNotes) {
        if (&generation::kind(note.id) == p.kind)
            out += "<p class=\"kind-note\">" + h(note.note) + "</p>";
    }
    out += "<p class=\"seed\">問題の番号：<output id=\"seed-shown\">" + std::to_string(*p.seed) +
           "</output>（この番号で、同じ問題がもう一度できます）</p>";
    out += "<p class=\"actions\"><a class=\"button primary\" id=\"download\" href=\"sheets.pdf?" + query +
           "\">PDFをダウンロード</a><a class=\"button\" id=\"reseed\" href=\"./?" + h(unseeded.query()) +
           "\">別の問題にする</a>" +
           (in.config != nullptr && in.config->classes
                ? "<a class=\"button\" id=\"to-class\" href=\"classes?kind=" + h(std::string(p.kind->id)) +
                      "&amp;problems=" + std::to_string(p.problems()) + "\">クラスの課題にする</a>"
                : std::string()) +
           "</p>";
    out += "<div class=\"previews\"><h3>プレビュー</h3><ol id=\"preview-list\">";
    const std::string height = std::to_string(previewHeight(p, kPreviewWidth));
    for (int page = 1; page <= std::min(pages, kPreviewPages); ++page) {
        // Tells which pages are teacher's copies. Interleaved runs go sheet, copy, sheet, copy, so
        // the even pages are copies. Otherwise all sheets come first: with 3 sheets, pages 1 to 3
        // are for pupils and page 4 is the first copy.
        const bool copy =
            p.teacherCopy && (p.copyOrder == printing::CopyOrder::Interleaved ? page % 2 == 0 : page > p.sheets);
        const std::string alt = std::to_string(page) + "ページ目" + (copy ? "（先生用の控え）" : "");
        // Here sheet counts pages of the whole run, teacher's copies included, unlike the practice
        // links further down, where it counts pupils' sheets.
        const std::string picture = "page.png?" + query + "&amp;sheet=" + std::to_string(page) + "&amp;width=";
        std::string srcset;
        // Builds entries of the form "address 300w", joined by a comma and a space. The addresses
        // hold no spaces because query() writes percent-encoded text, so the browser can split the
        // list.
        for (const int width : kPreviewWidths)
            srcset +=
                (srcset.empty() ? "" : ", ") + picture + std::to_string(width) + " " + std::to_string(width) + "w";
        // The first picture is the one in sight as the sheets are shown.
        out += "<li><img src=\"" + picture + std::to_string(kPreviewWidth) + "\" srcset=\"" + srcset + "\" sizes=\"" +
               kPreviewSizes + "\"" + (page == 1 ? " fetchpriority=\"high\"" : "") + " alt=\"" + alt +
               "のプレビュー\" width=\"" + std::to_string(kPreviewWidth) + "\" height=\"" + height + "\"></li>";
    }
    out += "</ol>";
    // Shown only when pages were left out: a run of exactly kPreviewPages pages needs no such
    // hint.
    if (pages > kPreviewPages)
        out += "<p class=\"hint\">はじめの" + std::to_string(kPreviewPages) + "ページを表示しています（全部で" +
               std::to_string(pages) + "ページ）。</p>";
    out += "</div>";
    out += "<div class=\"share\"><h3>共有リンク</h3><img id=\"share-qr\" class=\"qr\" src=\"qr.svg?" + query +
           "\" width=\"160\" height=\"160\" alt=\"共有リンクのQRコード\"><div><p>このリンクかQRコードをひらくと、"
           "どの端末でも同じプリントができます。</p><p><a id=\"share-link\" href=\"" +
           h(share) + "\">" + h(share) +
           "</a></p>"
           // Copying needs script: app.js shows the button.
           "<p><button type=\"button\" id=\"copy-share\" hidden>リンクをコピー</button></p>";
    // Tested on the same address the share link is made from, so the warning appears just when
    // that link would fail on another device.
    if (localOnly(in.baseUrl))
        out += "<p class=\"warning\" id=\"local-address\">このページは、このコンピューターの中だけで使える住所で"
               "開いています。共有リンクとQRコード（プリントのQRコードも）は、ほかのタブレットやコンピューターでは"
               "開けません。学校のネットワークでの住所（例：http://192.168.1.10:8080/）で開きなおしてください。</p>";
    out += "</div></div>";
    // Each sheet worked on a tablet, one problem at a time: the pupils' page
    // of the same sheets, from the share link's address.
    out += "<div class=\"practice-links\"><h3>タブレットでれんしゅう</h3><p>同じ問題を、児童がタブレットで1問ずつ"
           "筆算できます。</p><ul id=\"practice-links\">";
    // Runs to p.sheets and not to pages: teacher's copies get no link, and the parser refuses a
    // practice sheet above p.sheets.
    for (int sheet = 1; sheet <= p.sheets; ++sheet)
        out += "<li><a href=\"" + h(in.baseUrl + sheetLink(p, sheet, false)) + "\">タブレットでれんしゅう（" +
               std::to_string(sheet) + "枚目）</a></li>";
    out += "</ul><p><a id=\"handout\" href=\"" + h("handout?" + p.query()) +
           "\">配る用のQRコード（1枚に1つ、番号つき）を開く</a>：印刷して切り分け、児童に配れます。</p></div>";
    out += "</section>";
    return out;
}

// Where the sheets will be, before any are made.
std::string placeholder() {
    return "<section id=\"result-empty\" class=\"result empty\" aria-labelledby=\"result-empty-title\">"
           "<h2 id=\"result-empty-title\">プレビュー</h2>"
           "<p>種類をえらんで「プレビュー」をおすと、ここにプリントの見本とダウンロードのボタンが出ます。</p></"
           "section>";
}

// Returns an empty string when printing is not offered, no printer is configured or no sheets are
// made, so renderPage can append the result without a test. The settings are turned into hidden
// fields by decoding p.query() again, so a setting added to query() is carried here too. The
// confirmation is asked strictly above kAskAboveSheets: 40 sheets go without it, 41 need it. It
// counts sheets, not copies or teacher's pages.
std::string printForm(const PageInput& in) {
    if (!in.printing || in.config->printers.empty() || !in.made)
        return {};
    const SheetParams& p = in.params;
    std::string out = "<section id=\"print\" class=\"print\" aria-labelledby=\"print-title\"><h2 id=\"print-title\">"
                      "このサーバーのプリンターで印刷</h2>";
    out += "<form method=\"post\" action=\"print\">";
    out += "<input type=\"hidden\" name=\"csrf\" value=\"" + h(in.csrfToken) + "\">";
    // Taken once: the same form sent again prints nothing.
    out += "<input type=\"hidden\" name=\"ticket\" value=\"" + h(in.printTicket) + "\">";
    // The sheets to print are exactly those shown: every setting and the seed.
    for (const auto& [name, value] : decodeQuery(p.query()).value_or(Parameters{}))
        out += "<input type=\"hidden\" name=\"" + h(name) + "\" value=\"" + h(value) + "\">";
    out += "<div class=\"field\"><label for=\"printer\">プリンター</label><select id=\"printer\" name=\"printer\">";
    // The options have no value attribute, so the browser sends the option's text: the queue name
    // itself.
    for (const std::string& queue : in.config->printers)
        out += "<option>" + h(queue) + "</option>";
    out += "</select><p class=\"hint\">用紙は、このプリンターの既定の用紙になります。</p></div>";
    out += "<div class=\"field\"><label for=\"copies\">部数</label><select id=\"copies\" name=\"copies\" "
           "aria-describedby=\"copies-hint\">";
    // The first option, 1, is what the browser preselects, since none is marked as selected.
    for (int copies = 1; copies <= kMaxPrintCopies; ++copies)
        out += "<option value=\"" + std::to_string(copies) + "\">" + std::to_string(copies) + "部</option>";
    out += "</select><p class=\"hint\" id=\"copies-hint\">同じプリントを何組印刷するか</p></div>";
    out += "<div class=\"field\"><label for=\"passphrase\">印刷のあいことば（先生用）</label>"
           "<input type=\"password\" id=\"passphrase\" name=\"passphrase\" autocomplete=\"current-password\" "
           "required></div>";
    // The window's question before a large run, answered in the form: the
    // browser asks for the tick before the form goes (required), the
    // server again before it prints.
    if (p.sheets > kAskAboveSheets)
        out += "<fieldset class=\"field\" id=\"print-confirm\"><legend>" + std::to_string(p.sheets) +
               "枚を印刷します。よろしいですか？</legend><div class=\"options\"><label class=\"choice\" "
               "for=\"confirm\"><input type=\"checkbox\" id=\"confirm\" name=\"confirm\" value=\"1\" required>"
               "<span>はい、" +
               std::to_string(p.sheets) + "枚を印刷します</span></label></div></fieldset>";
    out += "<p class=\"actions\"><button type=\"submit\">印刷する</button></p></form></section>";
    return out;
}

// What a print request came to, first on the page: in sight at once at
// any size, focused as the page opens (autofocus works without script), so
// a screen reader reads it first.
std::string printOutcome(const PageInput& in) {
    // A failure is an alert, which interrupts a screen reader; a success is a status, which waits
    // its turn.
    return std::string("<div class=\"print-outcome ") + (in.printFailed ? "failed" : "done") +
           "\" id=\"print-outcome\" role=\"" + (in.printFailed ? "alert" : "status") +
           "\" tabindex=\"-1\" autofocus aria-labelledby=\"print-outcome-title\"><h2 id=\"print-outcome-title\">" +
           (in.printFailed ? "印刷できませんでした" : "印刷しました") + "</h2><p>" + h(in.printMessage) + "</p></div>";
}

std::string errorSummary(const ParamError& error, bool focused) {
    // Focused as the page opens (autofocus works without script), so a
    // screen reader reads it first and Tab goes on to its link; after a
    // print request, the words of its outcome are.
    const std::string target = error.name == "kind" ? std::string("kind-33x2") : error.name;
    // The target is escaped because the error's name can come from the request: an unknown
    // parameter is reported under the name it was sent with. For kind the link goes to one radio
    // button's id, as no element has the id "kind"; that id must remain one that kindFieldset
    // writes.
    return std::string("<div class=\"error-summary\" id=\"error-summary\" role=\"alert\" tabindex=\"-1\"") +
           (focused ? " autofocus" : "") +
           " aria-labelledby=\"error-summary-title\"><h2 id=\"error-summary-title\">入力をなおしてください</h2>"
           "<ul><li><a href=\"#" +
           h(target) + "\">" + h(error.message) + "</a></li></ul></div>";
}

// The tests follow the order of the page: print outcome, then error, then the made sheets. The
// result is ready for the title element, so the caption is escaped here and the caller adds it as
// it is.
std::string title(const PageInput& in) {
    if (!in.printMessage.empty())
        return std::string(in.printFailed ? "印刷できませんでした" : "印刷しました") + "：かけ算の筆算プリント";
    if (in.error)
        return "エラー：かけ算の筆算プリント";
    if (in.made)
        return h(in.params.kind->caption) + " " + std::to_string(in.params.problems()) + "題×" +
               std::to_string(in.params.sheets) + "枚 - かけ算の筆算プリント";
    return "かけ算の筆算プリント";
}

} // namespace

// config must not be null: its sheet limit and version are read without a test.
std::string renderPage(const PageInput& in) {
    const FieldError errors{in.error};
    std::string out = "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                      "<meta name=\"description\" content=\"2けた・3けた×1けたのかけ算の筆算プリントを、"
                      "くり上がりのしかたごとに作って、PDFで保存・印刷できます。\">"
                      "<title>" +
                      title(in) +
                      "</title><link rel=\"icon\" href=\"static/icon.svg\" type=\"image/svg+xml\">"
                      "<link rel=\"stylesheet\" href=\"static/style.css\">"
                      "<script type=\"module\" src=\"static/app.js\"></script></head><body>"
                      "<a class=\"skip\" href=\"#sheet-form\">設定へとぶ</a><header><h1>かけ算の筆算プリント</h1>"
                      "<p>2けた・3けた×1けたの筆算を、くり上がりのしかたごとに。</p></header><main id=\"main\">";
    if (!in.printMessage.empty())
        out += printOutcome(in);
    // Both blocks can appear together. Only one may take the focus, so the error gives it up when
    // a print message is there.
    if (in.error)
        out += errorSummary(*in.error, in.printMessage.empty());
    out += "<div class=\"workspace\">";
    // A GET form puts the settings in the address, under the names parseSheetParams knows. The
    // second button sends the same fields to sheets.pdf instead.
    out += "<form id=\"sheet-form\" method=\"get\" action=\"./\" data-max-sheets=\"" +
           std::to_string(in.config->maxSheets) + "\" aria-labelledby=\"settings-title\">";
    // The settings' own heading: the kinds' groups (h3) come under it.
    out += "<h2 id=\"settings-title\">プリントの設定</h2>";
    out += kindFieldset(in, errors);
    out += settings(in, errors);
    out += "<p class=\"actions\"><button type=\"submit\" class=\"primary\" id=\"make\">プレビュー</button>"
           "<button type=\"submit\" formaction=\"sheets.pdf\" "
           "id=\"direct-download\">プレビューなしでダウンロード</button></p>";
    out += "</form>";
    // What app.js says after a live update, for screen readers.
    out += "<div class=\"output\"><p id=\"status\" class=\"visually-hidden\" role=\"status\"></p>";
    out += in.made ? result(in) : placeholder();
    // Stands outside the settings form, because HTML forms cannot be nested and this one is sent
    // by POST.
    out += printForm(in);
    out += "</div></div>";
    out += "</main><footer><p>リコミン " + h(in.config->version) + "</p></footer></body></html>\n";
    return out;
}

} // namespace web
