// Classes through the routes, without sockets but with a real SQLite
// database in a temporary folder: a class made with the passphrase, its
// board behind a session, assignments, pupils' results marked by the server,
// deletion, the database away, and classes switched off.
#include "web/class_routes.h"
#include "web/params.h"
#include "web/routes.h"

#include "classes/store.h"
#include "classes/tokens.h"

#include "pdf_tools.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <regex>
#include <string>

namespace web {
namespace {

// The space is deliberate: forms send it as sakura%203-2, so a match also needs the form decoding
// to work. The encoded copies in the tests must change with it.
constexpr const char* kPassphrase = "sakura 3-2";
// Goes out twice, as the rikomin_csrf cookie on every request built by request() and as the csrf
// field of the forms. A form is accepted only when the two agree.
constexpr const char* kCsrf = "0123456789abcdef0123456789abcdef";

// Returns the first capture group of the first match, or an empty string when nothing matches, so
// the pattern needs at least one group. The result is a copy and may outlive the text.
std::string valueIn(const std::string& text, const std::string& pattern) {
    std::smatch found;
    return std::regex_search(text, found, std::regex(pattern)) ? found[1].str() : std::string();
}

// The service's time in seconds. The routes read it through a reference to the fixture, so a test
// moves time on by adding to now, without waiting.
struct Clock {
    std::int64_t now = 1'800'000'000;
};

// Each test gets its own folder, database, clock and seed counter, so ids start afresh and no test
// sees another's classes.
class ClassRoutesTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. The opener reads database_ only when
    // it is called, so the path has to be set before the first request.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        database_ = "sqlite:" + folder_.filePath(QStringLiteral("rikomin.db")).toStdString();
        routes_ = std::make_unique<Routes>(makeRoutes(kPassphrase));
    }

    // Builds a new service over the fixture's clock and seeds and, unless an opener is given, its
    // database file. A second call acts like a restart: classes already made are still in the
    // file. The lambdas hold the fixture's address, so the result must not outlive it.
    Routes makeRoutes(const std::string& passphrase, ClassRoutes::StoreOpener open = {}) {
        if (!open)
            open = [this] { return classes::Store::open(database_); };
        // The counter is raised before it is read, so the first seed is 1001, the next 1002. The
        // last argument is how long an unused class is kept: 400 * 86400 = 34,560,000 seconds, or
        // 400 days.
        auto classRoutes = std::make_shared<ClassRoutes>(
            Config{}, open, passphrase, [this] { return clock_.now; }, [this] { return ++seeds_; }, 400 * 86400);
        Config config;
        config.version = "test";
        config.classes = true;
        Environment environment;
        // A fixed seed and a fixed day keep the pages outside the classes the same on every run.
        environment.freshSeed = [] { return 1; };
        environment.today = [] { return QDate(2026, 12, 16); };
        // The handler holds the shared pointer by value, which keeps the class service alive after
        // makeRoutes returns.
        environment.classes = [classRoutes](const Request& request) { return classRoutes->respond(request); };
        return Routes(config, environment);
    }

    // Builds a request as the routes get it, already parsed: the decoded fields become the form of
    // a POST and the query of any other method.
    Request request(const std::string& method, const std::string& path, const std::string& query,
                    const std::string& cookies = {}) {
        Request r;
        r.method = method;
        r.path = path;
        const auto decoded = decodeQuery(query);
        // A fatal assertion cannot be used in a function that returns a value, so a query that
        // does not decode is recorded as a failure and the request goes on with no fields.
        EXPECT_TRUE(decoded) << query;
        (method == "POST" ? r.form : r.query) = decoded.value_or(Parameters{});
        r.headers.emplace_back("host", "school.example");
        // The form token's cookie is always there and a session cookie is added after it, as in
        // "rikomin_csrf=0123...; name=value". To test a missing or wrong token, leave out or
        // change the form field.
        r.headers.emplace_back("cookie",
                               std::string("rikomin_csrf=") + kCsrf + (cookies.empty() ? "" : "; " + cookies));
        r.client = "192.0.2.10";
        return r;
    }

    // Asks whatever routes_ holds at that moment, so a test that replaces routes_ sends its later
    // requests to the new service.
    Response send(const std::string& method, const std::string& path, const std::string& query,
                  const std::string& cookies = {}) {
        return routes_->respond(request(method, path, query, cookies));
    }

