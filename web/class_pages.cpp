/*
 * Builds the HTML of the class feature as strings, for teachers and for pupils. Each full page
 * starts from teacherHead or pupilHead, which leave the body element open, then appends its own
 * main element and closes the document itself. renderBoard embeds renderBoardLive, so the first
 * load and every later refresh of the changing part come from the same code. Names, captions,
 * tokens and messages arrive raw and are escaped once, at the point where they enter the markup.
 * No function here reads a request or the store, so a page depends on its arguments and on the
 * fixed tables of kinds and problem counts.
 */
#include "class_pages.h"

#include "html.h"
#include "kind_notes.h"
#include "params.h"
#include "qr.h"

#include "generation/kinds.h"

#include <algorithm>
#include <utility>

namespace web {

namespace {

// Callers pass raw text, and only once: hidden() already calls this, so a value escaped beforehand
// would reach the form escaped twice. An address is escaped as a whole, after its parts are
// joined, so that its ampersands are covered too.
std::string h(const std::string& text) {
    return escapeHtml(text);
}

// With `live` false the page loads no script, which is enough for plain forms and messages. The
// addresses under static/ are relative, so the pages need no knowledge of the path the service is
// mounted on. The no-referrer rule matters because a board's address carries its token in c=, and
// links followed from the page would otherwise pass it on.
std::string teacherHead(const std::string& title, bool live) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                      "<meta name=\"referrer\" content=\"no-referrer\"><title>" +
                      h(title) +
                      "</title><link rel=\"icon\" href=\"static/icon.svg\" type=\"image/svg+xml\">"
                      "<link rel=\"stylesheet\" href=\"static/style.css\">"
                      "<link rel=\"stylesheet\" href=\"static/board.css\">";
    // A module script runs after the document is parsed, so it can stand in the head and still
    // find the elements of the body.
    if (live)
        out += "<script type=\"module\" src=\"static/board.js\"></script>";
    return out + "</head><body>";
}

// `script` is a bare file name under static/ and goes in without escaping, so it has to be a fixed
// word from this file; nullptr gives a page without script. The stylesheet is practice.css, which
// is in the list of offline files, while the teacher's style.css is not.
std::string pupilHead(const std::string& title, const char* script) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                      "<meta name=\"referrer\" content=\"no-referrer\"><title>" +
                      h(title) +
                      "</title><link rel=\"icon\" href=\"static/icon.svg\" type=\"image/svg+xml\">"
                      "<meta name=\"theme-color\" content=\"#1d4f91\">"
                      "<link rel=\"stylesheet\" href=\"static/practice.css\">";
    if (script != nullptr)
        out += std::string("<script type=\"module\" src=\"static/") + script + "\"></script>";
    return out + "</head><body>";
}

// Only the value is escaped. The name is a literal at every call, and the handlers look the field
// up under exactly that name.
std::string hidden(const char* name, const std::string& value) {
    return std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" + h(value) + "\">";
}

// Falls back to the id itself, so an assignment whose kind is not in the table still gets a
// readable title.
std::string kindCaption(const std::string& id) {
    const generation::Kind* kind = generation::findKind(id);
    return kind ? std::string(kind->caption) : id;
}

// The assignment as the teacher names it: 「67×3、20題・ひとりずつちがうシート・タブレット」,
// and whom it is for when not the whole class (「・2、5、9番だけ」).
std::string assignmentTitle(const classes::Assignment& a) {
    // The result is raw text: the caption is not escaped here, and grid() escapes the finished
    // title. An empty pupil list stands for the whole class, so the last part is left out then.
    std::string title = kindCaption(a.kind) + "、" + std::to_string(a.problems) + "題・" +
                        (a.sameSheet ? "全員同じシート" : "ひとりずつちがうシート") + "・" +
                        (a.paper ? "紙" : "タブレット");
    if (!a.pupils.empty()) {
        title += "・";
        for (std::size_t i = 0; i < a.pupils.size(); ++i)
            title += (i > 0 ? "、" : "") + std::to_string(a.pupils[i]);
        title += "番だけ";
    }
    return title;
}

// These are the words the teacher reads; the row's CSS class comes from classes::stateName
// instead. There is no default branch, so a compiler can warn when a state is added without words.
// The return after the switch covers a value outside the enum.
const char* stateWords(classes::PupilState state) {
    switch (state) {
    case classes::PupilState::NotStarted:
        return "まだ";
    case classes::PupilState::Working:
        return "とちゅう";
    case classes::PupilState::Stuck:
        return "こまっているかも";
    case classes::PupilState::Finished:
        return "おわり";
    case classes::PupilState::NotAssigned:
        return "";
    }
    return "";
}

