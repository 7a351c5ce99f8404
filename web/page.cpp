#include "page.h"

#include "html.h"
#include "kind_notes.h"
#include "routes.h"

#include <array>

namespace web {

namespace {

std::string h(std::string_view text) {
    return escapeHtml(std::string(text));
}

std::string h(const QString& text) {
    return escapeHtml(text.toStdString());
}

std::string checked(bool on) {
    return on ? " checked" : "";
}

std::string selected(bool on) {
    return on ? " selected" : "";
}

// The error of one field, shown next to it, and the field marked for
// screen readers.
struct FieldError {
    const std::optional<ParamError>& error;
    bool on(const char* name) const { return error && error->name == name; }
    std::string message(const char* name) const {
        return on(name)
                   ? "<p class=\"field-error\" id=\"" + std::string(name) + "-error\">" + h(error->message) + "</p>"
                   : "";
    }
    std::string describedBy(const char* name) const {
        return on(name) ? " aria-invalid=\"true\" aria-describedby=\"" + std::string(name) + "-error\"" : "";
    }
};

std::string radio(const char* name, const std::string& value, const std::string& label, bool on) {
    const std::string id = std::string(name) + "-" + value;
    return "<label class=\"choice\" for=\"" + id + "\"><input type=\"radio\" id=\"" + id + "\" name=\"" + name +
           "\" value=\"" + h(value) + "\"" + checked(on) + "><span>" + label + "</span></label>";
}

std::string kindFieldset(const PageInput& in, const FieldError& errors) {
    std::string out = "<fieldset class=\"kinds\"" + errors.describedBy("kind") +
                      "><legend>種類（くり上がりのしかた）</legend>" + errors.message("kind");
    constexpr std::array groups{std::pair{KindGroup::TwoDigit, "2けた×1けた"},
                                std::pair{KindGroup::ThreeDigit, "3けた×1けた"}, std::pair{KindGroup::Mixed, "まぜる"}};
    for (const auto& [group, title] : groups) {
        out += "<div class=\"kind-group\"><h3>" + std::string(title) + "</h3><ul>";
        for (const KindNote& note : kKindNotes) {
            if (note.group != group)
                continue;
            const generation::Kind& k = generation::kind(note.id);
            const std::string id = "kind-" + std::string(k.id);
            out += "<li><label class=\"kind\" for=\"" + id + "\"><input type=\"radio\" name=\"kind\" id=\"" + id +
                   "\" value=\"" + h(k.id) + "\"" + checked(in.params.kind == &k) + "><span class=\"caption\">" +
                   h(k.caption) + "</span><span class=\"note\">" + h(note.note) + "</span></label></li>";
        }
        out += "</ul></div>";
    }
    return out + "</fieldset>";
}

std::string settings(const PageInput& in, const FieldError& errors) {
    const SheetParams& p = in.params;
    const int maxSheets = in.config->maxSheets;
    std::string out = "<div class=\"settings\">";
    out += "<div class=\"field\"><label for=\"sheets\">枚数</label>" + errors.message("sheets") +
           "<input type=\"number\" id=\"sheets\" name=\"sheets\" min=\"1\" max=\"" + std::to_string(maxSheets) +
           "\" value=\"" + std::to_string(p.sheets) + "\" inputmode=\"numeric\" required" +
           errors.describedBy("sheets") + "><p class=\"hint\">1から" + std::to_string(maxSheets) + "まで</p></div>";
    out += "<div class=\"field\"><label for=\"problems\">問題数</label>" + errors.message("problems") +
           "<select id=\"problems\" name=\"problems\"" + errors.describedBy("problems") + ">";
    for (int i = 0; i < 6; ++i)
        out += "<option value=\"" + std::to_string(kProblemCounts[i]) + "\"" + selected(p.itemIndex == i) + ">" +
               std::to_string(kProblemCounts[i]) + "題</option>";
    out += "</select></div>";
    out += "<fieldset class=\"field\"" + errors.describedBy("name") + "><legend>名前欄</legend>" +
           errors.message("name") + radio("name", "1", "あり", p.sheet.nameHeader) +
           radio("name", "0", "なし", !p.sheet.nameHeader) + "</fieldset>";
    out += "<fieldset class=\"field\"" + errors.describedBy("answers") + "><legend>答え</legend>" +
           errors.message("answers") + radio("answers", "0", "なし", !p.sheet.answers) +
           radio("answers", "1", "あり（ページの下に）", p.sheet.answers) + "</fieldset>";
    out += "<fieldset class=\"field\"" + errors.describedBy("teacher") + "><legend>先生用の控え（答えつき）</legend>" +
           errors.message("teacher") + radio("teacher", "0", "なし", !p.teacherCopy) +
           radio("teacher", "1", "各シートのあとに", p.teacherCopy && p.copyOrder == printing::CopyOrder::Interleaved) +
           radio("teacher", "after", "最後にまとめて", p.teacherCopy && p.copyOrder == printing::CopyOrder::After) +
           "</fieldset>";
    out += "<div class=\"field\"><label for=\"paper\">用紙</label>" + errors.message("paper") +
           "<select id=\"paper\" name=\"paper\"" + errors.describedBy("paper") + ">";
    for (const Paper& paper : kPapers)
        out += "<option value=\"" + std::string(paper.id) + "\"" + selected(p.paper == &paper) + ">" + paper.label +
               "</option>";
    out += "</select></div>";
    out += "<div class=\"field\"><label for=\"seed\">シード（空らんなら新しい問題）</label>" + errors.message("seed") +
           "<input type=\"text\" id=\"seed\" name=\"seed\" inputmode=\"numeric\" pattern=\"[0-9]*\" "
           "autocomplete=\"off\" value=\"" +
           (p.seed ? std::to_string(*p.seed) : std::string()) + "\"" + errors.describedBy("seed") +
           "><p class=\"hint\">同じシードと設定で、同じプリントがもう一度できます。</p></div>";
    return out + "</div>";
}

std::string result(const PageInput& in) {
    const SheetParams& p = in.params;
    const std::string query = h(p.query());
    const std::string share = in.baseUrl + "?" + p.query();
    const int pages = p.sheets * (p.teacherCopy ? 2 : 1);
    std::string out = "<section id=\"result\" class=\"result\" aria-labelledby=\"result-title\">";
    out += "<h2 id=\"result-title\">できたプリント</h2>";
    out += "<p class=\"summary\"><span class=\"caption\">" + h(p.kind->caption) + "</span>　" +
           std::to_string(p.problems()) + "題 × " + std::to_string(p.sheets) + "枚" +
           (p.teacherCopy ? "（先生用の控えつき）" : "") + "</p>";
    out += "<p class=\"seed\">シード：<output id=\"seed-shown\">" + std::to_string(*p.seed) + "</output></p>";
    out += "<p class=\"actions\"><a class=\"button primary\" id=\"download\" href=\"sheets.pdf?" + query +
           "\">PDFをダウンロード</a></p>";
    out += "<div class=\"share\"><h3>共有リンク</h3><p>このリンクをひらくと、どの端末でも同じプリントができます。</p>"
           "<p><a id=\"share-link\" href=\"" +
           h(share) + "\">" + h(share) + "</a></p><img id=\"share-qr\" class=\"qr\" src=\"qr.svg?" + query +
           "\" width=\"180\" height=\"180\" alt=\"共有リンクのQRコード\"></div>";
    out += "<div class=\"previews\"><h3>プレビュー</h3><ol id=\"preview-list\">";
    for (int page = 1; page <= std::min(pages, kPreviewPages); ++page) {
        const bool copy =
            p.teacherCopy && (p.copyOrder == printing::CopyOrder::Interleaved ? page % 2 == 0 : page > p.sheets);
        const std::string alt = std::to_string(page) + "ページ目" + (copy ? "（先生用の控え）" : "");
        out += "<li><img loading=\"lazy\" src=\"page.png?" + query + "&amp;sheet=" + std::to_string(page) +
               "&amp;width=" + std::to_string(kPreviewWidth) + "\" alt=\"" + alt + "のプレビュー\" width=\"" +
               std::to_string(kPreviewWidth) + "\"></li>";
    }
    out += "</ol>";
    if (pages > kPreviewPages)
        out += "<p class=\"hint\">はじめの" + std::to_string(kPreviewPages) + "ページを表示しています（全部で" +
               std::to_string(pages) + "ページ）。</p>";
    out += "</div></section>";
    return out;
}

std::string printForm(const PageInput& in) {
    // The words after a print request are said even when its sheets could
    // not be shown again (their settings were wrong): then without the form.
    if (!in.printing || in.config->printers.empty() || (!in.made && in.printMessage.empty()))
        return {};
    const SheetParams& p = in.params;
    std::string out = "<section class=\"print\" aria-labelledby=\"print-title\"><h2 id=\"print-title\">"
                      "このサーバーのプリンターで印刷</h2>";
    if (!in.printMessage.empty())
        out += std::string("<p class=\"") + (in.printFailed ? "field-error" : "done") + "\" role=\"status\">" +
               h(in.printMessage) + "</p>";
    if (!in.made)
        return out + "</section>";
    out += "<form method=\"post\" action=\"print\">";
    out += "<input type=\"hidden\" name=\"csrf\" value=\"" + h(in.csrfToken) + "\">";
    // The sheets to print are exactly those shown: every setting and the seed.
    out += "<input type=\"hidden\" name=\"kind\" value=\"" + h(p.kind->id) + "\">";
    out += "<input type=\"hidden\" name=\"problems\" value=\"" + std::to_string(p.problems()) + "\">";
    out += "<input type=\"hidden\" name=\"sheets\" value=\"" + std::to_string(p.sheets) + "\">";
    out += std::string("<input type=\"hidden\" name=\"name\" value=\"") + (p.sheet.nameHeader ? "1" : "0") + "\">";
    out += std::string("<input type=\"hidden\" name=\"answers\" value=\"") + (p.sheet.answers ? "1" : "0") + "\">";
    out += std::string("<input type=\"hidden\" name=\"teacher\" value=\"") +
           (!p.teacherCopy                              ? "0"
            : p.copyOrder == printing::CopyOrder::After ? "after"
                                                        : "1") +
           "\">";
    out += "<input type=\"hidden\" name=\"paper\" value=\"" + std::string(p.paper->id) + "\">";
    out += "<input type=\"hidden\" name=\"seed\" value=\"" + std::to_string(*p.seed) + "\">";
    out += "<div class=\"field\"><label for=\"printer\">プリンター</label><select id=\"printer\" name=\"printer\">";
    for (const std::string& queue : in.config->printers)
        out += "<option>" + h(queue) + "</option>";
    out += "</select><p class=\"hint\">用紙は、このプリンターの既定の用紙になります。</p></div>";
    out += "<div class=\"field\"><label for=\"passphrase\">印刷のあいことば（先生用）</label>"
           "<input type=\"password\" id=\"passphrase\" name=\"passphrase\" autocomplete=\"current-password\" "
           "required></div>";
    out += "<p class=\"actions\"><button type=\"submit\">印刷する</button></p></form></section>";
    return out;
}

} // namespace

std::string renderPage(const PageInput& in) {
    const FieldError errors{in.error};
    std::string out = "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                      "<title>かけ算の筆算プリント</title><link rel=\"stylesheet\" href=\"static/style.css\">"
                      "<script type=\"module\" src=\"static/app.js\"></script></head><body>"
                      "<a class=\"skip\" href=\"#main\">本文へ</a><header><h1>かけ算の筆算プリント</h1>"
                      "<p>2けた・3けた×1けたの筆算を、くり上がりのしかたごとに。</p></header><main id=\"main\">";
    if (in.error)
        out += "<div class=\"error-summary\" role=\"alert\" tabindex=\"-1\"><h2>入力をなおしてください</h2><p><a "
               "href=\"#" +
               h(in.error->name == "kind" ? std::string("kind-33x2") : in.error->name) + "\">" + h(in.error->message) +
               "</a></p></div>";
    out += "<form id=\"sheet-form\" method=\"get\" action=\"./\" data-max-sheets=\"" +
           std::to_string(in.config->maxSheets) + "\">";
    out += kindFieldset(in, errors);
    out += settings(in, errors);
    out += "<p class=\"actions\"><button type=\"submit\" class=\"primary\" id=\"make\">プレビュー</button>"
           "<button type=\"submit\" formaction=\"sheets.pdf\" id=\"direct-download\">PDFをダウンロード</button></p>";
    out += "</form>";
    if (in.made)
        out += result(in);
    out += printForm(in);
    out += "</main><footer><p>リコミン " + h(in.config->version) + "</p></footer></body></html>\n";
    return out;
}

} // namespace web