    // Makes a class; its board token and the session cookie ("name=value").
    std::pair<std::string, std::string> makeClass(int pupils = 3) {
        // The name decodes to 3年2組, so every class made here also takes non-ASCII text through the
        // form and the database.
        const Response made =
            send("POST", "/classes",
                 std::string("csrf=") + kCsrf +
                     "&passphrase=sakura%203-2&name=3%E5%B9%B42%E7%B5%84&pupils=" + std::to_string(pupils));
        EXPECT_EQ(made.status, 303) << made.body;
        // The token is read from the redirect and the cookie from Set-Cookie up to its first
        // semicolon, which drops the attributes a browser would not send back.
        const std::string token = valueIn(made.header("Location"), "c=([A-Za-z0-9_-]+)");
        const std::string cookie = valueIn(made.header("Set-Cookie"), "^([^;]+)");
        EXPECT_EQ(token.size(), 22u);
        // HttpOnly keeps the session cookie out of reach of scripts in the page.
        EXPECT_NE(made.header("Set-Cookie").find("HttpOnly"), std::string::npos);
        return {token, cookie};
    }

    // Gives out 67x3 with ten problems, plus any extra fields, and returns the assignment's id.
    // The redirect is not parsed for it: the id comes from the database, where the class is found
    // by the hash of its board token. Taking front() relies on the store listing the newest
    // assignment first once a class has several.
    std::int64_t assign(const std::string& token, const std::string& cookie, const std::string& extra = {}) {
        const Response r =
            send("POST", "/class-assign", "c=" + token + "&csrf=" + kCsrf + "&kind=67x3&problems=10" + extra, cookie);
        EXPECT_EQ(r.status, 303) << r.body;
        auto store = classes::Store::open(database_);
        const auto cls = store->classByBoardHash(classes::hashToken(token));
        return store->assignments(cls->id).front().id;
    }

    // The problem at `position` of pupil `pupil`'s page of the assignment.
    std::tuple<int, int, int> problemOf(const std::string& pupilToken, std::int64_t assignment, int position) {
        // Reads the problem from the pupil's page, so tests can work out right and wrong answers
        // without knowing the seed.
        const Response page = send("GET", "/me-work", "p=" + pupilToken + "&a=" + std::to_string(assignment));
        EXPECT_EQ(page.status, 200) << page.body;
        // The attributes must stand in this order within one tag, because [^>]* cannot cross its
        // end. The quotes around the position keep 1 from matching 10.
        const std::regex item(
            "data-position=\"" + std::to_string(position) +
            "\"[^>]*data-multiplicand=\"([0-9]+)\" data-multiplier=\"([0-9]+)\" data-product=\"([0-9]+)\"");
        std::smatch found;
        EXPECT_TRUE(std::regex_search(page.body, found, item)) << page.body.substr(0, 2000);
        return {std::stoi(found[1]), std::stoi(found[2]), std::stoi(found[3])};
    }

    // Members are destroyed in reverse order, so the folder is deleted last, after the routes that
    // may still use the database in it.
    QTemporaryDir folder_;
    std::string database_;
    Clock clock_;
    std::atomic<std::uint64_t> seeds_{1000};
    // Declared last and so destroyed first, because its lambdas use the database path, clock and
    // seeds above. Tests replace it to change the passphrase or the opener, or to restart the
    // service.
    std::unique_ptr<Routes> routes_;
};

TEST_F(ClassRoutesTest, MakingAClassNeedsTheFormsTokenThePassphraseAndSensibleFields) {
    struct Case {
        const char* what;
        std::string form;
        std::string cookie; // replaces the csrf cookie when set
        int status;
    };
    // Has no csrf field, so that a case can put a right or a wrong one in front of otherwise good
    // fields.
    const std::string good = "&passphrase=sakura%203-2&name=3-2&pupils=30";
    // A wrong token or passphrase is a 403, a bad field a 400. The name %20 decodes to one space
    // and counts as no name. 3e1 would be 30 to a parser that takes exponents, and %EF%BC%93 is
    // the full-width ３, which a parser that takes any Unicode digit would read as 3.
    const Case cases[] = {
        {"no token", "passphrase=sakura%203-2&name=3-2&pupils=30", {}, 403},
        {"a token that is not the cookie's", "csrf=ffffffffffffffffffffffffffffffff" + good, {}, 403},
        {"a wrong passphrase", std::string("csrf=") + kCsrf + "&passphrase=sakura&name=3-2&pupils=30", {}, 403},
        {"no name", std::string("csrf=") + kCsrf + "&passphrase=sakura%203-2&name=%20&pupils=30", {}, 400},
        {"a name of 41 characters",
         std::string("csrf=") + kCsrf + "&passphrase=sakura%203-2&name=" + std::string(41, 'a') + "&pupils=3",
         {},
         400},
        {"no pupils", std::string("csrf=") + kCsrf + "&passphrase=sakura%203-2&name=3-2&pupils=0", {}, 400},
        {"46 pupils", std::string("csrf=") + kCsrf + "&passphrase=sakura%203-2&name=3-2&pupils=46", {}, 400},
        {"pupils not a number", std::string("csrf=") + kCsrf + "&passphrase=sakura%203-2&name=3-2&pupils=3e1", {}, 400},
        {"pupils in full-width digits",
         std::string("csrf=") + kCsrf + "&passphrase=sakura%203-2&name=3-2&pupils=%EF%BC%93",
         {},
         400},
        {"all good", std::string("csrf=") + kCsrf + good, {}, 303},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Response r = send("POST", "/classes", c.form);
        EXPECT_EQ(r.status, c.status) << r.body;
        // The cookie comes with the 303 and with nothing else: a refused form must not hand out a
        // session.
        EXPECT_EQ(r.header("Set-Cookie").empty(), c.status != 303);
    }
    // Without a teacher's passphrase set, no class can be made at all.
    routes_ = std::make_unique<Routes>(makeRoutes(""));
    // The passphrase sent is empty as well, so it equals the one configured. That match must not
    // count.
    EXPECT_EQ(send("POST", "/classes", std::string("csrf=") + kCsrf + "&passphrase=&name=3-2&pupils=3").status, 403);
}