// One assignment's grid: a row per pupil, a column per problem.
std::string grid(const BoardPage& page, const classes::AssignmentBoard& board) {
    const classes::Assignment& a = board.assignment;
    const std::string id = std::to_string(a.id);
    // The assignment's id is built into the element ids because one board holds several of these
    // sections, and aria-labelledby needs a heading id that occurs once in the page.
    std::string out = "<section class=\"assignment\" id=\"assignment-" + id + "\" aria-labelledby=\"assignment-" + id +
                      "-title\"><h3 id=\"assignment-" + id + "-title\">" + h(assignmentTitle(a)) +
                      (a.closed ? " <span class=\"closed\">（しめきり）</span>" : "") + "</h3>";
    out += "<p class=\"counts\">まだ " + std::to_string(board.notStarted) + "人・とちゅう " +
           std::to_string(board.working) + "人・<strong>こまっているかも " + std::to_string(board.stuck) +
           "人</strong>・おわり " + std::to_string(board.finished) + "人</p>";
    if (!board.mistakes.empty()) {
        out += "<ul class=\"mistakes\">";
        for (const classes::MistakeCount& m : board.mistakes)
            out += "<li>" + h(m.label) + " " + std::to_string(m.pupils) + "人</li>";
        out += "</ul>";
    }
    out += "<div class=\"grid-wrap\"><table class=\"grid\"><thead><tr><th scope=\"col\">番号</th>"
           "<th scope=\"col\">名前</th>";
    // The columns run from 1 to the assignment's number of problems, while the rows below write
    // one cell for each entry of row.cells. The two must agree in number and order, or marks would
    // stand under the wrong problem.
    for (int position = 1; position <= a.problems; ++position)
        out += "<th scope=\"col\">" + std::to_string(position) + "</th>";
    out += "<th scope=\"col\">ようす</th><th scope=\"col\">まちがい</th></tr></thead><tbody>";
    for (const classes::PupilRow& row : board.pupils) {
        if (row.state == classes::PupilState::NotAssigned)
            continue; // a row of nothing: the title says whom it is for
        const std::string number = std::to_string(row.number);
        // The name cell is left empty on purpose: names are kept in the teacher's browser, never
        // on the server. data-pupil carries the number by which a name can be matched to its cell.
        out += "<tr data-pupil=\"" + number + "\" class=\"" + classes::stateName(row.state) + "\"><th scope=\"row\">" +
               number + "</th><td class=\"name\" data-pupil=\"" + number + "\"></td>";
        // Anything that is neither Empty nor Right is drawn as wrong. A mistake corrected later
        // keeps its ✕ and only gains the mended class and a longer title, so the teacher still
        // sees that the first try failed.
        for (const classes::Cell& cell : row.cells) {
            if (cell.mark == classes::Mark::Empty)
                out += "<td class=\"mark empty\"><span class=\"visually-hidden\">まだ</span></td>";
            else if (cell.mark == classes::Mark::Right)
                out += "<td class=\"mark right\" title=\"せいかい\">○</td>";
            else
                out += std::string("<td class=\"mark wrong") + (cell.mended ? " mended" : "") + "\" title=\"まちがい" +
                       (cell.mended ? "（あとで直した）" : "") + "\">✕</td>";
        }
        // The labels are joined raw and escaped together below; the separator goes in only once
        // something is there, so one mistake gives just its label and none gives an empty cell.
        std::string mistakes;
        for (const classes::MistakeCount& m : row.mistakes)
            mistakes += (mistakes.empty() ? "" : "、") + m.label;
        out += std::string("<td class=\"state\">") + stateWords(row.state) + "</td><td class=\"pupil-mistakes\">" +
               h(mistakes) + "</td></tr>";
    }
    out += "</tbody></table></div>";
    // This depends on `paper` alone, so the sheets of a closed paper assignment can still be
    // printed. The link is followed with GET and needs no form token.
    if (a.paper) {
        out += "<p class=\"paper-sheets\"><a href=\"" + h("class-sheets.pdf?c=" + page.token + "&a=" + id) +
               "\">紙のシートを印刷（PDF）</a>：ひとりずつのQRコードつき。読み取ると、その子のこたえあわせのページが"
               "開きます。</p>";
    }
    // Closing changes data, so it is a POST form with the token that ClassRoutes::boardForm
    // checks. Once the assignment is closed the form is gone and only the note in the heading
    // remains.
    if (!a.closed) {
        out += "<form method=\"post\" action=\"class-close\" class=\"inline\">" + hidden("c", page.token) +
               hidden("csrf", page.csrf) + hidden("a", id) +
               "<button type=\"submit\" class=\"secondary\">この課題をしめきる</button></form>";
    }
    return out + "</section>";
}

