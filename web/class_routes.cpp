/*
 * Answers the requests of the class feature, from making a class to recording a pupil's answer.
 * respond() picks a handler by path and method; the handler checks who is asking, reads its
 * fields, uses the store and hands the result to a renderer. Teachers are identified by the board
 * link's token plus a session cookie, pupils by the token of their own link alone. The store is
 * given only hashes of these secrets, and pupil links are derived again from the board's token
 * whenever they are needed. Sheets are not stored either: their problems are made again from the
 * assignment's seed. store() opens the database on first use, and respond() turns its failure into
 * a 503.
 */
#include "class_routes.h"

#include "class_pages.h"
#include "kind_notes.h"
#include "practice.h"
#include "render.h"

#include "classes/board.h"
#include "classes/board_pdf.h"
#include "classes/cards.h"
#include "classes/marking.h"
#include "classes/tokens.h"

#include "generation/kinds.h"

#include "printing/built_in_pictures.h"
#include "printing/byte_target.h"
#include "printing/pdf_sink.h"
#include "printing/qr_sink.h"
#include "printing/sheet_run.h"

#include <QBuffer>

#include <QString>

#include <algorithm>
#include <map>
#include <set>

namespace web {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json; charset=utf-8";
// The cookie of a board session: one per class, so that a teacher's
// browser keeps several boards open.
constexpr std::string_view kSessionCookie = "rikomin_class_";
// A board link's and a pupil link's secret: 16 random bytes, base64url.
constexpr std::size_t kTokenLength = 22;

// The first match wins when a name occurs twice. A missing field and an empty one both give an
// empty string, so the handlers treat them alike.
std::string valueOf(const Parameters& from, std::string_view name) {
    for (const auto& [key, value] : from) {
        if (key == name)
            return value;
    }
    return {};
}

// 16 bytes are 128 bits, which at 6 bits a character need 22 characters without padding. The check
// comes before hashing and lookup, so a malformed link never reaches the database. The parameter
// is unsigned char because isalnum is undefined for negative values.
bool wellFormedToken(std::string_view token) {
    return token.size() == kTokenLength && std::all_of(token.begin(), token.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '-' || c == '_';
           });
}