// The link says which class, the session says who may see it, and each is tried here without the
// other.
TEST_F(ClassRoutesTest, TheBoardOpensOnlyWithItsLinkAndTheBrowsersSession) {
    const auto [token, cookie] = makeClass();
    const Response withSession = send("GET", "/class", "c=" + token + "&new=1", cookie);
    EXPECT_EQ(withSession.status, 200);
    EXPECT_NE(withSession.body.find("http://school.example/class?c=" + token), std::string::npos)
        << "the new board's link is shown once";
    EXPECT_NE(withSession.body.find("<svg"), std::string::npos) << "with its QR code";

    // The page answers 200 with the passphrase form in place of the board. The JSON and the CSV
    // have no form to offer and answer 403.
    const Response noSession = send("GET", "/class", "c=" + token);
    EXPECT_EQ(noSession.status, 200);
    EXPECT_NE(noSession.body.find("name=\"passphrase\""), std::string::npos);
    EXPECT_EQ(noSession.body.find("id=\"live\""), std::string::npos);
    EXPECT_EQ(send("GET", "/class.json", "c=" + token).status, 403);
    EXPECT_EQ(send("GET", "/class.csv", "c=" + token).status, 403);

    // Another class's session opens nothing here.
    const auto [otherToken, otherCookie] = makeClass();
    // The same cookie is tried on both classes. The 200 on its own class shows that the 403 is
    // about the class and not a bad cookie.
    EXPECT_EQ(send("GET", "/class.json", "c=" + token, otherCookie).status, 403);
    EXPECT_EQ(send("GET", "/class.json", "c=" + otherToken, otherCookie).status, 200);

    // Changing one character keeps the token's length and alphabet, so it is refused because no
    // class has it, not for its shape. Choosing between A and B makes sure that it really changes.
    std::string unknown = token;
    unknown[0] = unknown[0] == 'A' ? 'B' : 'A';
    EXPECT_EQ(send("GET", "/class", "c=" + unknown, cookie).status, 404);
    EXPECT_EQ(send("GET", "/class", "c=../../etc", cookie).status, 404);

    // The passphrase, once, opens it in another browser.
    const Response wrong = send("POST", "/class-login", "c=" + token + "&csrf=" + kCsrf + "&passphrase=nope");
    EXPECT_EQ(wrong.status, 403);
    const Response right = send("POST", "/class-login", "c=" + token + "&csrf=" + kCsrf + "&passphrase=sakura%203-2");
    ASSERT_EQ(right.status, 303);
    // The login gives this browser a session of its own, used below without the first cookie.
    const std::string second = valueIn(right.header("Set-Cookie"), "^([^;]+)");
    EXPECT_EQ(send("GET", "/class.json", "c=" + token, second).status, 200);
    // Sessions end.
    clock_.now += ClassRoutes::kSessionSeconds + 1;
    EXPECT_EQ(send("GET", "/class.json", "c=" + token, second).status, 403);
}