// A `chosen` that is not among kProblemCounts marks no option, and the browser then shows the
// first one. That can happen with a count taken from an address, which is checked only for its
// range.
std::string problemOptions(int chosen) {
    std::string out;
    for (const int count : kProblemCounts) {
        out += "<option value=\"" + std::to_string(count) + "\"" + (count == chosen ? " selected" : "") + ">" +
               std::to_string(count) + "題</option>";
    }
    return out;
}

// The class as a whole: its mistakes by kind (most pupils first), and what
// each pupil might practise next.
std::string summary(const BoardPage& page) {
    // Both parts are optional: a board with no mistakes and no recommendations gives an empty
    // string, and the live part then starts directly with the assignments.
    const classes::Board& board = page.board;
    std::string out;
    if (!board.mistakes.empty()) {
        out += "<section id=\"class-mistakes\" class=\"summary\" aria-labelledby=\"class-mistakes-title\"><h3 "
               "id=\"class-mistakes-title\">クラスのまちがい</h3><ul>";
        for (const classes::MistakeCount& m : board.mistakes)
            out += "<li>" + h(m.label) + " <strong>" + std::to_string(m.pupils) + "人</strong></li>";
        out += "</ul></section>";
    }
    if (!board.recommendations.empty()) {
        out += "<section id=\"next-steps\" class=\"summary\" aria-labelledby=\"next-steps-title\"><h3 "
               "id=\"next-steps-title\">つぎのおすすめ</h3><table class=\"next\"><thead><tr><th scope=\"col\">番号</th>"
               "<th scope=\"col\">名前</th><th scope=\"col\">おすすめ</th><th scope=\"col\">わけ</th></tr></thead>"
               "<tbody>";
        for (const classes::Recommendation& r : board.recommendations) {
            const std::string number = std::to_string(r.pupil);
            out += "<tr><th scope=\"row\">" + number + "</th><td class=\"name\" data-pupil=\"" + number +
                   "\"></td><td>" + h(r.caption) + "</td><td>" + h(r.reason) + "</td></tr>";
        }
        // The form sends only the number of problems, not the recommendations in the table.
        // ClassRoutes::assignNext works them out again when the form arrives, so results that came
        // in after this page was drawn count too.
        out += "</tbody></table><form method=\"post\" action=\"class-assign-next\" id=\"assign-next\" "
               "class=\"assign-next\">" +
               hidden("c", page.token) + hidden("csrf", page.csrf) +
               "<p>おすすめの種類ごとに、その児童だけに課題を出します（ひとりずつちがうシート・タブレット）。</p>"
               "<div class=\"field\"><label for=\"next-problems\">問題の数</label><select id=\"next-problems\" "
               "name=\"problems\">" +
               problemOptions(10) +
               "</select> <button type=\"submit\">おすすめを課題にする</button></div></form></section>";
    }
    return out;
}

// An id that is not in the table selects nothing, which leaves the browser on the first kind.
std::string kindOptions(const std::string& chosen) {
    std::string out;
    for (const generation::Kind& kind : generation::allKinds()) {
        const std::string id(kind.id);
        out += "<option value=\"" + h(id) + "\"" + (id == chosen ? " selected" : "") + ">" +
               h(std::string(kind.caption)) + "</option>";
    }
    return out;
}