// Accepts digits only: "20" gives 20 and "007" gives 7, while an empty text, "-1" and "+5" give
// none. At most 18 digits are allowed, and the largest such number fits into 64 bits, so stoll
// cannot throw. Both limits are inclusive.
std::optional<std::int64_t> number(const std::string& text, std::int64_t low, std::int64_t high) {
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::int64_t value = std::stoll(text);
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// no-store keeps these pages out of caches, since they carry tokens and results that change.
// Handlers that need a form token create the page with an empty body first and fill it in once the
// token has been attached.
Response page(int status, std::string body) {
    Response r;
    r.status = status;
    r.contentType = kHtml;
    r.body = std::move(body);
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

Response json(int status, const std::string& body) {
    Response r;
    r.status = status;
    r.contentType = kJson;
    r.body = body;
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + '"';
}

Response jsonError(int status, const std::string& message) {
    return json(status, "{\"error\":" + jsonString(message) + "}\n");
}

// A 303 makes the browser fetch the next page with GET, so reloading it does not send the form
// again. The locations used here are relative and resolve against the address of the request.
Response seeOther(const std::string& location) {
    Response r;
    r.status = 303;
    r.contentType = kHtml;
    r.headers.emplace_back("Location", location);
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

// The wait is given twice, in words for the reader and in Retry-After for a script.
Response tooMany(int seconds, bool asJson) {
    const std::string text =
        "試行が多すぎます。" + std::to_string(seconds) + "秒ほど待ってから、もう一度ためしてください。";
    Response r = asJson ? jsonError(429, text)
                        : page(429, renderClassMessage("少し待ってください", text, "./", "最初のページへ"));
    r.headers.emplace_back("Retry-After", std::to_string(seconds));
    return r;
}

Response storeAway(bool asJson) {
    const std::string text = "データベースにつながりません。しばらくしてから、もう一度ためしてください。";
    Response r =
        asJson ? jsonError(503, text) : page(503, renderClassMessage("いまは使えません", text, "./", "最初のページへ"));
    r.headers.emplace_back("Retry-After", "5");
    return r;
}

Response teacherRefusal(int status, const std::string& title, const std::string& text) {
    return page(status, renderClassMessage(title, text, "./", "最初のページへ"));
}

// A class's name as typed: trimmed, 1 to kMaxNameLength characters, no
// control characters.
std::optional<std::string> className(const std::string& typed) {
    // QString counts UTF-16 units, as maxlength in the form does, so a character outside the basic
    // plane counts as two. Trimming comes first: a name of spaces is empty, and spaces at the ends
    // do not use up the length. A tab or line break inside the name is refused.
    QString name = QString::fromStdString(typed).trimmed();
    if (name.isEmpty() || name.size() > ClassRoutes::kMaxNameLength ||
        std::any_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return std::nullopt;
    return name.toStdString();
}

// Everything that makes a sheet is rebuilt from the stored assignment. itemIndex is the place of
// the count in kProblemCounts, which relies on problemCount() having admitted only counts from
// that table. `sheets` has to reach at least the sheet the caller wants. The kind is null when its
// id is not known.
SheetParams assignmentParams(const classes::Assignment& a, int sheets) {
    SheetParams params;
    params.kind = generation::findKind(a.kind);
    const auto count = std::find(std::begin(kProblemCounts), std::end(kProblemCounts), a.problems);
    params.itemIndex = static_cast<int>(count - std::begin(kProblemCounts));
    params.sheets = std::max(1, sheets);
    params.seed = a.seed;
    return params;
}

// A form without the token of the page's cookie (print_route.h): refused.
std::optional<Response> refusedForm(const Request& request) {
    // The page put the same token into a cookie and into the form; another site can make a browser
    // send the cookie but cannot read it to fill in the field. A missing cookie is refused first,
    // so that two absent values can never count as a match.
    const std::string cookie = csrfCookieOf(request);
    const std::string field = valueOf(request.form, "csrf");
    if (cookie.empty() || !wellFormedCsrfToken(field) || !equalInConstantTime(cookie, field))
        return teacherRefusal(403, "もう一度ためしてください",
                              "フォームの有効期限が切れました。ページを開き直してから、もう一度ためしてください。");
    return std::nullopt;
}

// A count of problems the sheets offer (kProblemCounts), or none.
std::optional<int> problemCount(const std::string& text) {
    // The range only limits the number before the search; the table decides. A count between two
    // offered ones is refused like one that is too large.
    const auto count = number(text, 1, 40);
    if (!count || std::find(std::begin(kProblemCounts), std::end(kProblemCounts), *count) == std::end(kProblemCounts))
        return std::nullopt;
    return static_cast<int>(*count);
}

// How many closed assignments a board shows besides the open ones: a school
// year holds a hundred or more, and the board is fetched every few seconds.
constexpr int kClosedShown = 3;

// The assignments a board shows (open ones, the newest closed ones) and
// their results, read assignment by assignment.
std::pair<std::vector<classes::Assignment>, std::vector<classes::Result>> shownOnBoard(classes::Store& store,
                                                                                       std::int64_t classId) {
    std::vector<classes::Assignment> shown;
    std::vector<classes::Result> results;
    int closed = 0;
    for (classes::Assignment& a : store.assignments(classId)) {
        // The counter moves only for closed assignments, because the right side is not evaluated
        // for open ones. The first three closed ones see 0, 1 and 2 and stay; the fourth sees 3
        // and is skipped along with its results. Which ones stay therefore follows from the order
        // in which the store lists them.
        if (a.closed && closed++ >= kClosedShown)
            continue;
        std::vector<classes::Result> some = store.assignmentResults(classId, a.id);
        results.insert(results.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
        // The move comes last because a.id is needed for the query above.
        shown.push_back(std::move(a));
    }
    return {std::move(shown), std::move(results)};
}

// The pages of an assignment's sheets, one for each pupil it is for, as
// sheet (出席番号) of the run: from a run of sheets 1..N only the pupils'
// own; from a one-sheet run (the same sheet for all) that sheet once for
// each of them. The QR code sink after it then gives each page its pupil's
// link.
class PupilSheets final : public printing::SheetSink {
public:
    // `inner` is held by reference and must outlive this object.
    PupilSheets(printing::SheetSink& inner, std::vector<int> pupils, bool same)
        : inner_(inner), pupils_(std::move(pupils)), same_(same) {}

    printing::Outcome open(const printing::RunSize& size) override {
        // The sink behind is told how many sheets it will really get, not how many the run makes.
        // For pupils 2, 5 and 9 the run has nine sheets, but three are announced.
        return inner_.open({static_cast<int>(pupils_.size()), size.pagesPerSheet});
    }
    bool addPage(const printing::SheetPage& page) override {
        if (!same_) {
            // A page that belongs to nobody on the list is dropped and still reported as a
            // success; returning false would look like a failed write.
            const bool theirs = std::find(pupils_.begin(), pupils_.end(), page.sheet) != pupils_.end();
            return !theirs || inner_.addPage(page);
        }
        for (const int pupil : pupils_) {
            // The page goes out once for each pupil with the sheet number replaced by the pupil's.
            // Without that every copy would carry the number of the one sheet that was made, and
            // so the same link.
            if (!inner_.addPage({page.table, page.options, pupil, page.teacherCopy}))
                return false;
        }
        return true;
    }
    printing::Outcome finish() override { return inner_.finish(); }
    printing::Outcome abandon() override { return inner_.abandon(); }

private:
    printing::SheetSink& inner_;
    const std::vector<int> pupils_;
    const bool same_;
};

} // namespace

// The result of a successful lookup. The token is kept as it came, because the store has only its
// hash and the page's links need the original. `session` tells whether this browser has given the
// passphrase; without it a handler may show no more than the login.
struct ClassRoutes::Board {
    classes::ClassInfo cls;
    std::string token;
    bool session = false;
};

// Nothing is opened here; the opener is kept for the first call of store(). The three windows
// count different things: attempts_ and unknown_ are kept by client through limited(), while
// failures_ is always used with the single key "all", so wrong passphrases from everywhere share
// one count.
ClassRoutes::ClassRoutes(Config config, StoreOpener open, std::string passphrase, std::function<std::int64_t()> now,
                         std::function<std::uint64_t()> freshSeed, std::int64_t keepSeconds)
    : config_(std::move(config)), open_(std::move(open)), keepSeconds_(keepSeconds), passphrase_(std::move(passphrase)),
      now_(std::move(now)), freshSeed_(std::move(freshSeed)),
      attempts_(kAttemptsPerMinute, std::chrono::minutes(1), 4096),
      failures_(kFailuresPerMinute, std::chrono::minutes(1), 1),
      unknown_(kUnknownLinksPerMinute, std::chrono::minutes(1), 4096) {}

// Throws classes::Unavailable when there is no database, so a caller can use the result without a
// test. After a successful opening the same store serves all later calls.
classes::Store& ClassRoutes::store() {
    std::shared_ptr<classes::Store> store;
    bool sweep = false;
    const std::int64_t now = now_();
    {
        std::lock_guard lock(storeMutex_);
        if (!store_) {
            // At most one attempt to open is made per second of the clock. After a failure,
            // further requests in that same second are refused at once instead of each waiting for
            // the database while holding the lock.
            if (now == lastTry_)
                throw classes::Unavailable("the database was not reachable a moment ago");
            lastTry_ = now;
            try {
                store_ = open_();
            } catch (const classes::Unavailable&) {
                throw;
            } catch (const std::exception& failed) {
                // A folder that cannot be written, a schema that cannot be
                // brought up to date: the same answer, the cause in the log.
                std::fprintf(stderr, "rikomin-web: クラスのデータベースを開けません（%s）\n", failed.what());
                throw classes::Unavailable(failed.what());
            }
        }
        // The pointer is copied under the lock and used after it. The hourly sweep is also claimed
        // under the lock, by moving lastSweep_ forward, so that of several requests arriving
        // together only one does it.
        store = store_;
        if (now - lastSweep_ >= 3600) {
            lastSweep_ = now;
            sweep = true;
        }
    }
    // The deleting runs outside the lock, so other requests are not held up by it. With 400 days
    // of keeping, the limit lies 34,560,000 seconds back, and classes not used since then are
    // removed with a note of their number in the log.
    if (sweep) {
        store->removeExpiredSessions(now);
        const int removed = store->removeOlderThan(now - keepSeconds_);
        if (removed > 0)
            std::fprintf(stderr, "rikomin-web: 長く使われていないクラスを %d 件消しました\n", removed);
    }
    // The reference stays valid after the local pointer is gone, because store_ still holds the
    // object and is assigned above only while it is empty.
    return *store;
}

// Decides the Secure attribute of the cookies. It goes by the address the service is reached
// under, as baseUrlOf works it out from the configuration and the request.
bool ClassRoutes::secure(const Request& request) const {
    return baseUrlOf(config_, request).starts_with("https:");
}

// Empty when the request may go on, otherwise the number of seconds to wait. The key is made from
// the client's address as clientOf sees it, so each client has its own count.
std::optional<int> ClassRoutes::limited(RateWindow& window, const Request& request) {
    return window.admit(rateKey(clientOf(config_, request)), RateWindow::Clock::now());
}

Response ClassRoutes::respond(const Request& request) {
    // These two paths are called by scripts, so their refusals have to be JSON as well; the other
    // paths answer a refusal with a page.
    const bool asJson = request.path == "/me-result" || request.path == "/class.json";
    try {
        const std::string& path = request.path;
        const bool post = request.method == "POST";
        // Only POST is told apart, so HEAD takes the same way as GET. A path that serves one
        // method does not match when the other is used, and the request runs on to the 405 below.
        if (path == "/classes")
            return post ? create(request) : classesPage(request);
        if (path == "/class" && !post)
            return board(request);
        if (path == "/class-login" && post)
            return login(request);
        if ((path == "/class.json" || path == "/class.csv" || path == "/class.pdf" || path == "/class-cards.pdf") &&
            !post)
            return boardData(request, path);
        if (path == "/class-sheets.pdf" && !post)
            return paperSheets(request);
        if (path == "/class-assign")
            return post ? assign(request) : assignForm(request);
        if (path == "/class-assign-next" && post)
            return assignNext(request);
        if (path == "/class-close" && post)
            return close(request);
        if (path == "/class-delete" && post)
            return remove(request);
        if (path == "/me" && !post)
            return pupilHome(request);
        if (path == "/me-work" && !post)
            return pupilWork(request);
        if (path == "/me-result" && post)
            return result(request);
        Response refused = asJson ? jsonError(405, "この方法では使えません。")
                                  : teacherRefusal(405, "使えません", "この方法では使えません。");
        // Only a path limited to one method gets here through a wrong method, so the method to
        // offer is always the other one.
        refused.headers.emplace_back("Allow", post ? "GET, HEAD" : "POST");
        return refused;
    } catch (const classes::Unavailable&) {
        // Any handler can meet a missing database at any of its store() calls. Catching it here
        // gives the same 503 everywhere and spares the handlers a check of their own.
        return storeAway(asJson);
    }
}

// Returns either the board or the finished refusal, which callers pass on unchanged. `from` is the
// query for a page and the form for a POST. A missing session is a refusal only with needSession;
// otherwise it is reported in the board, so that the caller can show the login.
std::variant<ClassRoutes::Board, Response> ClassRoutes::boardOf(const Request& request, const Parameters& from,
                                                                bool needSession) {
    const std::string token = valueOf(from, "c");
    // Only lookups that fail are counted, so a board that refreshes every few seconds is not
    // slowed down. Malformed and unknown tokens get the same answer.
    const auto unknown = [&]() -> Response {
        if (const auto wait = limited(unknown_, request))
            return tooMany(*wait, request.path == "/class.json");
        return teacherRefusal(404, "ボードが見つかりません",
                              "このリンクのクラスはありません。消されたか、リンクがまちがっています。");
    };
    if (!wellFormedToken(token))
        return unknown();
    const auto cls = store().classByBoardHash(classes::hashToken(token));
    if (!cls)
        return unknown();
    Board board{*cls, token, false};
    // The cookie's name ends with the class's number, so the class must be known before the cookie
    // can be looked for. When the browser sends several of that name, the first one counts.
    const std::vector<std::string> sessions =
        cookieValues(request, std::string(kSessionCookie) + std::to_string(cls->id));
    const std::string session = sessions.empty() ? std::string() : sessions.front();
    if (!session.empty()) {
        const auto owner = store().sessionClass(classes::hashToken(session), now_());
        // The session's own class is compared with the one the link names: a session made for
        // class 7 does not open class 8, even when it is sent under the other cookie's name.
        board.session = owner && *owner == cls->id;
    }
    if (needSession && !board.session)
        return teacherRefusal(403, "あいことばが必要です", "ボードを開き直して、先生のあいことばを入れてください。");
    return board;
}

// A board's form, checked: the board its link names, opened in this browser
// with the passphrase, and the form's token against cross-site requests.
std::variant<ClassRoutes::Board, Response> ClassRoutes::boardForm(const Request& request) {
    // The board comes first, so an unknown link or a missing session is reported as such and not
    // as an expired form. Only a request that passes both is allowed to change data.
    auto found = boardOf(request, request.form, true);
    if (std::holds_alternative<Board>(found)) {
        if (auto refused = refusedForm(request))
            return std::move(*refused);
    }
    return found;
}

// The session cookie of class `classId` (one a class, so that a teacher's
// browser keeps several boards open).
std::string ClassRoutes::newSession(const Request& request, std::int64_t classId, std::int64_t now) {
    // The browser gets the random value, the store its hash and the time of expiry.
    // kSessionSeconds is used for both that time and Max-Age, so the cookie and the stored session
    // end together. Secure is added only under https, since browsers do not accept such a cookie
    // over plain http. The caller puts the returned text into a Set-Cookie header.
    const std::string session = classes::randomToken(32);
    store().addSession(classes::hashToken(session), classId, now + kSessionSeconds);
    return std::string(kSessionCookie) + std::to_string(classId) + '=' + session +
           "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" + std::to_string(kSessionSeconds) +
           (secure(request) ? "; Secure" : "");
}

Response ClassRoutes::classesPage(const Request& request) {
    // The response exists before its body because attachCsrfToken works on it and returns the
    // token that the form must contain.
    Response response = page(200, {});
    const std::string csrf = attachCsrfToken(request, response, secure(request));
    const std::string kind = valueOf(request.query, "kind");
    // A missing count or one outside 1 to 40 becomes 0, which the page writes as not given. An
    // unknown kind is dropped the same way.
    const int problems = static_cast<int>(number(valueOf(request.query, "problems"), 1, 40).value_or(0));
    response.body = renderClassesPage(csrf, generation::findKind(kind) ? kind : std::string(), problems,
                                      !passphrase_.empty(), static_cast<int>(keepSeconds_ / 86400));
    return response;
}

// The checks run from the general to the particular: the client's rate, the form's token, the
// passphrase, and only then the fields. A request without the passphrase therefore learns nothing
// about what the fields should contain.
Response ClassRoutes::create(const Request& request) {
    if (const auto wait = limited(attempts_, request))
        return tooMany(*wait, false);
    if (auto refused = refusedForm(request))
        return std::move(*refused);
    // This must come before the comparison. Without a configured passphrase an empty field would
    // equal the empty setting.
    if (passphrase_.empty())
        return teacherRefusal(403, "クラスは使えません",
                              "このサーバーには先生のあいことばが設定されていません（--teacher-passphrase-file）。");
    const auto clock = RateWindow::Clock::now();
    // The shared count is only looked at here and raised below after a wrong passphrase, so
    // correct ones use nothing up. While the limit is reached, even the right passphrase has to
    // wait. Both calls use the same reading of the clock.
    if (const auto wait = failures_.wait("all", clock))
        return tooMany(*wait, false);
    if (!sameSecret(valueOf(request.form, "passphrase"), passphrase_)) {
        failures_.count("all", clock);
        return teacherRefusal(403, "あいことばがちがいます", "先生のあいことばがちがいます。");
    }
    const auto name = className(valueOf(request.form, "name"));
    if (!name)
        return teacherRefusal(400, "クラスの名前",
                              "クラスの名前を1文字から" + std::to_string(kMaxNameLength) + "文字で入れてください。");
    const auto pupils = number(valueOf(request.form, "pupils"), 1, kMaxPupils);
    if (!pupils)
        return teacherRefusal(400, "人数", "人数は1人から" + std::to_string(kMaxPupils) + "人です。");

    const std::string token = classes::randomToken(16);
    std::vector<std::string> pupilHashes;
    // The pupils' links follow from the class's token and the number, so they need not be kept:
    // the class stores only their hashes. The list is in order of number, with pupil 1 at index 0.
    for (int n = 1; n <= *pupils; ++n)
        pupilHashes.push_back(classes::hashToken(classes::pupilToken(token, n)));
    const std::int64_t now = now_();
    const std::int64_t id =
        store().createClass(*name, static_cast<int>(*pupils), classes::hashToken(token), pupilHashes, now);
    // The log names the class by its name and number and leaves out the token, since the link
    // opens the way to the board.
    std::fprintf(stderr, "rikomin-web: クラスをつくりました（%s、%d人、番号 %lld）\n", name->c_str(),
                 static_cast<int>(*pupils), static_cast<long long>(id));
    // new=1 makes the board show its link this once. The session is set in the same answer, so the
    // teacher who just gave the passphrase is not asked for it again.
    Response response = seeOther("class?c=" + token + "&new=1");
    response.headers.emplace_back("Set-Cookie", newSession(request, id, now));
    return response;
}

Response ClassRoutes::board(const Request& request) {
    auto found = boardOf(request, request.query, false);
    if (auto* refused = std::get_if<Response>(&found))
        return std::move(*refused);
    const Board& b = std::get<Board>(found);
    Response response = page(200, {});
    const std::string csrf = attachCsrfToken(request, response, secure(request));
    // A browser without a session gets the login under the board's own address, with status 200.
    // This is decided before part=live is looked at, so a refresh after the session has ended
    // receives the login page as well.
    if (!b.session) {
        response.body = renderBoardLogin(b.cls.name, b.token, csrf, {});
        return response;
    }
    BoardPage view;
    view.cls = b.cls;
    view.token = b.token;
    // baseUrlOf is expected to end in a slash, since the path is joined to it directly. The
    // address is absolute because it also goes into the QR code.
    view.boardUrl = baseUrlOf(config_, request) + "class?c=" + b.token;
    view.justMade = valueOf(request.query, "new") == "1";
    view.csrf = csrf;
    view.keepDays = static_cast<int>(keepSeconds_ / 86400);
    const auto [assignments, results] = shownOnBoard(store(), b.cls.id);
    view.board = classes::buildBoard(b.cls, assignments, results, now_());
    // The address carries only a code word, and the sentences are fixed here, so no text from the
    // address appears on the page. An unknown word shows no notice. The count for `next` is read
    // within 1 to kMaxPupils and falls back to 1.
    const std::string said = valueOf(request.query, "said");
    if (said == "assigned")
        view.notice = "課題を出しました。";
    else if (said == "closed")
        view.notice = "課題をしめきりました。";
    else if (said == "next")
        view.notice = "おすすめを課題にしました（" +
                      std::to_string(number(valueOf(request.query, "made"), 1, kMaxPupils).value_or(1)) +
                      "つ）。児童のページに出ています。";
    else if (said == "next-given")
        view.notice = "おすすめの課題は、もう出ています。";
    // Both forms are drawn from the same `view`, so the refreshed part cannot differ in content
    // from what a full load would show.
    response.body = valueOf(request.query, "part") == "live" ? renderBoardLive(view) : renderBoard(view);
    return response;
}

// The client's rate is checked before the link is looked up. The board is found without asking for
// a session, since creating one is the purpose of this handler.
Response ClassRoutes::login(const Request& request) {
    if (const auto wait = limited(attempts_, request))
        return tooMany(*wait, false);
    auto found = boardOf(request, request.form, false);
    if (auto* refused = std::get_if<Response>(&found))
        return std::move(*refused);
    const Board& b = std::get<Board>(found);
    if (auto refused = refusedForm(request))
        return std::move(*refused);
    const auto clock = RateWindow::Clock::now();
    if (const auto wait = failures_.wait("all", clock))
        return tooMany(*wait, false);
    // As in create(), an empty setting never matches, and only a wrong passphrase raises the
    // shared count.
    if (passphrase_.empty() || !sameSecret(valueOf(request.form, "passphrase"), passphrase_)) {
        failures_.count("all", clock);
        // A wrong passphrase shows the form again with a fresh token and the message, still tied
        // to the same board, so the teacher can retry at once. The status is 403 so that a script
        // can tell it from success.
        Response response = page(403, {});
        response.body = renderBoardLogin(b.cls.name, b.token, attachCsrfToken(request, response, secure(request)),
                                         "先生のあいことばがちがいます。");
        return response;
    }
    std::fprintf(stderr, "rikomin-web: ボードを開きました（クラス番号 %lld）\n", static_cast<long long>(b.cls.id));
    Response response = seeOther("class?c=" + b.token);
    response.headers.emplace_back("Set-Cookie", newSession(request, b.cls.id, now_()));
    return response;
}

// One handler for the four downloads of a board, told apart by `what`. All of them need the
// session and answer 403 without it, because a login page would be useless as a file.
Response ClassRoutes::boardData(const Request& request, const std::string& what) {
    auto found = boardOf(request, request.query, true);
    if (auto* refused = std::get_if<Response>(&found)) {
        // The script expects JSON, so the status of the refusal is kept and its page is replaced
        // by a short message.
        if (what == "/class.json")
            return jsonError(refused->status,
                             refused->status == 403 ? "あいことばが必要です。" : "ボードがありません。");
        return std::move(*refused);
    }
    const Board& b = std::get<Board>(found);
    // The records (CSV) hold every assignment; the board and its PDF the
    // ones the board shows.
    const auto [assignments, results] = what == "/class.csv"
                                            ? std::pair(store().assignments(b.cls.id), store().results(b.cls.id))
                                            : shownOnBoard(store(), b.cls.id);
    // The CSV goes through the same builder as the board, only with all assignments as input, so
    // marks and states mean the same in both.
    const classes::Board model = classes::buildBoard(b.cls, assignments, results, now_());
    Response response;
    response.headers.emplace_back("Cache-Control", "no-store");
    if (what == "/class.json") {
        response.contentType = kJson;
        response.body = classes::boardJson(model);
    } else if (what == "/class.csv") {
        response.contentType = "text/csv; charset=utf-8";
        response.body = classes::boardCsv(model);
        response.headers.emplace_back(
            "Content-Disposition",
            attachmentHeader(QString::fromStdString(b.cls.name) + QStringLiteral("の結果.csv"), "class-results.csv"));
    } else if (what == "/class.pdf") {
        response.contentType = "application/pdf";
        const QByteArray pdf = classes::boardPdf(model);
        // The length is passed explicitly because a PDF may contain zero bytes, at which a plain C
        // string would end.
        response.body.assign(pdf.constData(), static_cast<std::size_t>(pdf.size()));
        response.headers.emplace_back(
            "Content-Disposition",
            attachmentHeader(QString::fromStdString(b.cls.name) + QStringLiteral("のボード.pdf"), "class-board.pdf"));
    } else {
        // respond() lets only four paths in here, so what remains is the cards. Each link is
        // derived again from the token in the request; the store could not supply them, as it
        // holds only hashes. The first link belongs to pupil 1.
        std::vector<QString> links;
        const std::string base = baseUrlOf(config_, request);
        for (int n = 1; n <= b.cls.pupils; ++n)
            links.push_back(QString::fromStdString(base + "me?p=" + classes::pupilToken(b.token, n)));
        const QByteArray pdf = classes::cardsPdf(QString::fromStdString(b.cls.name), links);
        response.contentType = "application/pdf";
        response.body.assign(pdf.constData(), static_cast<std::size_t>(pdf.size()));
        response.headers.emplace_back(
            "Content-Disposition",
            attachmentHeader(QString::fromStdString(b.cls.name) + QStringLiteral("のカード.pdf"), "class-cards.pdf"));
    }
    return response;
}

// An assignment worked on paper, printed: each pupil's sheet with the QR
// code of their own page of the assignment, where they mark it.
Response ClassRoutes::paperSheets(const Request& request) {
    auto found = boardOf(request, request.query, true);
    if (auto* refused = std::get_if<Response>(&found))
        return std::move(*refused);
    const Board& b = std::get<Board>(found);
    const auto id = number(valueOf(request.query, "a"), 1, INT64_MAX);
    // The class's number goes into the lookup along with the assignment's, so the number of
    // another class's assignment is answered like one that does not exist.
    const auto a = id ? store().assignment(b.cls.id, *id) : std::nullopt;
    if (!a)
        return teacherRefusal(404, "課題が見つかりません", "この課題はありません。");
    std::vector<int> pupils;
    for (int n = 1; n <= b.cls.pupils; ++n) {
        if (a->isFor(n))
            pupils.push_back(n);
    }
    // The numbers were collected in rising order, so back() is the highest. For pupils 2, 5 and 9
    // the run makes sheets 1 to 9 and PupilSheets keeps three; when all share one sheet the run
    // makes just that. The list is not empty: an assignment is stored either for the whole class
    // or for numbers within it.
    const SheetParams params = assignmentParams(*a, a->sameSheet ? 1 : pupils.back());
    if (params.kind == nullptr)
        return teacherRefusal(500, "印刷できません", "この課題の種類がわかりません。");
    const std::string base = baseUrlOf(config_, request);
    const std::string token = b.token;
    const std::int64_t assignment = a->id;
    Response response;
    // Pages pass from `sheets` to `codes` to `pdf` and through the buffer into `bytes`. They are
    // declared in the opposite order, so that each target outlives what writes to it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    printing::PdfSink pdf(printing::ByteTarget::device(buffer, QStringLiteral("PDF")), pageSetupFor(params),
                          params.itemIndex, printing::builtInPictures(),
                          printing::documentTitle(*params.kind, params.problems()));
    // The function receives the sheet number of a page and returns that pupil's link, which is why
    // PupilSheets has to stand before this sink and set the number. The captured variables are
    // used only while makeSheets runs below.
    printing::QrCodeSink codes(
        pdf,
        [&](int pupil) {
            return QString::fromStdString(base + "me-work?p=" + classes::pupilToken(token, pupil) +
                                          "&a=" + std::to_string(assignment));
        },
        pupils.back());
    PupilSheets sheets(codes, pupils, a->sameSheet);
    // The bytes are used only after the whole run has succeeded, so a half-made PDF is not sent.
    if (!makeSheets(params, a->seed, sheets).ok)
        return teacherRefusal(500, "印刷できません", "シートを作れませんでした。");
    response.contentType = "application/pdf";
    response.body.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    response.headers.emplace_back("Cache-Control", "no-store");
    response.headers.emplace_back("Content-Disposition", attachmentHeader(QString::fromStdString(b.cls.name) +
                                                                              QStringLiteral("の課題のシート.pdf"),
                                                                          "class-sheets.pdf"));
    return response;
}

Response ClassRoutes::assignForm(const Request& request) {
    auto found = boardOf(request, request.query, false);
    if (auto* refused = std::get_if<Response>(&found))
        return std::move(*refused);
    const Board& b = std::get<Board>(found);
    Response response = page(200, {});
    const std::string csrf = attachCsrfToken(request, response, secure(request));
    // The login leads to the board afterwards and not back to this form, so the kind and count
    // from the address are gone by then.
    if (!b.session) {
        response.body = renderBoardLogin(b.cls.name, b.token, csrf, {});
        return response;
    }
    const std::string kind = valueOf(request.query, "kind");
    // Only the range is checked here. A number in the range that the sheets do not offer selects
    // no option in the form, and assign() would refuse it if it were sent.
    const int problems = static_cast<int>(number(valueOf(request.query, "problems"), 1, 40).value_or(20));
    response.body = renderAssignForm(b.cls, b.token, csrf, generation::findKind(kind) ? kind : "67x3", problems);
    return response;
}

// `pupils` is left untouched in this handler, which makes the assignment one for the whole class.
Response ClassRoutes::assign(const Request& request) {
    auto found = boardForm(request);
    if (auto* refused = std::get_if<Response>(&found))
        return std::move(*refused);
    const Board& b = std::get<Board>(found);
    classes::Assignment a;
    a.classId = b.cls.id;
    const generation::Kind* kind = generation::findKind(valueOf(request.form, "kind"));
    const auto problems = problemCount(valueOf(request.form, "problems"));
    if (kind == nullptr || !problems)
        return teacherRefusal(400, "課題を出せません", "種類と問題の数を選んでください。");
    // The id is taken from the table's entry and not from the form, so what is stored is a known
    // id.
    a.kind = std::string(kind->id);
    a.problems = *problems;
    a.sameSheet = valueOf(request.form, "same") == "1";
    a.paper = valueOf(request.form, "paper") == "1";
    // The seed is all that is kept of the sheets. pupilWork(), result() and paperSheets() make the
    // same problems from it, so it must not change once a pupil has begun.
    a.seed = freshSeed_();
    a.createdAt = now_();
    const std::int64_t id = store().addAssignment(a);
    std::fprintf(stderr, "rikomin-web: 課題を出しました（クラス番号 %lld、課題 %lld、%s %d題）\n",
                 static_cast<long long>(b.cls.id), static_cast<long long>(id), a.kind.c_str(), a.problems);
    return seeOther("class?c=" + b.token + "&said=assigned");
}

// The board's recommendations as assignments, at once: the pupils grouped
// by the kind recommended to them, one assignment a kind for just them, each
// pupil the sheet of their number, on the tablet. The recommendations are
// made again from what the board shows now (as the board page makes them).
Response ClassRoutes::assignNext(const Request& request) {
    auto found = boardForm(request);
    if (auto* refused = std::get_if<Response>(&found))
        return std::move(*refused);
    const Board& b = std::get<Board>(found);
    const auto problems = problemCount(valueOf(request.form, "problems"));
    if (!problems)
        return teacherRefusal(400, "課題を出せません", "問題の数を選んでください。");
    const auto [shown, results] = shownOnBoard(store(), b.cls.id);
    const classes::Board model = classes::buildBoard(b.cls, shown, results, now_());
    // By kind, in the order the kinds come first in the table (by 出席番号).
    std::vector<std::pair<const generation::Kind*, std::vector<int>>> byKind;
    // Groups by the table entry that findKind returns. With kind A for pupils 1 and 3 and kind B
    // for pupil 2, the outcome is A with 1 and 3, then B with 2. The numbers keep the order of the
    // recommendations, which matters for the comparison with stored lists below.
    for (const classes::Recommendation& r : model.recommendations) {
        const generation::Kind* kind = generation::findKind(r.kind);
        if (kind == nullptr || r.pupil < 1 || r.pupil > b.cls.pupils)
            continue;
        auto same = std::find_if(byKind.begin(), byKind.end(), [&](const auto& k) { return k.first == kind; });
        if (same == byKind.end())
            same = byKind.insert(byKind.end(), {kind, {}});
        same->second.push_back(r.pupil);
    }
    // Tested before the groups already given are removed: empty here means there was nothing to
    // recommend, empty afterwards means it has all been given. The teacher gets a different answer
    // for each.
    if (byKind.empty())
        return teacherRefusal(400, "課題を出せません",
                              "おすすめがまだありません。先に課題を出して、児童がとりくんでからにしてください。");
    // The same form sent twice (a double click, a reload) gives nothing more:
    // a kind already open for just those pupils is not given again.
    const std::vector<classes::Assignment> existing = store().assignments(b.cls.id);
    // All assignments are searched, not only those the board shows. The lists must be equal: an
    // open one for 1 and 3 stops a second for 1 and 3, but not one for 1, 3 and 4. The number of
    // problems is not compared, so asking again with another count gives nothing new while the
    // first is open.
    std::erase_if(byKind, [&](const auto& group) {
        return std::any_of(existing.begin(), existing.end(), [&](const classes::Assignment& a) {
            return !a.closed && a.kind == group.first->id && a.pupils == group.second;
        });
    });
    const std::int64_t now = now_();
    // Each group gets a seed of its own, while all share one time of creation.
    for (auto& [kind, pupils] : byKind) {
        classes::Assignment a;
        a.classId = b.cls.id;
        a.kind = std::string(kind->id);
        a.problems = *problems;
        a.seed = freshSeed_();
        a.createdAt = now;
        a.pupils = pupils;
        const std::int64_t id = store().addAssignment(a);
        std::fprintf(stderr, "rikomin-web: おすすめを課題にしました（クラス番号 %lld、課題 %lld、%s %d題、%zu人）\n",
                     static_cast<long long>(b.cls.id), static_cast<long long>(id), a.kind.c_str(), a.problems,
                     a.pupils.size());
    }
    if (byKind.empty())
        return seeOther("class?c=" + b.token + "&said=next-given");
    // The size is taken after the removal, so it counts the assignments just made and not all the
    // recommended kinds.
    return seeOther("class?c=" + b.token + "&said=next&made=" + std::to_string(byKind.size()));
}

Response ClassRoutes::close(const Request& request) {
    auto found = boardForm(request);
    if (auto* refused = std::get_if<Response>(&found))
        return std::move(*refused);
    const Board& b = std::get<Board>(found);
    const auto id = number(valueOf(request.form, "a"), 1, INT64_MAX);
    // The lookup uses the class of the board, so a teacher can close only assignments of the class
    // whose session is open. One that is closed already passes this test and leads to the same
    // notice.
    if (!id || !store().assignment(b.cls.id, *id))
        return teacherRefusal(404, "課題が見つかりません", "この課題はありません。");
    store().closeAssignment(b.cls.id, *id);
    std::fprintf(stderr, "rikomin-web: 課題をしめきりました（クラス番号 %lld、課題 %lld）\n",
                 static_cast<long long>(b.cls.id), static_cast<long long>(*id));
    return seeOther("class?c=" + b.token + "&said=closed");
}

Response ClassRoutes::remove(const Request& request) {
    auto found = boardForm(request);
    if (auto* refused = std::get_if<Response>(&found))
        return std::move(*refused);
    const Board& b = std::get<Board>(found);
    // The checkbox is tested again here, because its required mark works only in the browser.
    if (valueOf(request.form, "confirm") != "1")
        return teacherRefusal(400, "消していません", "「すべて消します」にチェックを入れてから押してください。");
    store().deleteClass(b.cls.id);
    std::fprintf(stderr, "rikomin-web: クラスを消しました（クラス番号 %lld）\n", static_cast<long long>(b.cls.id));
    // `b` is a copy taken before the deletion, so its name and number can still be used for the
    // message and the cookie.
    Response response =
        page(200, renderClassMessage("クラスを消しました", b.cls.name + " と、その課題と結果をすべて消しました。", "./",
                                     "最初のページへ"));
    // A cookie is replaced only by one with the same name and path, so both match newSession();
    // Max-Age=0 makes the browser drop it at once.
    response.headers.emplace_back("Set-Cookie", std::string(kSessionCookie) + std::to_string(b.cls.id) +
                                                    "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
    return response;
}

Response ClassRoutes::pupilHome(const Request& request) {
    const std::string token = valueOf(request.query, "p");
    // The token in the link is all a pupil needs; there is no session. A malformed one is not
    // looked up, and both kinds of failure count against the client below, while working links do
    // not.
    const auto pupil = wellFormedToken(token) ? store().pupilByTokenHash(classes::hashToken(token)) : std::nullopt;
    if (!pupil) {
        if (const auto wait = limited(unknown_, request))
            return tooMany(*wait, false);
        return page(404, renderPupilMessage("この カードは つかえないよ", "せんせいに きいてみてね。"));
    }
    std::vector<PupilAssignment> open;
    for (const classes::Assignment& a : store().assignments(pupil->cls.id)) {
        if (a.closed || !a.isFor(pupil->number))
            continue;
        int done = 0;
        // Adds 1 for each stored result of this pupil, so 12 answered problems give 12. This
        // equals the number of problems done as long as the store keeps one result for each
        // problem.
        for (const classes::Result& r : store().assignmentResults(pupil->cls.id, a.id))
            done += r.pupil == pupil->number;
        const generation::Kind* kind = generation::findKind(a.kind);
        std::string name = a.kind;
        // The pupil's wording comes from the note whose id leads to the same entry of the table;
        // the addresses of the entries are compared. If there is no such note, the assignment's id
        // is shown instead.
        for (const KindNote& note : kKindNotes) {
            if (kind != nullptr && &generation::kind(note.id) == kind)
                name = std::string(note.pupilName);
        }
        open.push_back({a, name, done});
    }
    return page(200, renderPupilHome(pupil->cls, pupil->number, token, open));
}

Response ClassRoutes::pupilWork(const Request& request) {
    const std::string token = valueOf(request.query, "p");
    const auto pupil = wellFormedToken(token) ? store().pupilByTokenHash(classes::hashToken(token)) : std::nullopt;
    if (!pupil) {
        if (const auto wait = limited(unknown_, request))
            return tooMany(*wait, false);
        return page(404, renderPupilMessage("この カードは つかえないよ", "せんせいに きいてみてね。"));
    }
    const auto id = number(valueOf(request.query, "a"), 1, INT64_MAX);
    const auto a = id ? store().assignment(pupil->cls.id, *id) : std::nullopt;
    // Another pupil's assignment is none of theirs: as if there were none.
    if (!a || a->closed || !a->isFor(pupil->number))
        return page(404, renderPupilMessage("この かだいは もう ないよ", "じぶんの ページに もどってね。"));
    // The pupil's sheet also serves as the size of the run, so the run is just long enough to
    // contain it. result() computes both the same way and must go on doing so, or answers would be
    // marked against other problems.
    const int sheet = a->sheetFor(pupil->number);
    const SheetParams params = assignmentParams(*a, sheet);
    const auto problems = practiceProblems(params, a->seed, sheet);
    if (!problems || params.kind == nullptr)
        return page(500, renderPupilMessage("いまは ひらけないよ", "すこし まってから、もういちど ひらいてね。"));
    // Tells the page where to send results and where the pupil's own page is, both relative to
    // this address. It is passed by pointer and lives until the page has been rendered.
    ClassWork work{"me-result", "me?p=" + token, token, a->id};
    // On paper the pupil has already worked the sheet, so the page only takes the answers; on a
    // tablet it leads through the problems.
    return page(200, a->paper ? renderCheck(params, sheet, *problems, &work)
                              : renderPractice(params, sheet, *problems, &work));
}

Response ClassRoutes::result(const Request& request) {
    const Parameters& form = request.form;
    const std::string token = valueOf(form, "p");
    const auto pupil = wellFormedToken(token) ? store().pupilByTokenHash(classes::hashToken(token)) : std::nullopt;
    if (!pupil) {
        if (const auto wait = limited(unknown_, request))
            return tooMany(*wait, true);
        return jsonError(404, "このカードのリンクは使えません。");
    }
    const auto id = number(valueOf(form, "a"), 1, INT64_MAX);
    const auto a = id ? store().assignment(pupil->cls.id, *id) : std::nullopt;
    // Another pupil's assignment gets the same 404 as one that does not exist. A closed one is
    // told apart with 409 below, so the sender can see that the address was right but the time is
    // over.
    if (!a || !a->isFor(pupil->number))
        return jsonError(404, "この課題はありません。");
    if (a->closed)
        return jsonError(409, "この課題はしめきられました。");
    // The limits here are only general: 40 is the largest position asked for anywhere and 86400
    // seconds are one day. Whether the position exists on this sheet is checked further down.
    const auto position = number(valueOf(form, "position"), 1, 40);
    const auto seconds = number(valueOf(form, "seconds"), 0, 86400);
    const std::string answer = valueOf(form, "answer");
    const std::string first = valueOf(form, "first");
    const std::string carries = valueOf(form, "carries");
    // Up to 8 digits are allowed, and an empty text passes. "201" fits any of the three fields,
    // while a text with a hyphen such as "1-" is accepted only for the carries.
    const auto digits = [](const std::string& text, bool carryMarks) {
        return text.size() <= 8 && std::all_of(text.begin(), text.end(), [carryMarks](char c) {
                   return (c >= '0' && c <= '9') || (carryMarks && c == '-');
               });
    };
    if (!position || !seconds || !digits(answer, false) || !digits(first, false) || !digits(carries, true))
        return jsonError(400, "結果の形がおかしいです。");
    const int sheet = a->sheetFor(pupil->number);
    // The problem is made again from the seed, so the numbers it is marked with are the server's
    // own and not taken from the request.
    const auto problems = practiceProblems(assignmentParams(*a, sheet), a->seed, sheet);
    if (!problems)
        return jsonError(500, "問題を作れませんでした。");
    const auto problem = std::find_if(problems->begin(), problems->end(),
                                      [&](const PracticeProblem& p) { return p.position == *position; });
    // On a sheet of 20 problems, position 25 passes the general range above and is refused here.
    if (problem == problems->end())
        return jsonError(400, "この番号の問題はありません。");

    // Right and wrong are decided here for both the first and the last answer; the request has no
    // field in which a page could state its own verdict.
    const classes::Marked marked = classes::mark(problem->multiplicand, problem->multiplier, answer, first, carries);
    classes::Result r;
    r.assignmentId = a->id;
    r.pupil = pupil->number;
    r.position = static_cast<int>(*position);
    r.answer = answer;
    r.firstAnswer = first;
    r.firstCarries = carries;
    r.right = marked.right;
    r.firstRight = marked.firstRight;
    r.mistakes = marked.mistakes;
    r.seconds = static_cast<int>(*seconds);
    // The time is the server's, taken on arrival, so an answer kept back while offline bears the
    // time it was delivered.
    r.receivedAt = now_();
    const classes::Recorded recorded = store().recordResult(r);
    // A repeated result is answered with 200 as well and only named a duplicate, so a page that
    // resends after a lost answer can tell that it has arrived. The two verdicts describe the
    // answer in this request in either case.
    return json(200, std::string("{\"recorded\":\"") +
                         (recorded == classes::Recorded::Stored ? "stored" : "duplicate") +
                         "\",\"right\":" + (marked.right ? "true" : "false") +
                         ",\"firstRight\":" + (marked.firstRight ? "true" : "false") + "}\n");
}

} // namespace web