TEST_F(ClassRoutesTest, PupilsWorkTheirOwnSheetAndTheServerMarksIt) {
    const auto [token, cookie] = makeClass(3);
    const std::int64_t a = assign(token, cookie);
    // A pupil's token follows from the board token and the pupil's number, so the tests can build
    // any pupil's link themselves.
    const std::string pupil1 = classes::pupilToken(token, 1);
    const std::string pupil2 = classes::pupilToken(token, 2);

    const Response home = send("GET", "/me", "p=" + pupil1);
    ASSERT_EQ(home.status, 200);
    // The page is HTML, so the & inside the link is written &amp;.
    EXPECT_NE(home.body.find("me-work?p=" + pupil1 + "&amp;a=" + std::to_string(a)), std::string::npos);

    // Different sheets: pupil 1 has sheet 1, pupil 2 sheet 2.
    const auto [m1, n1, p1] = problemOf(pupil1, a, 1);
    const auto [m2, n2, p2] = problemOf(pupil2, a, 1);
    EXPECT_NE(std::make_pair(m1, n1), std::make_pair(m2, n2));
    EXPECT_EQ(m1 * n1, p1);

    // Takes a pupil's token, not a number, so it can also post as a pupil of another class. answer
    // is the final answer and first the one given first.
    const auto post = [&](const std::string& who, int position, const std::string& answer, const std::string& first) {
        return send("POST", "/me-result",
                    "p=" + who + "&a=" + std::to_string(a) + "&position=" + std::to_string(position) +
                        "&answer=" + answer + "&first=" + first + "&carries=&seconds=12");
    };
    const Response stored = post(pupil1, 1, std::to_string(p1), std::to_string(p1));
    EXPECT_EQ(stored.status, 200) << stored.body;
    EXPECT_NE(stored.body.find("\"recorded\":\"stored\""), std::string::npos);
    EXPECT_NE(stored.body.find("\"right\":true"), std::string::npos);
    // Sent again (an answer lost on the way): stored once.
    EXPECT_NE(post(pupil1, 1, std::to_string(p1), std::to_string(p1)).body.find("\"duplicate\""), std::string::npos);
    // Right is what the server works out: pupil 2's product on pupil 1's
    // sheet is wrong.
    const Response claimed = post(pupil1, 2, std::to_string(p2 + 1), std::to_string(p2 + 1));
    // The request has no field for right or wrong, only the answers, so this false is worked out
    // from pupil 1's own problem at position 2.
    EXPECT_NE(claimed.body.find("\"right\":false"), std::string::npos) << claimed.body;

    struct Bad {
        const char* what;
        std::string query;
        int status;
    };
    // Position 11 is one past the ten problems that assign() asks for. Malformed fields are a 400,
    // a pupil or an assignment that does not exist a 404.
    const Bad bad[] = {
        {"no such position",
         "p=" + pupil1 + "&a=" + std::to_string(a) + "&position=11&answer=1&first=1&carries=&seconds=1", 400},
        {"not digits", "p=" + pupil1 + "&a=" + std::to_string(a) + "&position=3&answer=1a&first=1&carries=&seconds=1",
         400},
        {"too long",
         "p=" + pupil1 + "&a=" + std::to_string(a) + "&position=3&answer=123456789&first=1&carries=&seconds=1", 400},
        {"an unknown pupil",
         "p=AAAAAAAAAAAAAAAAAAAAAA&a=" + std::to_string(a) + "&position=3&answer=1&first=1&carries=&seconds=1", 404},
        {"no such assignment", "p=" + pupil1 + "&a=999&position=3&answer=1&first=1&carries=&seconds=1", 404},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        const Response r = send("POST", "/me-result", b.query);
        EXPECT_EQ(r.status, b.status) << r.body;
        // Searching backwards from position 0 can match only at the start, so this means "starts
        // with" and lets a charset follow. Refusals have to be JSON just like the successes.
        EXPECT_EQ(r.contentType.rfind("application/json", 0), 0u);
    }

    // A pupil of another class cannot write into this one.
    const auto [otherToken, otherCookie] = makeClass(3);
    // The pupil's token is good and so is the assignment's id, but they belong to different
    // classes, which is answered as if there were no such assignment.
    const Response foreign = post(classes::pupilToken(otherToken, 1), 3, "1", "1");
    EXPECT_EQ(foreign.status, 404);

    // The board shows it: pupil 1 ○ then ✕, the others not started.
    const Response board = send("GET", "/class.json", "c=" + token, cookie);
    ASSERT_EQ(board.status, 200);
    // One mark for each position: o for the right answer at 1, x for the wrong one at 2. The
    // answer sent twice left one mark, or this would read oox. The string is left open because
    // more may follow.
    EXPECT_NE(board.body.find("\"marks\":\"ox"), std::string::npos) << board.body.substr(0, 1500);
    EXPECT_NE(board.body.find("not-started"), std::string::npos);
    const Response csv = send("GET", "/class.csv", "c=" + token, cookie);
    EXPECT_EQ(csv.status, 200);
    EXPECT_NE(csv.body.find(std::to_string(m1) + "×" + std::to_string(n1)), std::string::npos);

    // Closed: no more results, and gone from the pupil's list.
    EXPECT_EQ(send("POST", "/class-close", "c=" + token + "&csrf=" + kCsrf + "&a=" + std::to_string(a), cookie).status,
              303);
    // 409 and not 404, because the assignment still exists. Position 3 has no stored result, so
    // this cannot be taken for a repeat either.
    EXPECT_EQ(post(pupil1, 3, "1", "1").status, 409);
    // The closed assignment was the class's only one, so no work link at all may be left.
    EXPECT_EQ(send("GET", "/me", "p=" + pupil1).body.find("me-work"), std::string::npos);
}