// The fields of an assignment: kind, count, whose sheet, where it is worked.
std::string assignFields(const std::string& kind, int problems) {
    // The names kind, problems, same and paper are what ClassRoutes::assign reads, for the form on
    // the board as well as for the separate page. For the two radio groups the value 1 means yes
    // and anything else means no, which matches the choices checked here.
    return "<div class=\"field\"><label for=\"assign-kind\">種類</label><select id=\"assign-kind\" name=\"kind\">" +
           kindOptions(kind) +
           "</select></div><div class=\"field\"><label for=\"assign-problems\">問題の数</label>"
           "<select id=\"assign-problems\" name=\"problems\">" +
           problemOptions(problems) +
           "</select></div><fieldset class=\"field\"><legend>シート</legend><div class=\"options\">"
           "<label class=\"choice\"><input type=\"radio\" name=\"same\" value=\"0\" checked>"
           "<span>ひとりずつちがうシート（出席番号のシート）</span></label>"
           "<label class=\"choice\"><input type=\"radio\" name=\"same\" value=\"1\"><span>全員同じシート</span>"
           "</label></div></fieldset><fieldset class=\"field\"><legend>どこでとくか</legend><div class=\"options\">"
           "<label class=\"choice\"><input type=\"radio\" name=\"paper\" value=\"0\" checked>"
           "<span>タブレットで1問ずつ</span></label><label class=\"choice\"><input type=\"radio\" name=\"paper\" "
           "value=\"1\"><span>紙にといて、こたえあわせのページで入力</span></label></div></fieldset>";
}

} // namespace

std::string renderClassesPage(const std::string& csrf, const std::string& kind, int problems, bool available,
                              int keepDays) {
    std::string out = teacherHead("クラスで使う", true);
    // The settings travel in data attributes for the script. An unknown kind arrives as an empty
    // string and a missing count as 0; the 0 is written as an empty value too, so both read as not
    // given.
    out +=
        "<header><h1>クラスで使う</h1><p>クラスに課題を出して、児童がタブレットや紙でといた結果をボードで見られます。"
        "名前は保存しません（出席番号だけ）。使われないクラスは" +
        std::to_string(keepDays) +
        "日で、結果とともに自動で消えます。</p></header><main id=\"classes\" class=\"classes\" data-kind=\"" + h(kind) +
        "\" data-problems=\"" + (problems > 0 ? std::to_string(problems) : std::string()) + "\">";
    // Starts hidden and empty because only the browser knows which classes it has opened; without
    // script the section simply stays out of sight.
    out += "<section id=\"known\" aria-labelledby=\"known-title\" hidden><h2 id=\"known-title\">このブラウザーで開いた"
           "クラス</h2><ul id=\"known-classes\"></ul></section>";
    out += "<section id=\"make\" aria-labelledby=\"make-title\"><h2 id=\"make-title\">クラスをつくる</h2>";
    // Without a configured passphrase the form is replaced by an explanation. ClassRoutes::create
    // refuses in that case as well, so this only spares the teacher a form that cannot succeed.
    if (!available) {
        out += "<p id=\"unavailable\">このサーバーには先生のあいことばが設定されていないため、クラスをつくれません"
               "（--teacher-passphrase-file）。</p>";
    } else {
        // The limits 40 and 45 are checks made by the browser for convenience. The server tests
        // the fields again with kMaxNameLength and kMaxPupils, so a change to those constants has
        // to be made here too.
        out += "<form method=\"post\" action=\"classes\">" + hidden("csrf", csrf) +
               "<div class=\"field\"><label for=\"class-name\">クラスの名前</label><input id=\"class-name\" "
               "name=\"name\" required maxlength=\"40\" placeholder=\"3年2組\"></div>"
               "<div class=\"field\"><label for=\"class-pupils\">人数</label><input id=\"class-pupils\" "
               "name=\"pupils\" type=\"number\" min=\"1\" max=\"45\" value=\"30\" required></div>"
               "<div class=\"field\"><label for=\"passphrase\">先生のあいことば</label><input type=\"password\" "
               "id=\"passphrase\" name=\"passphrase\" autocomplete=\"current-password\" required></div>"
               "<p class=\"actions\"><button type=\"submit\">クラスをつくる</button></p></form>";
    }
    out += "</section><p><a href=\"./\">プリントのページへもどる</a></p>";
    return out + "</main></body></html>\n";
}

// Returns one element without a head, usable inside the full page and as the answer to a refresh.
// It contains forms of its own, so page.token and page.csrf must be filled in for the refresh just
// as for the whole page.
std::string renderBoardLive(const BoardPage& page) {
    std::string out = "<div id=\"live\" class=\"live\">" + summary(page);
    if (page.board.assignments.empty())
        out += "<p id=\"no-assignments\">まだ課題がありません。下の「課題を出す」から出してください。</p>";
    for (const classes::AssignmentBoard& a : page.board.assignments)
        out += grid(page, a);
    return out + "</div>";
}