TEST_F(ClassRoutesTest, ASheetForAllIsTheSameSheetAndPaperWorkOpensTheCheckPage) {
    const auto [token, cookie] = makeClass(2);
    const std::int64_t a = assign(token, cookie, "&same=1&paper=1");
    // Compares both factors and the product, so the two pupils must have the very same problem at
    // position 4.
    EXPECT_EQ(problemOf(classes::pupilToken(token, 1), a, 4), problemOf(classes::pupilToken(token, 2), a, 4));
    const Response page = send("GET", "/me-work", "p=" + classes::pupilToken(token, 2) + "&a=" + std::to_string(a));
    EXPECT_NE(page.body.find("id=\"check\""), std::string::npos);
    EXPECT_NE(page.body.find("data-results=\"me-result\""), std::string::npos);
}

TEST_F(ClassRoutesTest, PaperSheetsCarryEachPupilsCodeToTheirOwnCheckPage) {
    const auto [token, cookie] = makeClass(3);
    struct Case {
        const char* what;
        const char* form;
    };
    for (const Case c :
         {Case{"each their own sheet", "&same=0&paper=1"}, Case{"one sheet for all", "&same=1&paper=1"}}) {
        SCOPED_TRACE(c.what);
        // The class is kept between rounds, so in the second round it has two assignments and the
        // id has to say which one is printed.
        const std::int64_t a = assign(token, cookie, c.form);
        const std::string query = "c=" + token + "&a=" + std::to_string(a);
        EXPECT_EQ(send("GET", "/class-sheets.pdf", query).status, 403) << "not without the board's session";
        const Response pdf = send("GET", "/class-sheets.pdf", query, cookie);
        ASSERT_EQ(pdf.status, 200) << pdf.body.substr(0, 300);
        EXPECT_EQ(pdf.contentType, "application/pdf");
        // The saved PDF and the page images are put here, so the folder has to live until the
        // codes have been read.
        QTemporaryDir dir;
        const QString file = classestest::saved(dir, QByteArray::fromStdString(pdf.body));
        // Three pupils, one page each, also when they all share one sheet, because the code on
        // each page differs.
        EXPECT_EQ(classestest::pageCount(file), 3);
        // Built in pupil order and compared as a whole list, so a missing, extra or misplaced code
        // fails. The address has a plain & here, because a QR code holds the bare link and not
        // HTML.
        QStringList expected;
        for (int pupil = 1; pupil <= 3; ++pupil)
            expected << QString::fromStdString("http://school.example/me-work?p=" + classes::pupilToken(token, pupil) +
                                               "&a=" + std::to_string(a));
        EXPECT_EQ(classestest::qrCodes(classestest::pages(file, 150, dir), dir), expected);
    }
}

TEST_F(ClassRoutesTest, DeletingAClassRemovesItsBoardPupilsAndResults) {
    const auto [token, cookie] = makeClass(2);
    const std::int64_t a = assign(token, cookie);
    const std::string pupil = classes::pupilToken(token, 1);
    // A result is stored first, so that the deletion has one to remove and the empty list at the
    // end means something.
    const auto [m, n, p] = problemOf(pupil, a, 1);
    ASSERT_EQ(send("POST", "/me-result",
                   "p=" + pupil + "&a=" + std::to_string(a) + "&position=1&answer=" + std::to_string(p) +
                       "&first=" + std::to_string(p) + "&carries=&seconds=3")
                  .status,
              200);
    // Not without the tick, not without the form's token.
    EXPECT_EQ(send("POST", "/class-delete", "c=" + token + "&csrf=" + kCsrf, cookie).status, 400);
    // The token's cookie is sent as always. Only the form field is missing, and that alone is
    // enough to refuse.
    EXPECT_EQ(send("POST", "/class-delete", "c=" + token + "&confirm=1", cookie).status, 403);
    const Response deleted = send("POST", "/class-delete", "c=" + token + "&csrf=" + kCsrf + "&confirm=1", cookie);
    EXPECT_EQ(deleted.status, 200);
    EXPECT_EQ(send("GET", "/class", "c=" + token, cookie).status, 404);
    EXPECT_EQ(send("GET", "/me", "p=" + pupil).status, 404);
    // Looks in the database itself, because a 404 alone would not show that the rows are gone.
    auto store = classes::Store::open(database_);
    EXPECT_FALSE(store->classByBoardHash(classes::hashToken(token)));
    // 1 is the first id in a fresh database, and this test makes just one class and one
    // assignment.
    EXPECT_TRUE(store->results(1).empty());
}

TEST_F(ClassRoutesTest, ClassesUnusedPastTheKeptDaysAreRemoved) {
    const auto [token, cookie] = makeClass(2);
    // One day past the 400 that makeRoutes sets. The session has had time to end too, but without
    // a session the page would answer 200 with the passphrase form, so the 404 shows that the
    // class itself is gone.
    clock_.now += 401LL * 86400;
    // A fresh service (the sweep runs at its first request, then hourly).
    routes_ = std::make_unique<Routes>(makeRoutes(kPassphrase));
    EXPECT_EQ(send("GET", "/class", "c=" + token, cookie).status, 404);
}

TEST_F(ClassRoutesTest, ADatabaseAwayIsA503AndTheSheetsStillServe) {
    // This opener throws on every call, as a database that cannot be reached would. The service
    // has to be built all the same and turn the exception into an answer for each request.
    routes_ = std::make_unique<Routes>(makeRoutes(
        kPassphrase, []() -> std::unique_ptr<classes::Store> { throw classes::Unavailable("connection refused"); }));
    const Response page = send("GET", "/class", "c=AAAAAAAAAAAAAAAAAAAAAA");
    EXPECT_EQ(page.status, 503);
    EXPECT_FALSE(page.header("Retry-After").empty());
    // The answer fields are missing as well, yet the reply is a 503 and not a 400, so the pupil's
    // page can tell a passing failure from a refused answer.
    const Response result = send("POST", "/me-result", "p=AAAAAAAAAAAAAAAAAAAAAA&a=1&position=1");
    EXPECT_EQ(result.status, 503);
    EXPECT_EQ(result.contentType.rfind("application/json", 0), 0u);
    // Plain sheets need no store, so they must not fail along with it.
    EXPECT_EQ(send("GET", "/sheets.json", "kind=67x3&seed=5").status, 200);
}