std::string renderBoard(const BoardPage& page) {
    const std::string self = "class?c=" + page.token;
    std::string out = teacherHead(page.cls.name + " のボード", true);
    // data-live is the address of the changing part alone: the board's own address with part=live
    // added. The class's number and size are there for the script as well.
    out += "<header><h1>" + h(page.cls.name) + " <span class=\"sub\">クラスのボード</span></h1><p>" +
           std::to_string(page.cls.pupils) +
           "人・名前はこのブラウザーにだけ保存され、サーバーには送られません。</p>"
           "</header><main id=\"board\" class=\"board\" data-class=\"" +
           std::to_string(page.cls.id) + "\" data-pupils=\"" + std::to_string(page.cls.pupils) + "\" data-live=\"" +
           h("class?c=" + page.token + "&part=live") + "\">";
    if (!page.notice.empty())
        out += "<p id=\"notice\" class=\"notice\" role=\"status\">" + h(page.notice) + "</p>";
    // The box appears only on the visit straight after the class was made. It uses the absolute
    // boardUrl, because a bookmark or a scanned code has to work outside this page, whereas the
    // other links here are relative.
    if (page.justMade) {
        out +=
            "<section id=\"new-link\" class=\"new-link\" aria-labelledby=\"new-link-title\"><h2 id=\"new-link-title\">"
            "このボードのリンクを保存してください</"
            "h2><p>このリンクを知っている人と、先生のあいことばを知っている人だけが"
            "ボードを開けます。リンクはここにしか表示されません（ブックマークしてください）。</p>"
            "<p class=\"link\"><a id=\"board-link\" href=\"" +
            h(page.boardUrl) + "\">" + h(page.boardUrl) + "</a></p>" + qrSvg(page.boardUrl, "ボードのリンク") +
            "</section>";
    }
    out += "<nav class=\"board-actions\" aria-label=\"ボード\"><a class=\"button\" id=\"refresh\" href=\"" + h(self) +
           "\">最新にする</a> <a id=\"cards\" href=\"" + h("class-cards.pdf?c=" + page.token) +
           "\">児童のカード（PDF）</a> <a id=\"board-pdf\" href=\"" + h("class.pdf?c=" + page.token) +
           "\">ボードを印刷（PDF）</a> <a id=\"csv\" href=\"" + h("class.csv?c=" + page.token) +
           "\">結果のCSV</a></nav>";
    // The connection line stands beside the live element and not inside it, so replacing that
    // element leaves the line in place. The assignment form and the name fields further down stay
    // outside for the same reason: a refresh does not disturb what the teacher is entering.
    out += "<section aria-labelledby=\"live-title\"><h2 id=\"live-title\">課題のようす</h2><p id=\"connection\" "
           "class=\"connection\" role=\"status\" hidden></p>" +
           renderBoardLive(page) + "</section>";
    // The form starts on kind 67x3 with 20 problems, the same defaults ClassRoutes::assignForm
    // uses when the address names none.
    out += "<section id=\"assign\" aria-labelledby=\"assign-title\"><h2 id=\"assign-title\">課題を出す</h2>"
           "<form method=\"post\" action=\"class-assign\">" +
           hidden("c", page.token) + hidden("csrf", page.csrf) + assignFields("67x3", 20) +
           "<p class=\"actions\"><button type=\"submit\">課題を出す</button></p></form></section>";
    // There is no form element around the name fields, so no button on this page submits them. The
    // section is hidden until a script has something to put there.
    out +=
        "<section id=\"names\" aria-labelledby=\"names-title\" hidden><h2 id=\"names-title\">名前（このブラウザーだけ）"
        "</h2><p>名前を入れると、表に出ます。サーバーには送られません。</p><div id=\"name-fields\"></div></section>";
    // The checkbox is required in the browser, and ClassRoutes::remove tests confirm=1 again
    // before it deletes.
    out += "<section id=\"data\" aria-labelledby=\"data-title\"><h2 id=\"data-title\">保存しているデータ</h2>"
           "<p>"
           "クラスの名前と人数、課題、児童ごとの答え（出席番号だけ。名前は保存しません）。最後に使ってから" +
           std::to_string(page.keepDays) +
           "日たつと自動で消えます。</p><form method=\"post\" action=\"class-delete\" id=\"delete-form\">" +
           hidden("c", page.token) + hidden("csrf", page.csrf) +
           "<label class=\"choice\"><input type=\"checkbox\" name=\"confirm\" value=\"1\" required>"
           "<span>このクラスと結果をすべて消します</span></label> <button type=\"submit\" class=\"danger\">クラスを消す"
           "</button></form></section>";
    return out + "</main></body></html>\n";
}