TEST_F(ClassRoutesTest, TheRecommendationsBecomeOneAssignmentPerKindForItsPupilsOnly) {
    const auto [token, cookie] = makeClass(3);
    const std::int64_t first = assign(token, cookie);
    // Takes the pupil's number and the assignment, because this test posts to several assignments.
    // The final and the first answer are separate, so a pupil can slip first and still end up
    // right.
    const auto post = [&](int pupil, std::int64_t a, int position, const std::string& answer,
                          const std::string& firstAnswer) {
        return send("POST", "/me-result",
                    "p=" + classes::pupilToken(token, pupil) + "&a=" + std::to_string(a) +
                        "&position=" + std::to_string(position) + "&answer=" + answer + "&first=" + firstAnswer +
                        "&carries=&seconds=9");
    };
    // Pupils 1 and 3 forget the carry into the tens (→ 36×2); pupil 2 gets
    // one right (→ the next harder kind).
    for (const int pupil : {1, 3}) {
        const auto [m, n, product] = problemOf(classes::pupilToken(token, pupil), first, 1);
        // Without a carry, the forgotten answer made below would equal the product and there would
        // be no slip to recommend from.
        ASSERT_GE(m % 10 * n, 10) << "a problem with a carry into the tens";
        std::string forgotten = std::to_string(product);
        // Puts in the tens digit as it is without the carry. For 67 × 3 = 201 the units give 21,
        // so 2 is carried; 6 × 3 = 18 leaves 8 in the tens, and 201 becomes 281.
        forgotten[forgotten.size() - 2] = static_cast<char>('0' + m / 10 % 10 * n % 10);
        // The final answer is right and only the first one is wrong, so the recommendation has to
        // come from the first answer.
        ASSERT_EQ(post(pupil, first, 1, std::to_string(product), forgotten).status, 200);
    }
    const auto [m2, n2, p2] = problemOf(classes::pupilToken(token, 2), first, 1);
    ASSERT_EQ(post(2, first, 1, std::to_string(p2), std::to_string(p2)).status, 200);

    // The board's table has the one button, with the form's token.
    const Response board = send("GET", "/class", "c=" + token, cookie);
    ASSERT_EQ(board.status, 200);
    // The group takes in the whole form. [\s\S] also matches line breaks, which a dot would not,
    // and the lazy *? stops at the first closing tag.
    const std::string form = valueIn(board.body, "(<form[^>]*action=\"class-assign-next\"[\\s\\S]*?</form>)");
    ASSERT_FALSE(form.empty()) << board.body;
    EXPECT_NE(form.find(std::string("name=\"csrf\" value=\"") + kCsrf + "\""), std::string::npos) << form;
    EXPECT_NE(form.find("name=\"c\" value=\"" + token + "\""), std::string::npos) << form;
    EXPECT_NE(form.find("おすすめを課題にする"), std::string::npos) << form;

    // Refused: without the form's token, without the session, a count no
    // sheet has. Nothing is made by them.
    const std::string fields = "c=" + token + "&csrf=" + kCsrf + "&problems=10";
    struct Refused {
        const char* what;
        std::string form;
        std::string cookie;
        int status;
    };
    // Each row lacks or spoils one thing. Who is asking decides the 403s, the number of problems
    // the 400s.
    const Refused refused[] = {
        {"no form token", "c=" + token + "&problems=10", cookie, 403},
        {"no session", fields, {}, 403},
        {"seven problems", "c=" + token + "&csrf=" + kCsrf + "&problems=7", cookie, 400},
        {"no count", "c=" + token + "&csrf=" + kCsrf, cookie, 400},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(send("POST", "/class-assign-next", r.form, r.cookie).status, r.status);
    }
    auto store = classes::Store::open(database_);
    const std::int64_t cls = store->classByBoardHash(classes::hashToken(token))->id;
    // Still only the assignment made at the start, so none of the refused forms left anything
    // behind.
    ASSERT_EQ(store->assignments(cls).size(), 1u);

    const Response made = send("POST", "/class-assign-next", fields, cookie);
    ASSERT_EQ(made.status, 303) << made.body;
    // Two and not three: pupils 1 and 3 share a recommendation and so share an assignment, and
    // pupil 2 has the other.
    EXPECT_EQ(made.header("Location"), "class?c=" + token + "&said=next&made=2");
    EXPECT_NE(
        send("GET", "/class", "c=" + token + "&said=next&made=2", cookie).body.find("おすすめを課題にしました（2つ）"),
        std::string::npos);

    // Sent again (a double click): nothing more, and the board says why.
    const Response again = send("POST", "/class-assign-next", fields, cookie);
    ASSERT_EQ(again.status, 303) << again.body;
    // No result has come in between, so the recommendations are the same and already given out.
    // The redirect carries another message and no count.
    EXPECT_EQ(again.header("Location"), "class?c=" + token + "&said=next-given");
    EXPECT_NE(send("GET", "/class", "c=" + token + "&said=next-given", cookie).body.find("もう出ています"),
              std::string::npos);

    // Two assignments, each for the pupils recommended its kind, each pupil
    // the sheet of their number, on the tablet.
    const auto all = store->assignments(cls);
    // The first assignment and the two new ones. A fourth would mean that the second click made
    // something.
    ASSERT_EQ(all.size(), 3u);
    std::map<std::string, classes::Assignment> byKind;
    for (const classes::Assignment& a : all) {
        // Leaves out the assignment the results came from. The two that remain must fall under two
        // kinds, or the map would hold a single entry.
        if (a.id != first)
            byKind[a.kind] = a;
    }
    ASSERT_EQ(byKind.size(), 2u);
    ASSERT_TRUE(byKind.count("36x2"));
    ASSERT_TRUE(byKind.count("ssx"));
    // Indexing a map adds an empty entry for a missing key, so the two count checks above have to
    // come first.
    const classes::Assignment tens = byKind["36x2"];
    const classes::Assignment harder = byKind["ssx"];
    EXPECT_EQ(tens.pupils, (std::vector<int>{1, 3}));
    EXPECT_EQ(harder.pupils, (std::vector<int>{2}));
    for (const classes::Assignment& a : {tens, harder}) {
        SCOPED_TRACE(a.kind);
        EXPECT_EQ(a.problems, 10);
        EXPECT_FALSE(a.sameSheet);
        EXPECT_FALSE(a.paper);
        EXPECT_FALSE(a.closed);
    }
    EXPECT_NE(tens.seed, harder.seed);
    // Pupil 3's sheet of it is sheet 3, not pupil 1's.
    EXPECT_NE(problemOf(classes::pupilToken(token, 1), tens.id, 1),
              problemOf(classes::pupilToken(token, 3), tens.id, 1));

    // Each pupil's page lists theirs and not the other one.
    const std::string link = "&amp;a=";
    const Response home1 = send("GET", "/me", "p=" + classes::pupilToken(token, 1));
    EXPECT_NE(home1.body.find(link + std::to_string(tens.id)), std::string::npos);
    EXPECT_EQ(home1.body.find(link + std::to_string(harder.id)), std::string::npos);
    // The recommended work is added to the earlier assignment, which stays on the list.
    EXPECT_NE(home1.body.find(link + std::to_string(first)), std::string::npos);
    const Response home2 = send("GET", "/me", "p=" + classes::pupilToken(token, 2));
    EXPECT_EQ(home2.body.find(link + std::to_string(tens.id)), std::string::npos);
    EXPECT_NE(home2.body.find(link + std::to_string(harder.id)), std::string::npos);

    // A pupil it is not for can neither open it nor send to it; its pupil can.
    const Response notTheirs =
        send("GET", "/me-work", "p=" + classes::pupilToken(token, 2) + "&a=" + std::to_string(tens.id));
    EXPECT_EQ(notTheirs.status, 404);
    const Response sentAnyway = post(2, tens.id, 1, "1", "1");
    EXPECT_EQ(sentAnyway.status, 404) << sentAnyway.body;
    EXPECT_EQ(sentAnyway.contentType.rfind("application/json", 0), 0u);
    // Pupil 3 answers one of the ten problems, which makes them the one at work in the board's
    // counts below.
    const auto [m3, n3, p3] = problemOf(classes::pupilToken(token, 3), tens.id, 2);
    EXPECT_EQ(post(3, tens.id, 2, std::to_string(p3), std::to_string(p3)).status, 200);
    // One result, pupil 3's. What pupil 2 sent was refused and must not have been stored.
    EXPECT_EQ(store->assignmentResults(cls, tens.id).size(), 1u);

    // On the board: pupil 2 is not in it and not counted as not started.
    const Response json = send("GET", "/class.json", "c=" + token, cookie);
    ASSERT_EQ(json.status, 200);
    // Its part of the JSON: up to the next assignment's id.
    const std::size_t start = json.body.find("{\"id\":" + std::to_string(tens.id) + ",");
    ASSERT_NE(start, std::string::npos) << json.body;
    std::smatch next;
    // Starts one character on, past this assignment's own opening brace, so the search below finds
    // the next assignment and not this one. The match refers into this string, so it needs a name
    // and must stay alive.
    const std::string rest = json.body.substr(start + 1);
    const std::string tensJson =
        std::regex_search(rest, next, std::regex("\\{\"id\":[0-9]+,")) ? rest.substr(0, next.position(0)) : rest;
    EXPECT_NE(tensJson.find("\"for\":[1,3]"), std::string::npos) << json.body.substr(0, 2000);
    // Pupil 1 has not started and pupil 3 is working. Counting pupil 2 would make notStarted 2.
    EXPECT_NE(tensJson.find("\"notStarted\":1,\"working\":1"), std::string::npos) << tensJson;
    // Pupil 2 still has an entry, with a state of its own and no marks, so the board can tell "not
    // for them" from "not begun".
    EXPECT_NE(tensJson.find("{\"number\":2,\"state\":\"not-assigned\",\"marks\":\"\""), std::string::npos) << tensJson;
}

// Uses no fixture: the configuration is left at its defaults and no class handler is set, so the
// routes have to manage without one.
TEST(ClassesOff, TheirPathsAreNotFoundAndThePageDoesNotLinkThem) {
    Config config;
    Environment environment;
    environment.freshSeed = [] { return 1; };
    environment.today = [] { return QDate(2026, 12, 16); };
    const Routes routes(config, environment);
    for (const char* path : {"/classes", "/class", "/me", "/class.json"}) {
        Request r;
        r.path = path;
        EXPECT_EQ(routes.respond(r).status, 404) << path;
    }
    // Leaves the path at its default and gives only a kind and a seed, to look for a link to the
    // classes in the page that comes back.
    Request page;
    page.query = decodeQuery("kind=67x3&seed=3").value();
    EXPECT_EQ(routes.respond(page).body.find("classes?"), std::string::npos);
}

} // namespace
} // namespace web