// Shown in place of a board when this browser has no session for the class. `message` is empty on
// the first visit and holds the refusal after a wrong passphrase. The token goes along as a hidden
// field, so the form can post to one fixed address for all classes.
std::string renderBoardLogin(const std::string& className, const std::string& token, const std::string& csrf,
                             const std::string& message) {
    std::string out = teacherHead(className + " のボード", false);
    out += "<main id=\"login\" class=\"login\"><h1>" + h(className) + " のボード</h1>";
    if (!message.empty())
        out += "<p id=\"login-message\" class=\"error\" role=\"alert\">" + h(message) + "</p>";
    out += "<form method=\"post\" action=\"class-login\">" + hidden("c", token) + hidden("csrf", csrf) +
           "<div class=\"field\"><label for=\"passphrase\">先生のあいことば</label><input type=\"password\" "
           "id=\"passphrase\" name=\"passphrase\" autocomplete=\"current-password\" required autofocus></div>"
           "<p class=\"actions\"><button type=\"submit\">ボードを開く</button></p></form></main></body></html>\n";
    return out;
}

// The same fields as on the board, but preset from the caller. It posts to the same handler, which
// then leads to the board.
std::string renderAssignForm(const classes::ClassInfo& cls, const std::string& token, const std::string& csrf,
                             const std::string& kind, int problems) {
    std::string out = teacherHead(cls.name + " に課題を出す", false);
    out += "<main id=\"assign-page\"><h1>" + h(cls.name) +
           " に課題を出す</h1><form method=\"post\" "
           "action=\"class-assign\">" +
           hidden("c", token) + hidden("csrf", csrf) + assignFields(kind, problems) +
           "<p class=\"actions\"><button type=\"submit\">課題を出す</button> <a href=\"" + h("class?c=" + token) +
           "\">ボードにもどる</a></p></form></main></body></html>\n";
    return out;
}

// All four texts are taken raw and escaped here, so a class's name may be part of them. The
// address of the link back is relative to the current page.
std::string renderClassMessage(const std::string& title, const std::string& text, const std::string& backHref,
                               const std::string& backText) {
    std::string out = teacherHead(title, false);
    out += "<main id=\"message\"><h1>" + h(title) + "</h1><p id=\"message-text\" role=\"status\">" + h(text) +
           "</p><p><a href=\"" + h(backHref) + "\">" + h(backText) + "</a></p></main></body></html>\n";
    return out;
}

// `open` has been filtered by the caller: closed assignments and those for other pupils are
// already gone, and the order is kept. The token is repeated in each link because it is all that
// identifies the pupil; there is no login on this side.
std::string renderPupilHome(const classes::ClassInfo& cls, int number, const std::string& token,
                            const std::vector<PupilAssignment>& open) {
    std::string out = pupilHead("じぶんの かだい", "classwork.js");
    out += "<main id=\"pupil-home\" class=\"pupil-home\" data-pupil-link=\"" + h("me?p=" + token) + "\"><h1>" +
           h(cls.name) + " " + std::to_string(number) + "ばん</h1>";
    if (open.empty()) {
        out += "<p id=\"nothing\">いまは かだいが ないよ。</p>";
    } else {
        out += "<h2>かだい</h2><ul id=\"assignments\" class=\"assignments\">";
        for (const PupilAssignment& item : open) {
            const classes::Assignment& a = item.assignment;
            // With 20 problems, 12 done shows 12／20 and 20 done shows おわり！. The comparison is at
            // least and not equal, so a larger count also reads as finished.
            const bool finished = item.done >= a.problems;
            out += "<li><a class=\"action\" href=\"" + h("me-work?p=" + token + "&a=" + std::to_string(a.id)) + "\">" +
                   h(item.kindName) + " " + std::to_string(a.problems) + "もん" + (a.paper ? "（かみ）" : "") +
                   "</a> <span class=\"done\">" +
                   (finished ? "おわり！" : std::to_string(item.done) + "／" + std::to_string(a.problems)) +
                   "</span></li>";
        }
        out += "</ul>";
    }
    out += "<p id=\"outbox\" class=\"outbox\" hidden></p></main></body></html>\n";
    return out;
}

// Needs no token and loads no script, so it can answer a link that belongs to nobody.
std::string renderPupilMessage(const std::string& title, const std::string& text) {
    std::string out = pupilHead(title, nullptr);
    out += "<main id=\"trouble\" class=\"trouble\"><h1>" + h(title) + "</h1><p id=\"reason\" class=\"reason\">" +
           h(text) + "</p></main></body></html>\n";
    return out;
}

} // namespace web
