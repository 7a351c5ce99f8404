// The service as a function from a request to a response, without sockets:
// every parameter checked, the statuses and headers of each route, caching,
// the download's file name, the page with and without sheets made.
#include "web/assets.h"
#include "web/kind_notes.h"
#include "web/params.h"
#include "web/qr.h"
#include "web/render.h"
#include "web/routes.h"

#include "printing/data_sink.h"
#include "printing/qr_sink.h"
#include "printing/sheet_run.h"

#include "generation/kinds.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace web {
namespace {

// The seed every service built here hands out when a request names none. Some expectations write
// it as text, such as "seed=777" in links and the page's seed output, so changing this number
// means changing those strings too.
constexpr std::uint64_t kFreshSeed = 777;

// Builds a service whose seed, date and metrics are fixed, so a response depends on the request
// and the configuration alone. The config is taken by value and its version overwritten; every
// other field stays as the caller set it. Tests that send one request call this as a temporary,
// while tests that compare responses usually keep one instance.
Routes routes(Config config = {}) {
    config.version = "test";
    Environment environment;
    environment.freshSeed = [] { return kFreshSeed; };
    // This date shows up in the download's file name as 2026-12-15. Were the real day used, the
    // exact Content-Disposition strings below would hold for one day only.
    environment.today = [] { return QDate(2026, 12, 15); };
    environment.metrics = [] { return std::string("rikomin_requests_total 0\n"); };
    return Routes(config, environment);
}

// A reverse proxy on this host, and a service that believes it.
const std::string kProxy = "127.0.0.1";

// Trusts both loopback forms, but that alone changes nothing: get() sets no client address, so a
// test must also put kProxy in request.client before its X-Forwarded-* headers count.
Config behindProxy() {
    Config config;
    config.trustedProxies = {kProxy, "::1"};
    return config;
}

// The base request of nearly every test. It leaves the method at the default of Request, and tests
// of other methods overwrite it. The query is given percent-encoded, as it would stand in a URL,
// and is decoded here.
Request get(const std::string& path, const std::string& query = {}) {
    Request request;
    request.path = path;
    // value() throws on a query that does not decode, so a mistyped test query fails at this point
    // and is not mistaken for a refusal by the service. Malformed queries are tested on
    // decodeQuery itself, in the Params test.
    request.query = decodeQuery(query).value();
    request.headers.emplace_back("host", "school.example:8080");
    return request;
}

// One row of the table below: a request and what must come back. The why text is printed by
// SCOPED_TRACE when a row fails, so it has to tell rows with similar queries apart.
struct Case {
    const char* why;
    const char* method;
    const char* path;
    const char* query;
    int status;
    // Compared with starts_with, so a row may leave out a charset that follows the type, or spell
    // out more of it, as the metrics row does with its version.
    const char* contentType; // prefix
    // Left empty where no name is checked: for successes, for plain text and HTML refusals, and
    // for 404 and 405, which are not about a parameter.
    const char* parameter;   // the parameter a 400 names, for the API
};

// clang-format off
const Case kCases[] = {
    {"a PDF of one sheet", "GET", "/sheets.pdf", "kind=67x3&seed=1", 200, "application/pdf", ""},
    {"the kind by caption, any case", "GET", "/sheets.json", "kind=%2A%2A%2A%C3%97%2A&seed=1", 200, "application/json", ""},
    {"the kind id in capitals", "GET", "/sheets.csv", "kind=67X3&seed=1", 200, "text/csv", ""},
    {"every parameter at once", "GET", "/sheets.pdf", "kind=33x2&problems=40&sheets=3&name=0&answers=1&teacher=after&seed=18446744073709551615&paper=b5", 200, "application/pdf", ""},
    {"a preview", "GET", "/page.png", "kind=67x3&seed=1&sheet=2&teacher=1&width=200", 200, "image/png", ""},
    {"a PDF with QR codes", "GET", "/sheets.pdf", "kind=67x3&sheets=2&teacher=1&seed=1&qr=1", 200, "application/pdf", ""},
    {"a preview with its QR code", "GET", "/page.png", "kind=67x3&seed=1&qr=1&width=200", 200, "image/png", ""},
    {"HEAD is a GET without body", "HEAD", "/sheets.pdf", "kind=67x3&seed=1", 200, "application/pdf", ""},
    {"the kinds", "GET", "/kinds.json", "", 200, "application/json", ""},
    {"the probe", "GET", "/healthz", "", 200, "text/plain", ""},
    {"the metrics", "GET", "/metrics", "", 200, "text/plain; version=0.0.4", ""},
    {"the empty form", "GET", "/", "", 200, "text/html", ""},
    {"the page with sheets", "GET", "/", "kind=67x3&sheets=2", 200, "text/html", ""},
    {"the style sheet", "GET", "/static/style.css", "", 200, "text/css", ""},
    {"the script", "GET", "/static/app.js", "", 200, "text/javascript", ""},
    {"the QR code of a share link", "GET", "/qr.svg", "kind=67x3&seed=5", 200, "image/svg+xml", ""},
    {"the pupils' QR cards to hand out", "GET", "/handout", "kind=67x3&sheets=3&seed=5&qr=1", 200, "text/html", ""},
    {"the handout's style", "GET", "/static/handout.css", "", 200, "text/css", ""},
    {"the pupils' page", "GET", "/practice", "kind=342x3&sheets=3&sheet=3&seed=2", 200, "text/html", ""},
    {"the pupils' page with a fresh seed", "GET", "/practice", "kind=67x3", 200, "text/html", ""},
    {"the pupils' script", "GET", "/static/practice.js", "", 200, "text/javascript", ""},
    {"the check page of a sheet worked on paper", "GET", "/practice", "kind=342x3&sheets=3&sheet=2&seed=2&check=1", 200, "text/html", ""},
    {"check=0 is the practice page", "GET", "/practice", "kind=67x3&check=0", 200, "text/html", ""},
    {"a practice link with QR codes on the paper", "GET", "/practice", "kind=67x3&problems=10&sheets=1&seed=5&sheet=1&qr=1", 200, "text/html", ""},
    {"a check link with QR codes on the paper", "GET", "/practice", "kind=67x3&problems=10&sheets=1&seed=5&sheet=1&qr=1&check=1", 200, "text/html", ""},
    {"a practice link with every setting of the page", "GET", "/practice", "kind=342x3&problems=15&sheets=3&name=0&answers=1&teacher=after&paper=B5&seed=5&qr=1&sheet=3", 200, "text/html", ""},
    {"a check link with a teacher's copy and QR codes", "GET", "/practice", "kind=342x3&sheets=2&teacher=1&qr=1&seed=5&sheet=2&check=1", 200, "text/html", ""},
    {"QR codes without a seed", "GET", "/practice", "kind=67x3&qr=1", 200, "text/html", ""},
    {"the check page's script", "GET", "/static/check.js", "", 200, "text/javascript", ""},
    {"the pupils' pages' shared script", "GET", "/static/pupil.js", "", 200, "text/javascript", ""},
    {"the pupils' offline worker", "GET", "/static/sw.js", "", 200, "text/javascript", ""},
    {"a pencil digit", "GET", "/static/digit-7.png", "", 200, "image/png", ""},
    {"the pupils' page's web app manifest", "GET", "/practice.webmanifest", "kind=67x3&seed=5&sheets=2&sheet=2&check=1", 200, "application/manifest+json", ""},
    {"a manifest of no sheet", "GET", "/practice.webmanifest", "kind=67x3&sheets=2&sheet=3", 400, "application/json", "sheet"},
    {"the home screen's icon", "GET", "/static/icon-192.png", "", 200, "image/png", ""},
    {"the home screen's large icon", "GET", "/static/icon-512.png", "", 200, "image/png", ""},

    {"no kind", "GET", "/sheets.json", "seed=1", 400, "application/json", "kind"},
    {"an unknown kind", "GET", "/sheets.json", "kind=99x9", 400, "application/json", "kind"},
    {"an unknown parameter", "GET", "/sheets.json", "kind=67x3&colour=red", 400, "application/json", "colour"},
    {"a repeated parameter", "GET", "/sheets.json", "kind=67x3&sheets=1&sheets=2", 400, "application/json", "sheets"},
    {"a problem count not offered", "GET", "/sheets.json", "kind=67x3&problems=12", 400, "application/json", "problems"},
    {"no sheets", "GET", "/sheets.json", "kind=67x3&sheets=0", 400, "application/json", "sheets"},
    {"more sheets than allowed", "GET", "/sheets.json", "kind=67x3&sheets=101", 400, "application/json", "sheets"},
    {"a signed sheet count", "GET", "/sheets.json", "kind=67x3&sheets=%2B3", 400, "application/json", "sheets"},
    {"a seed past 64 bits", "GET", "/sheets.json", "kind=67x3&seed=18446744073709551616", 400, "application/json", "seed"},
    {"a negative seed", "GET", "/sheets.json", "kind=67x3&seed=-1", 400, "application/json", "seed"},
    {"a seed with letters", "GET", "/sheets.json", "kind=67x3&seed=12ab", 400, "application/json", "seed"},
    {"name is 1 or 0", "GET", "/sheets.json", "kind=67x3&name=yes", 400, "application/json", "name"},
    {"answers is 1 or 0", "GET", "/sheets.json", "kind=67x3&answers=2", 400, "application/json", "answers"},
    {"qr is 1 or 0", "GET", "/sheets.json", "kind=67x3&qr=yes", 400, "application/json", "qr"},
    {"an unknown copy order", "GET", "/sheets.json", "kind=67x3&teacher=before", 400, "application/json", "teacher"},
    {"a paper not offered", "GET", "/sheets.json", "kind=67x3&paper=A5", 400, "application/json", "paper"},
    {"sheet and width belong to page.png", "GET", "/sheets.json", "kind=67x3&width=300", 400, "application/json", "width"},
    {"a page past the last", "GET", "/page.png", "kind=67x3&sheets=2&sheet=3", 400, "text/plain", ""},
    {"a copy's page is a page", "GET", "/page.png", "kind=67x3&sheets=2&teacher=1&sheet=4&seed=1", 200, "image/png", ""},
    {"page zero", "GET", "/page.png", "kind=67x3&sheet=0", 400, "text/plain", ""},
    {"practice needs a kind", "GET", "/practice", "seed=1", 400, "text/html", ""},
    {"practice past the last sheet", "GET", "/practice", "kind=67x3&sheets=2&sheet=3", 400, "text/html", ""},
    {"a teacher's copy is no sheet to practise", "GET", "/practice", "kind=67x3&teacher=1&sheet=2", 400, "text/html", ""},
    {"width belongs to page.png", "GET", "/practice", "kind=67x3&width=300", 400, "text/html", ""},
    {"check is 1 or 0", "GET", "/practice", "kind=67x3&check=2", 400, "text/html", ""},
    {"check is not a word", "GET", "/practice", "kind=67x3&check=yes", 400, "text/html", ""},
    {"a pupil's link to sheet 0", "GET", "/practice", "kind=67x3&sheet=0", 400, "text/html", ""},
    {"a pupil's link with an unknown kind", "GET", "/practice", "kind=99x9&sheet=1", 400, "text/html", ""},
    {"a pupil's link cut short in its seed", "GET", "/practice", "kind=67x3&seed=12ab&check=1", 400, "text/html", ""},
    {"a pupil's link to a sheet past the server's limit", "GET", "/practice", "kind=67x3&sheets=101&sheet=1", 400, "text/html", ""},
    {"check belongs to the pupils' page", "GET", "/sheets.json", "kind=67x3&check=1", 400, "application/json", "check"},
    {"sheet belongs to practice and page.png", "GET", "/sheets.pdf", "kind=67x3&sheet=1", 400, "text/plain", ""},
    {"too narrow", "GET", "/page.png", "kind=67x3&width=199", 400, "text/plain", ""},
    {"too wide", "GET", "/page.png", "kind=67x3&width=1601", 400, "text/plain", ""},
    {"a share link needs its seed", "GET", "/qr.svg", "kind=67x3", 400, "text/plain", ""},
    {"the QR cards need their seed", "GET", "/handout", "kind=67x3&sheets=3", 400, "text/plain", ""},
    {"the QR cards of too many sheets", "GET", "/handout", "kind=67x3&sheets=101&seed=5", 400, "text/plain", ""},
    {"a bad value on the page", "GET", "/", "kind=67x3&sheets=abc", 400, "text/html", ""},
    {"an unknown path", "GET", "/admin", "", 404, "text/plain", ""},
    {"no file outside the assets", "GET", "/static/../routes.cpp", "", 404, "text/plain", ""},
    {"an unknown API path answers JSON", "GET", "/sheets.xml.json", "", 404, "application/json", ""},
    {"POST where only GET is taken", "POST", "/sheets.pdf", "kind=67x3", 405, "text/plain", ""},
    {"DELETE on the API", "DELETE", "/sheets.json", "", 405, "application/json", ""},
    {"TRACE is taken nowhere", "TRACE", "/", "", 405, "text/plain", ""},
    {"CONNECT is taken nowhere", "CONNECT", "/sheets.json", "", 405, "application/json", ""},
    {"a method of nobody's", "BREW", "/sheets.pdf", "kind=67x3", 405, "text/plain", ""},
    {"POST where only GET is taken, for an asset", "POST", "/static/app.js", "", 405, "text/plain", ""},
    {"printing is off", "POST", "/print", "", 404, "text/plain", ""},
};
// clang-format on

TEST(Routes, EveryRequestGetsItsStatusTypeAndSecurityHeaders) {
    // One service answers all the rows in turn, so a row that passes alone but fails here points
    // to state carried from one request to the next.
    const Routes service = routes();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        Request request = get(c.path, c.query);
        request.method = c.method;
        const Response response = service.respond(request);
        EXPECT_EQ(response.status, c.status) << response.body;
        EXPECT_TRUE(response.contentType.starts_with(c.contentType)) << response.contentType;
        // rfind with position 0 matches at the very start or not at all, so this asserts a prefix:
        // the policy must open with default-src 'self', and the directives after it are left open.
        // It is checked on errors too, since a 404 page needs the policy as much as the form does.
        EXPECT_EQ(response.header("Content-Security-Policy").rfind("default-src 'self'", 0), 0u);
        EXPECT_EQ(response.header("X-Content-Type-Options"), "nosniff");
        // HTTP requires a 405 to list the methods that are taken. Only the presence of the header
        // is checked, as the list differs by path.
        if (c.status == 405) {
            EXPECT_FALSE(response.header("Allow").empty());
        }
        // Refusals on API paths must be JSON with a non-empty "error" text. A body that is no JSON
        // parses to an empty object, so it fails on the missing text and needs no check of its
        // own.
        if (c.status >= 400 && std::string(c.contentType) == "application/json") {
            const QJsonObject error = QJsonDocument::fromJson(QByteArray::fromStdString(response.body)).object();
            EXPECT_FALSE(error.value(QStringLiteral("error")).toString().isEmpty()) << response.body;
            // The first character of an empty string is the terminating zero, so rows without a
            // parameter name skip this check.
            if (*c.parameter) {
                EXPECT_EQ(error.value(QStringLiteral("parameter")).toString().toStdString(), c.parameter);
            }
        }
    }
}

// Tests the limit from both sides: with a limit of 7, seven sheets pass and eight are refused, so
// the limit itself is allowed.
TEST(Routes, TheSheetLimitIsTheServersAndTheMessageStatesIt) {
    Config config;
    config.maxSheets = 7;
    const Routes service = routes(config);
    EXPECT_EQ(service.respond(get("/sheets.json", "kind=67x3&sheets=7")).status, 200);
    const Response over = service.respond(get("/sheets.json", "kind=67x3&sheets=8"));
    EXPECT_EQ(over.status, 400);
    // The request sends 8, so a 7 in the message cannot be an echo of the refused value; it has to
    // come from the configured limit.
    EXPECT_NE(over.body.find("7"), std::string::npos) << over.body;
}

// Covers both halves of the caching rule. A request that names its seed can be repeated with the
// same sheets, so it gets an ETag and a max-age; one without a seed gets new sheets each time and
// must not be stored.
TEST(Routes, ASeedMakesTheResponseCacheableAndNoSeedGetsAFreshOneNamed) {
    const Routes service = routes();
    const Response seeded = service.respond(get("/sheets.pdf", "kind=67x3&seed=9"));
    // Weak: a PDF carries the time it was made, the sheets are the same.
    EXPECT_EQ(seeded.header("ETag").rfind("W/\"", 0), 0u);
    EXPECT_NE(seeded.header("Cache-Control").find("max-age"), std::string::npos);
    // The seed is repeated in a header because a PDF has no other place where a client could
    // easily read which sheets it got.
    EXPECT_EQ(seeded.header("X-Rikomin-Seed"), "9");

    // The same request with its ETag: 304 and no body; another ETag: the bytes.
    Request again = get("/sheets.pdf", "kind=67x3&seed=9");
    // If-None-Match may hold a list. The foreign tag comes first, so a service that compared the
    // whole header value, or just its first entry, would send the body again and fail here.
    again.headers.emplace_back("if-none-match", "\"other\", " + seeded.header("ETag"));
    const Response notModified = service.respond(again);
    EXPECT_EQ(notModified.status, 304);
    EXPECT_TRUE(notModified.body.empty());
    // The 304 must carry the same tag as the 200, so that the client can go on asking with it.
    EXPECT_EQ(notModified.header("ETag"), seeded.header("ETag"));

    // The ETag follows every parameter.
    EXPECT_NE(service.respond(get("/sheets.pdf", "kind=67x3&seed=9&answers=1")).header("ETag"), seeded.header("ETag"));
    // The same parameters on another path are another document: sharing a tag between PDF and JSON
    // would let a 304 confirm the wrong bytes.
    EXPECT_NE(service.respond(get("/sheets.json", "kind=67x3&seed=9")).header("ETag"), seeded.header("ETag"));
    // With QR codes the bytes follow the address they link to as well; without, they do not.
    const auto etagBy = [&service](const char* query, const char* host) {
        Request request = get("/sheets.pdf", query);
        // Replaces the whole header list, because get() has already put in a host and appending
        // would leave the request with two.
        request.headers = {{"host", host}};
        return service.respond(request).header("ETag");
    };
    // Three comparisons separate the causes: with codes the host changes the tag, on one host the
    // codes change it, and without codes the host must not, or equal sheets would be cached once
    // for each name of the server.
    EXPECT_NE(etagBy("kind=67x3&seed=9&qr=1", "a.example"), etagBy("kind=67x3&seed=9&qr=1", "b.example"));
    EXPECT_NE(etagBy("kind=67x3&seed=9&qr=1", "a.example"), etagBy("kind=67x3&seed=9", "a.example"));
    EXPECT_EQ(etagBy("kind=67x3&seed=9", "a.example"), etagBy("kind=67x3&seed=9", "b.example"));

    const Response fresh = service.respond(get("/sheets.pdf", "kind=67x3"));
    EXPECT_EQ(fresh.status, 200);
    EXPECT_EQ(fresh.header("X-Rikomin-Seed"), std::to_string(kFreshSeed));
    // Caching this response would hand the same "new" sheets to a client that asks again for fresh
    // ones.
    EXPECT_EQ(fresh.header("Cache-Control"), "no-store");
    EXPECT_TRUE(fresh.header("ETag").empty());
    // A fresh seed's sheets are the sheets of that seed given.
    EXPECT_EQ(service.respond(get("/sheets.json", "kind=67x3")).body,
              service.respond(get("/sheets.json", "kind=67x3&seed=777")).body);
}

// Checks the whole header once for a plain request, then only the ASCII fallback for requests that
// change one part of the name, and last a caption whose characters cannot stand in a Windows file
// name.
TEST(Routes, ThePdfIsOfferedUnderTheWindowsFileNameInUtf8) {
    const Response pdf = routes().respond(get("/sheets.pdf", "kind=67x3&seed=1"));
    // かけ算_67×3_2026-12-15_10題×1枚_番号1.pdf: the window's name, then the
    // counts and the number; RFC 5987-encoded, with an ASCII fallback.
    EXPECT_EQ(pdf.header("Content-Disposition"),
              "attachment; filename=\"kakezan_67x3_2026-12-15_10x1_1.pdf\"; "
              "filename*=UTF-8''%E3%81%8B%E3%81%91%E7%AE%97_67%C3%973_2026-12-15_10%E9%A1%8C%C3%971%E6%9E%9A_"
              "%E7%95%AA%E5%8F%B71.pdf");
    // Files of the same kind and day differ by what they hold.
    const struct {
        const char* query;
        // The name is built as kind, day, problems x sheets, a teacher mark if asked for, and the
        // seed. So sheets=3 with the default of 10 problems gives 10x3, and seed=42 changes only
        // the last part.
        const char* fallback;
    } names[] = {
        {"kind=67x3&seed=1&problems=20", "kakezan_67x3_2026-12-15_20x1_1.pdf"},
        {"kind=67x3&seed=1&sheets=3", "kakezan_67x3_2026-12-15_10x3_1.pdf"},
        {"kind=67x3&seed=1&teacher=after", "kakezan_67x3_2026-12-15_10x1_teacher_1.pdf"},
        {"kind=67x3&seed=42", "kakezan_67x3_2026-12-15_10x1_42.pdf"},
    };
    for (const auto& n : names) {
        const std::string header = routes().respond(get("/sheets.pdf", n.query)).header("Content-Disposition");
        // The closing quote is part of the text searched for, so the name must end where expected
        // and not merely begin that way.
        EXPECT_NE(header.find(std::string("filename=\"") + n.fallback + "\""), std::string::npos) << header;
    }
    // The caption of this kind is ***×*. A plain asterisk is forbidden in Windows file names, so
    // four full-width ones are expected around the multiplication sign, which is encoded as C3 97.
    const Response mixed = routes().respond(get("/sheets.pdf", "kind=sssx&seed=1"));
    // The caption's '*' becomes the full-width '＊' (EF BC 8A).
    EXPECT_NE(mixed.header("Content-Disposition").find("%EF%BC%8A%EF%BC%8A%EF%BC%8A%C3%97%EF%BC%8A"),
              std::string::npos);
    // A PDF begins with this marker, so an error text sent with status 200 would not pass.
    EXPECT_EQ(pdf.body.rfind("%PDF-", 0), 0u);
    // The response also reports how many sheets it made, here the default of one.
    EXPECT_EQ(pdf.sheets, 1);
}

TEST(Routes, DataIsWhatTheSheetsDataWriterMakesForTheSameSeed) {
    const Response json = routes().respond(get("/sheets.json", "kind=sssx&problems=20&sheets=2&seed=31"));
    const QJsonObject run = QJsonDocument::fromJson(QByteArray::fromStdString(json.body)).object();
    // The seed is a string in the JSON, not a number: seeds use all 64 bits, and a JSON reader
    // that keeps numbers as doubles would round those above 2^53.
    EXPECT_EQ(run.value(QStringLiteral("seed")).toString(), QStringLiteral("31"));
    EXPECT_EQ(run.value(QStringLiteral("sheets")).toInt(), 2);
    // Twenty problems on each of two sheets are listed in one flat array of 40 records, not nested
    // by sheet; each record carries its sheet number, which later tests filter on.
    EXPECT_EQ(run.value(QStringLiteral("problems")).toArray().size(), 40);
    // A teacher's copy adds no records: its problems are its sheet's.
    EXPECT_EQ(routes().respond(get("/sheets.json", "kind=sssx&problems=20&sheets=2&seed=31&teacher=1")).body,
              json.body);
}

// The numbers of every problem a pupils' page lists, "AxB=P;" in page order.
std::string listedProblems(const std::string& body) {
    // The result has the same form as the strings the tests build from the JSON records, so both
    // can be compared as text. An element with 67, 3 and 201 in its three attributes adds
    // "67x3=201;".
    std::string shown;
    const std::string a = "data-multiplicand=\"", m = "data-multiplier=\"", r = "data-product=\"";
    // Finds the next attribute of that name at or after a position and returns its value with the
    // index where the value starts. Passing that index on to the next call keeps the three reads
    // within one element, provided the page writes multiplicand, multiplier and product in that
    // order.
    const auto after = [&body](const std::string& name, std::size_t from) {
        const std::size_t at = body.find(name, from) + name.size();
        return std::pair{body.substr(at, body.find('"', at) - at), at};
    };
    // Each multiplicand attribute starts one problem. Searching on from at + 1 moves past the
    // current match, so the loop ends when no further problem is found.
    for (std::size_t at = body.find(a); at != std::string::npos; at = body.find(a, at + 1)) {
        const auto [multiplicand, x] = after(a, at);
        const auto [multiplier, y] = after(m, x);
        const auto [product, z] = after(r, y);
        shown += multiplicand + "x" + multiplier + "=" + product + ";";
    }
    return shown;
}

// The data export serves as the reference for the pages: both are asked for the same kind, count,
// sheets and seed, and the page must list exactly the records of its sheet, in the same order.
TEST(Routes, ThePracticeAndCheckPagesShowTheSheetsDataOfTheirSheetInOrder) {
    const Routes service = routes();
    const Response json = service.respond(get("/sheets.json", "kind=sssx&problems=15&sheets=3&seed=9"));
    std::string expected;
    std::vector<int> products;
    for (const QJsonValue& value : QJsonDocument::fromJson(QByteArray::fromStdString(json.body))
                                       .object()
                                       .value(QStringLiteral("problems"))
                                       .toArray()) {
        const QJsonObject p = value.toObject();
        // Sheet numbers count from 1. The middle sheet of three is used, so a page that ignored
        // the parameter and showed the first sheet, or that showed the last, would not match.
        if (p.value(QStringLiteral("sheet")).toInt() != 2)
            continue;
        // The products are kept apart from the text as well, because the check page is later
        // searched for each answer in turn.
        products.push_back(p.value(QStringLiteral("product")).toInt());
        expected += std::to_string(p.value(QStringLiteral("multiplicand")).toInt()) + "x" +
                    std::to_string(p.value(QStringLiteral("multiplier")).toInt()) + "=" +
                    std::to_string(products.back()) + ";";
    }
    // Stops the test if the filter found too few records; otherwise two empty lists could compare
    // as equal further down.
    ASSERT_EQ(products.size(), 15u);
    // An absent check and check=0 must give the practice page, and check=1 the check page. All
    // three must list the same problems.
    for (const char* check : {"", "&check=0", "&check=1"}) {
        SCOPED_TRACE(check);
        const Response page =
            service.respond(get("/practice", std::string("kind=sssx&problems=15&sheets=3&seed=9&sheet=2") + check));
        ASSERT_EQ(page.status, 200) << page.body;
        EXPECT_EQ(listedProblems(page.body), expected);
        EXPECT_EQ(page.body.find("<script>"), std::string::npos); // no inline script
        EXPECT_EQ(page.body.find("style=\""), std::string::npos); // no inline style
        // Decides which page is expected. The comparisons below use it in both directions, so each
        // page must have its own script and must not have the other's.
        const bool marking = std::string(check) == "&check=1";
        // The check page says what it is; without script each answer is
        // there behind its own <details>, and a link leads to the practice
        // page of the same sheet.
        EXPECT_EQ(page.body.find("<title>こたえあわせ 2まいめ") != std::string::npos, marking);
        EXPECT_EQ(page.body.find("static/check.js") != std::string::npos, marking);
        EXPECT_EQ(page.body.find("static/practice.js") != std::string::npos, !marking);
        if (marking) {
            // Each answer behind its own <details>, in page order.
            std::size_t at = 0;
            // The position only moves forward: each search starts where the last answer was found,
            // so the right products in the wrong order fail.
            for (const int product : products) {
                at = page.body.find("<details", at);
                ASSERT_NE(at, std::string::npos);
                at = page.body.find("</summary>", at);
                // The position stands at the closing summary tag, so the slice up to the end of
                // the details element includes that tag. A product of 804 must read
                // "</summary>804", with nothing else around the number.
                EXPECT_EQ(page.body.substr(at, page.body.find("</details>", at) - at),
                          "</summary>" + std::to_string(product));
            }
            // After the last product no further details element may follow, which rules out
            // answers beyond the sheet's fifteen.
            EXPECT_EQ(page.body.find("<details", at), std::string::npos);
            // The link back names every setting in full, defaults such as name=1 and paper=A4
            // included, and leaves check out, since check=1 would lead to this page again. Its
            // ampersands are written as entities because it stands in an HTML attribute.
            EXPECT_NE(
                page.body.find("href=\"practice?kind=sssx&amp;problems=15&amp;sheets=3&amp;name=1&amp;answers=0&amp;"
                               "teacher=0&amp;paper=A4&amp;seed=9&amp;sheet=2\""),
                std::string::npos);
        }
    }
}

TEST(Routes, ThePupilsPagesNameTheKindInPupilsWords) {
    const Routes service = routes();
    // Runs through the table of notes itself, so a kind added there is tested without a change
    // here.
    for (const KindNote& note : kKindNotes) {
        const generation::Kind& kind = generation::kind(note.id);
        for (const char* check : {"0", "1"}) {
            SCOPED_TRACE(std::string(kind.id) + " check=" + check);
            const Response page =
                service.respond(get("/practice", "kind=" + std::string(kind.id) + "&seed=1&check=" + check));
            ASSERT_EQ(page.status, 200);
            EXPECT_NE(page.body.find(" <span class=\"kind\">" + std::string(note.pupilName) + "</span></h1>"),
                      std::string::npos);
            EXPECT_NE(page.body.find("<title>"), std::string::npos);
            // Cuts out the title alone. The heading holds the same name, so a search of the whole
            // body would pass even with the name missing from the title.
            const std::string title =
                page.body.substr(page.body.find("<title>"), page.body.find("</title>") - page.body.find("<title>"));
            EXPECT_NE(title.find(note.pupilName), std::string::npos) << title;
        }
    }
}

TEST(Routes, CheckIsNamedWhenRefusedAndKeepsItsOwnETag) {
    const Routes service = routes();
    const Response refused = service.respond(get("/practice", "kind=67x3&check=2"));
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.find("check"), std::string::npos) << refused.body;
    // A fixed seed is needed here, because a practice page with a fresh seed is not one to compare
    // tags on. The text passed in is appended to the query, so it must be empty or start with an
    // ampersand.
    const auto etag = [&service](const std::string& query) {
        return service.respond(get("/practice", "kind=67x3&seed=3&sheets=2&sheet=2" + query)).header("ETag");
    };
    EXPECT_FALSE(etag("").empty());
    // Spelling out the default must not change the tag: the two addresses give the same page.
    EXPECT_EQ(etag(""), etag("&check=0"));
    // The practice page and the check page of one sheet differ, so a shared tag would let a
    // browser keep showing one in place of the other.
    EXPECT_NE(etag(""), etag("&check=1"));
    // The sheet number must count on the check page too: naming sheet 2 gives another tag than
    // naming no sheet.
    EXPECT_NE(etag("&check=1"), service.respond(get("/practice", "kind=67x3&seed=3&sheets=2&check=1")).header("ETag"));
}

TEST(Routes, APreviewIsThePaperAtTheWidthAskedForAndDiffersPerPage) {
    const Routes service = routes();
    // Decodes the body as a PNG. An error response is no PNG and gives a null image, which the
    // assertion on the first image reports.
    const auto image = [&service](const std::string& query) {
        const Response r = service.respond(get("/page.png", query));
        return QImage::fromData(QByteArray::fromStdString(r.body), "PNG");
    };
    const QImage first = image("kind=67x3&sheets=2&seed=4&sheet=1&width=400");
    const QImage second = image("kind=67x3&sheets=2&seed=4&sheet=2&width=400");
    const QImage b5 = image("kind=67x3&sheets=2&seed=4&sheet=1&width=400&paper=B5");
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.width(), 400);
    // 400 x 297 / 210 is 565.7, so the height is rounded to the nearest pixel; cutting off the
    // fraction would give 565.
    EXPECT_EQ(first.height(), 566); // A4: 400 x 297/210
    // 400 x 257 / 182 is 564.8, rounded up to 565. The one pixel between this and A4 is the real
    // difference of the two shapes at this width, so both numbers have to be exact.
    EXPECT_EQ(b5.height(), 565);    // JIS B5, 182 x 257: 400 x 257/182
    // Both previews share seed, size and paper, so only the page number can make them differ.
    EXPECT_NE(first, second);
    // Drawn in pencil: the page is mostly white, but has ink.
    int dark = 0;
    // Counts the pixels darker than middle grey; the comparison adds 1 or 0 for each.
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            dark += qGray(first.pixel(x, y)) < 128;
    // The lower bound rules out a blank page and the upper one a page that is mostly black. The
    // image has 400 x 566 = 226400 pixels, so at most 56599 may be dark.
    EXPECT_GT(dark, 500);
    EXPECT_LT(dark, first.width() * first.height() / 4);
}

// Goes through the sources of the address in turn: the Host header alone, then the proxy's
// headers, then headers with unusable values, and last a configured address.
TEST(Routes, TheShareLinkFollowsTheProxyOrTheConfiguredAddress) {
    const Routes direct = routes(behindProxy());
    // One request is reused and gains headers step by step, so the order of these lines matters:
    // the first expectation must come before any forwarded header is added.
    Request request = get("/", "kind=67x3");
    request.client = kProxy;
    EXPECT_EQ(direct.baseUrl(request), "http://school.example:8080/");
    request.headers.emplace_back("x-forwarded-proto", "https");
    request.headers.emplace_back("x-forwarded-host", "print.school.example");
    // The prefix is given with a closing slash and the base must still end in just one; a later
    // test sends the prefix without it and expects the same base.
    request.headers.emplace_back("x-forwarded-prefix", "/rikomin/");
    EXPECT_EQ(direct.baseUrl(request), "https://print.school.example/rikomin/");
    // Headers that would break out of the link are not used.
    Request hostile = get("/");
    // The client is the trusted proxy on purpose: these headers must be turned down for what they
    // contain, not because of who sent them.
    hostile.client = kProxy;
    // The host would end the attribute and open a tag, so localhost takes its place. The prefix
    // starts with two slashes, which a browser would read as another host, so it is dropped.
    hostile.headers = {{"host", "a\"><script>"}, {"x-forwarded-prefix", "//evil.example/"}};
    EXPECT_EQ(direct.baseUrl(hostile), "http://localhost/");

    Config config;
    config.publicUrl = "https://board.example/rikomin";
    // The request still carries its Host and all the forwarded headers from above; the configured
    // address must win over them. It is given without a closing slash and gets one.
    EXPECT_EQ(routes(config).baseUrl(request), "https://board.example/rikomin/");
}

// Follows the page through its states: the bare form, sheets made with a drawn seed, the QR option
// ticked, and a refused request.
TEST(Routes, ThePageWorksWithoutScriptAndFixesTheSeedOnceSheetsAreMade) {
    const Routes service = routes();
    const Response empty = service.respond(get("/"));
    EXPECT_NE(empty.body.find("<html lang=\"ja\">"), std::string::npos);
    // Without a query no sheets are made, so the result section must be absent and not merely
    // empty.
    EXPECT_EQ(empty.body.find("id=\"result\""), std::string::npos);
    // The security policy starts from default-src 'self', under which a browser would refuse
    // inline script and inline style, so markup that relied on them would fail in use.
    EXPECT_EQ(empty.body.find("<script>"), std::string::npos); // no inline script
    EXPECT_EQ(empty.body.find("style=\""), std::string::npos); // no inline style
    for (const char* caption : {"33×2", "366×2  666×2", "***×*", "**×*"})
        EXPECT_NE(empty.body.find(caption), std::string::npos) << caption;

    const Response made = service.respond(get("/", "kind=67x3&sheets=2&teacher=1"));
    EXPECT_NE(made.body.find("id=\"result\""), std::string::npos);
    // The request gave no seed, so the page must show the one that was drawn and use it in its
    // links. Otherwise the preview and the download would be different sheets.
    EXPECT_NE(made.body.find("<output id=\"seed-shown\">777</output>"), std::string::npos);
    // Every link of the page names the seed, relative to the page, so it
    // works under any prefix; the share link is absolute.
    EXPECT_NE(made.body.find("href=\"sheets.pdf?kind=67x3&amp;problems=10&amp;sheets=2&amp;name=1&amp;answers=0&amp;"
                             "teacher=1&amp;paper=A4&amp;seed=777\""),
              std::string::npos);
    EXPECT_NE(made.body.find("http://school.example:8080/?kind=67x3&amp;"), std::string::npos);
    EXPECT_NE(made.body.find("page.png?kind=67x3"), std::string::npos);
    EXPECT_NE(made.body.find("qr.svg?kind=67x3"), std::string::npos);
    // The address of this page has no seed, so a stored copy would show old sheets where new ones
    // were asked for.
    EXPECT_EQ(made.header("Cache-Control"), "no-store");
    // The QR code on the paper is asked for: off unless sent, then kept in
    // every link of the sheets.
    EXPECT_NE(made.body.find("<input type=\"checkbox\" id=\"qr\" name=\"qr\" value=\"1\" aria-describedby"),
              std::string::npos);
    // Ticking the box has two effects to check: the form shows it ticked again, and qr=1 is added
    // at the end of the download link.
    const Response withCode = service.respond(get("/", "kind=67x3&qr=1"));
    EXPECT_NE(withCode.body.find("name=\"qr\" value=\"1\" checked"), std::string::npos);
    EXPECT_NE(
        withCode.body.find("href=\"sheets.pdf?kind=67x3&amp;problems=10&amp;sheets=1&amp;name=1&amp;answers=0&amp;"
                           "teacher=0&amp;paper=A4&amp;seed=777&amp;qr=1\""),
        std::string::npos);

    // The request mixes a valid value, 30 problems, with a refused one, 500 sheets, so the test
    // can tell that the valid one survives the refusal.
    const Response wrong = service.respond(get("/", "kind=67x3&problems=30&sheets=500"));
    EXPECT_EQ(wrong.status, 400);
    // The form keeps what was sent: the kind, the count, and the refused
    // value in its box to be mended.
    EXPECT_NE(wrong.body.find("value=\"67x3\" required checked"), std::string::npos);
    EXPECT_NE(wrong.body.find("value=\"30\" selected"), std::string::npos);
    EXPECT_NE(wrong.body.find("value=\"500\""), std::string::npos);
    // The error has an id of its own and the field is marked invalid, so that a screen reader can
    // announce the refusal at the field concerned.
    EXPECT_NE(wrong.body.find("id=\"sheets-error\""), std::string::npos);
    EXPECT_NE(wrong.body.find("aria-invalid=\"true\""), std::string::npos);
}

// Takes the links from the page as a browser would, then follows each one and compares the
// problems with the data export. The prefix is set so that the absolute links are tested behind a
// proxy as well.
TEST(Routes, ThePageLinksEachSheetToThePupilsPageOfThatSheet) {
    const Routes service = routes(behindProxy());
    Request request = get("/", "kind=36x2&sheets=3&problems=15");
    request.client = kProxy;
    request.headers.emplace_back("x-forwarded-prefix", "/rikomin/");
    const Response made = service.respond(request);
    ASSERT_EQ(made.status, 200);
    const std::string base = "http://school.example:8080/rikomin/practice?";
    std::vector<std::string> links;
    // Matching the opening of the link together with the full base makes a link with a wrong host,
    // port or prefix drop out, which the count of three then reports.
    const std::string open = "<a href=\"" + base;
    for (std::size_t at = made.body.find(open); at != std::string::npos; at = made.body.find(open, at + 1)) {
        const std::size_t start = at + open.size();
        const std::size_t end = made.body.find('"', start);
        std::string query = made.body.substr(start, end - start);
        // Turns the HTML entities back into plain ampersands, as a browser does before it follows
        // a link. Each pass removes one, so the loop ends when none is left.
        for (std::size_t amp; (amp = query.find("&amp;")) != std::string::npos;)
            query.replace(amp, 5, "&");
        links.push_back(query);
        const std::size_t close = made.body.find("</a>", end);
        // The slice runs from the attribute's closing quote to the end of the link, so it starts
        // with the quote and the bracket. The link has just been stored, so the size of the list
        // is its number counted from 1.
        EXPECT_EQ(made.body.substr(end, close - end),
                  "\">タブレットでれんしゅう（" + std::to_string(links.size()) + "枚目）");
    }
    ASSERT_EQ(links.size(), 3u);
    // Each link gives the problems of its own sheet of the sheets shown.
    const Response json = service.respond(get("/sheets.json", "kind=36x2&sheets=3&problems=15&seed=777"));
    for (std::size_t k = 0; k < links.size(); ++k) {
        SCOPED_TRACE(links[k]);
        // The seed and the sheet must be the last two parameters; the sheet counts from 1 while
        // the index counts from 0.
        EXPECT_TRUE(links[k].ends_with("&seed=777&sheet=" + std::to_string(k + 1)));
        const Response practice = service.respond(get("/practice", links[k]));
        ASSERT_EQ(practice.status, 200);
        std::string expected;
        for (const QJsonValue& value : QJsonDocument::fromJson(QByteArray::fromStdString(json.body))
                                           .object()
                                           .value(QStringLiteral("problems"))
                                           .toArray()) {
            const QJsonObject p = value.toObject();
            if (p.value(QStringLiteral("sheet")).toInt() == static_cast<int>(k + 1))
                expected += std::to_string(p.value(QStringLiteral("multiplicand")).toInt()) + "x" +
                            std::to_string(p.value(QStringLiteral("multiplier")).toInt()) + "=" +
                            std::to_string(p.value(QStringLiteral("product")).toInt()) + ";";
        }
        // If no record matched, an empty expectation would equal the empty list of a page without
        // problems, and the comparison below would prove nothing.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(listedProblems(practice.body), expected);
    }
}

// The practice links the page gives with every option ticked, and the links
// of the QR codes on the paper: each opens its sheet, the same page as
// without the options that only change the paper.
TEST(Routes, EveryLinkThePageAndThePaperGiveOpensThePupilsPages) {
    const Routes service = routes();
    // Every option is given a value other than its default, so each one is carried into the links,
    // including those that change only the printed paper.
    const Response made =
        service.respond(get("/", "kind=342x3&problems=15&sheets=2&name=0&answers=1&teacher=after&paper=B5&qr=1"));
    ASSERT_EQ(made.status, 200);
    const std::string open = "<a href=\"http://school.example:8080/practice?";
    std::vector<std::string> links;
    for (std::size_t at = made.body.find(open); at != std::string::npos; at = made.body.find(open, at + 1)) {
        std::string query =
            made.body.substr(at + open.size(), made.body.find('"', at + open.size()) - at - open.size());
        for (std::size_t amp; (amp = query.find("&amp;")) != std::string::npos;)
            query.replace(amp, 5, "&");
        links.push_back(query);
    }
    // Two links for two sheets, although teacher=after adds copies: a copy is no sheet to practise
    // and gets no link.
    ASSERT_EQ(links.size(), 2u);
    for (std::size_t k = 0; k < links.size(); ++k) {
        EXPECT_NE(links[k].find("&qr=1"), std::string::npos) << links[k];
        const std::string sheet = "&sheet=" + std::to_string(k + 1);
        // The reference link holds only what decides the problems: kind, count, sheets, seed and
        // sheet.
        const std::string plain = "kind=342x3&problems=15&sheets=2&seed=777" + sheet;
        // The link of the QR code printed on that sheet.
        const QString code = printing::checkPageLink(QStringLiteral("http://school.example:8080"), "342x3", 15, 2,
                                                     kFreshSeed, static_cast<int>(k + 1));
        // Keeps only the part after the question mark, because get() takes path and query apart.
        const std::string fromCode = code.mid(code.indexOf(QLatin1Char('?')) + 1).toStdString();
        // Three ways to a sheet: the page's link, the same link turned into a check link, and the
        // link from the printed code, which gets nothing appended because it opens the check page
        // by itself.
        for (const auto& [link, check] :
             {std::pair{links[k], ""}, std::pair{links[k], "&check=1"}, std::pair{fromCode, ""}}) {
            SCOPED_TRACE(link + check);
            const Response page = service.respond(get("/practice", link + check));
            ASSERT_EQ(page.status, 200) << page.body;
            // The printed code has no check text in this loop, so it is recognised by the link
            // itself; both it and a link with check=1 must show the check page.
            const bool marking = link == fromCode || std::string(check) == "&check=1";
            const Response expected = service.respond(get("/practice", plain + (marking ? "&check=1" : "")));
            ASSERT_EQ(expected.status, 200);
            EXPECT_EQ(listedProblems(page.body), listedProblems(expected.body));
            EXPECT_EQ(page.body.find("static/check.js") != std::string::npos, marking);
        }
    }
    // qr=1 changes nothing on the pupils' pages: the very same bytes.
    for (const char* check : {"", "&check=1"}) {
        // This time whole bodies are compared, so the query fixes the seed: with a drawn seed the
        // comparison would depend on the stub.
        const std::string query = std::string("kind=67x3&problems=10&sheets=1&seed=5&sheet=1") + check;
        EXPECT_EQ(service.respond(get("/practice", query + "&qr=1")).body,
                  service.respond(get("/practice", query)).body);
    }
}

// A pupils' link that does not work opens a page like theirs, in their
// words, with its status, the refusal for the teacher, and a way to start
// again that works.
TEST(Routes, APupilsRefusedLinkIsAPageInTheirWordsWithAWayBack) {
    const Routes service = routes();
    // Each row holds a broken link, the sentence the pupil should read, and the query of the link
    // that leads on.
    struct Refusal {
        const char* query;
        const char* reason;
        const char* back; // the link's query
    };
    // The way back keeps as much as was understood. Sheet 31 of 30 leads to sheet 1 of the same
    // run with its seed; an unknown or missing kind leads to a fixed kind without the seed, as
    // there is no run to return to.
    const Refusal refusals[] = {
        {"kind=67x3&problems=10&sheets=30&seed=5&sheet=31", "この ばんごうの シートは ないよ。",
         "kind=67x3&problems=10&sheets=30&name=1&answers=0&teacher=0&paper=A4&seed=5&sheet=1"},
        {"kind=342x3&sheets=2&seed=4&sheet=2&check=9", "リンクの どこかが ちがうみたい。",
         "kind=342x3&problems=10&sheets=2&name=1&answers=0&teacher=0&paper=A4&seed=4&sheet=1"},
        {"kind=99x9&seed=4&sheet=2", "どの れんしゅうか、リンクから わからないよ。", "kind=33x2&sheet=1"},
        {"seed=4", "どの れんしゅうか、リンクから わからないよ。", "kind=33x2&sheet=1"},
        // The sheet count is refused too: back to the kind alone.
        {"kind=36x2&sheets=abc&sheet=2&qr=1", "リンクの どこかが ちがうみたい。",
         "kind=36x2&problems=10&sheets=1&name=1&answers=0&teacher=0&paper=A4&sheet=1"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.query);
        const Response page = service.respond(get("/practice", r.query));
        EXPECT_EQ(page.status, 400);
        EXPECT_TRUE(page.contentType.starts_with("text/html")) << page.contentType;
        // A refusal must not be kept: the same address may work later, for instance after the
        // server's limit is raised.
        EXPECT_EQ(page.header("Cache-Control"), "no-store");
        EXPECT_NE(page.body.find("<html lang=\"ja\">"), std::string::npos);
        EXPECT_NE(page.body.find("static/practice.css"), std::string::npos);
        EXPECT_NE(page.body.find("<h1>この シートは ひらけません。</h1>"), std::string::npos) << page.body;
        EXPECT_NE(page.body.find(r.reason), std::string::npos) << page.body;
        EXPECT_NE(page.body.find("id=\"for-teacher\""), std::string::npos);
        std::string back = r.back;
        // Escapes the expected link as it stands in the HTML. Stepping on by five jumps over the
        // entity just written; without that the loop would find its ampersand again and never end.
        for (std::size_t amp = 0; (amp = back.find('&', amp)) != std::string::npos; amp += 5)
            back.replace(amp, 1, "&amp;");
        EXPECT_NE(page.body.find("<a id=\"start-again\" class=\"action\" href=\"practice?" + back + "\">"),
                  std::string::npos)
            << page.body;
        // The way back is followed too, since a link that is refused in its turn would leave the
        // pupil where they were.
        EXPECT_EQ(service.respond(get("/practice", r.back)).status, 200) << r.back;
    }
}

// The summary as a screen reader reads it (its text, tags dropped): the
// kind's caption, then a separator, then the count; 「67×3」 and 「20題」
// run together would be heard as 「67×320題」.
TEST(Routes, TheSummaryKeepsTheCaptionApartFromTheCount) {
    const Routes service = routes();
    const struct {
        const char* query;
        // The page count includes the copies: 3 sheets give 3 pages, while 1 sheet with a
        // teacher's copy gives 2. The copy is also mentioned in the text, so the two numbers do
        // not seem to contradict each other.
        const char* text;
    } cases[] = {
        {"kind=67x3&problems=20&sheets=3", "67×3、20題 × 3枚、A4、全部で3ページ"},
        {"kind=33x2&problems=10", "33×2、10題 × 1枚、A4、全部で1ページ"},
        {"kind=sssx&problems=30&teacher=1&paper=B5", "***×*、30題 × 1枚（先生用の控えつき）、B5（JIS）、全部で2ページ"},
    };
    for (const auto& c : cases) {
        const Response page = service.respond(get("/", c.query));
        ASSERT_EQ(page.status, 200) << c.query;
        // The exact opening tag is searched for, and the test stops if it is absent, because the
        // loop below needs a valid start.
        const std::size_t start = page.body.find("<p class=\"summary\" id=\"result-summary\">");
        ASSERT_NE(start, std::string::npos) << c.query;
        std::string text;
        bool inTag = false;
        // Starts just after the opening tag and runs to the closing paragraph tag, so the
        // paragraph must be closed in the page.
        for (std::size_t at = page.body.find('>', start) + 1; page.body.compare(at, 4, "</p>") != 0; ++at) {
            // An angle bracket switches the state and is itself left out; other characters are
            // kept only outside a tag. So "<b>67×3</b>、" reads as "67×3、".
            if (page.body[at] == '<' || page.body[at] == '>')
                inTag = page.body[at] == '<';
            else if (!inTag)
                text += page.body[at];
        }
        EXPECT_EQ(text, c.text) << c.query;
    }
}

// Reached at this computer's own address, the page says that its share
// link and QR codes open on no tablet; reached at the school's, it does not.
TEST(Routes, ThePageSaysWhenItsLinksOpenOnThisComputerOnly) {
    const Routes service = routes();
    const struct {
        const char* host;
        bool local;
    } cases[] = {
        {"127.0.0.1:8080", true},     {"localhost:8080", true},      {"LOCALHOST", true},
        {"[::1]:8080", true},         {"127.1.2.3", true},           {"school.example:8080", false},
        {"192.168.1.10:8080", false}, {"[2001:db8::1]:8080", false}, {"localhost.school.example", false},
    };
    for (const auto& c : cases) {
        Request request = get("/", "kind=67x3&seed=5");
        // Removes the host that get() put in, so that the row's host is the only one in the
        // request.
        request.headers.clear();
        request.headers.emplace_back("host", c.host);
        const Response page = service.respond(request);
        ASSERT_EQ(page.status, 200) << c.host;
        EXPECT_EQ(page.body.find("id=\"local-address\"") != std::string::npos, c.local) << c.host;
    }
}

// The previews: a choice of widths for the browser with the width they are
// shown at, their size known before they load, the first fetched first.
TEST(Routes, ThePreviewsOfferWidthsAndTheFirstComesFirst) {
    const Response page = routes().respond(get("/", "kind=67x3&sheets=3&seed=5"));
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<meta name=\"description\" content=\""), std::string::npos);
    std::vector<std::string> images;
    // Cuts out each image tag with its attributes. The search for the closing bracket starts five
    // characters on, because the list item's own tag closes at the fourth.
    for (std::size_t at = page.body.find("<li><img "); at != std::string::npos;
         at = page.body.find("<li><img ", at + 1))
        images.push_back(page.body.substr(at, page.body.find('>', at + 5) - at));
    ASSERT_EQ(images.size(), 3u);
    for (std::size_t k = 0; k < images.size(); ++k) {
        // Together with the widths this makes the end of a srcset entry: the address ends in
        // width=300, then come a space and 300w. An address whose width disagreed with its
        // descriptor would not match.
        const std::string sheet = "&amp;sheet=" + std::to_string(k + 1) + "&amp;width=";
        for (const char* width : {"300 300w", "600 600w", "900 900w"})
            EXPECT_NE(images[k].find(sheet + width), std::string::npos) << images[k];
        EXPECT_NE(images[k].find(" sizes=\""), std::string::npos) << images[k];
        // Width and height as attributes let the browser reserve the space before the image
        // arrives, so the page does not jump.
        EXPECT_NE(images[k].find(" width=\"600\" height=\""), std::string::npos) << images[k];
        // Only the first image may ask for priority; if all did, none would come first.
        EXPECT_EQ(images[k].find("fetchpriority=\"high\"") != std::string::npos, k == 0) << images[k];
    }
}

TEST(Params, QueriesDecodeStrictlyAndRoundTrip) {
    // Shows the lenient side of the decoder: a plus is a space, an empty piece between two
    // ampersands is skipped, and a name without an equals sign has an empty value. The order of
    // the parameters is kept.
    EXPECT_EQ(decodeQuery("a=1&b=%E3%81%8B+x&&c").value(), (Parameters{{"a", "1"}, {"b", "か x"}, {"c", ""}}));
    // In turn: a percent sign alone, with one digit, with letters that are no hex digits, a byte
    // that never occurs in UTF-8, a UTF-8 sequence cut short, and a zero byte. Each must fail the
    // whole query and not just drop the parameter.
    for (const char* bad : {"a=%", "a=%4", "a=%zz", "a=%FF", "a=%C3", "a=%00"})
        EXPECT_FALSE(decodeQuery(bad).has_value()) << bad;
    // Spaces are written as %20 and not as a plus, which only means a space in queries. The
    // multiplication sign takes two bytes in UTF-8, hence two escapes.
    EXPECT_EQ(encodeComponent("67×3 *"), "67%C3%973%20%2A");

    // What query() writes parses back to the same parameters.
    const auto parsed = parseSheetParams(decodeQuery("kind=6sx&problems=25&sheets=4&name=0&answers=1&teacher=after&"
                                                     "paper=letter&seed=12")
                                             .value(),
                                         100);
    // std::get throws if the query was refused, so an unexpected refusal fails the test here.
    const SheetParams& p = std::get<Parsed>(parsed).params;
    const auto again = parseSheetParams(decodeQuery(p.query()).value(), 100);
    EXPECT_EQ(std::get<Parsed>(again).params.query(), p.query());
    // The written form is canonical: all parameters in a fixed order, and the paper as "Letter"
    // although "letter" was sent. One form for each set of parameters is what makes links and
    // queries comparable as text.
    EXPECT_EQ(p.query(), "kind=6sx&problems=25&sheets=4&name=0&answers=1&teacher=after&paper=Letter&seed=12");
}
// The QR cards to hand out carry, card by card, the code of the very link
// the page gives for that sheet, numbered as the sheets are.
TEST(Routes, TheHandoutGivesEachSheetsPracticeLinkAsItsCode) {
    const Routes service = routes();
    const Response made = service.respond(get("/", "kind=67x3&sheets=3&seed=5&qr=1"));
    ASSERT_EQ(made.status, 200);
    const std::string open = "<a href=\"http://school.example:8080/practice?";
    std::vector<std::string> links;
    for (std::size_t at = made.body.find(open); at != std::string::npos; at = made.body.find(open, at + 1)) {
        // The opening of the tag up to the quote is nine characters long, so the slice starts at
        // the scheme. The full address is needed here, because it is what the code encodes.
        std::string link = made.body.substr(at + 9, made.body.find('"', at + 9) - at - 9);
        for (std::size_t amp; (amp = link.find("&amp;")) != std::string::npos;)
            link.replace(amp, 5, "&");
        links.push_back(link);
    }
    ASSERT_EQ(links.size(), 3u);
    // The page's own link to the handout is used, so this also checks that the link passes on the
    // seed, without which the handout is refused.
    const std::string handoutAt = "<a id=\"handout\" href=\"handout?";
    const std::size_t at = made.body.find(handoutAt);
    ASSERT_NE(at, std::string::npos);
    std::string query =
        made.body.substr(at + handoutAt.size(), made.body.find('"', at + handoutAt.size()) - at - handoutAt.size());
    for (std::size_t amp; (amp = query.find("&amp;")) != std::string::npos;)
        query.replace(amp, 5, "&");
    const Response handout = service.respond(get("/handout", query));
    ASSERT_EQ(handout.status, 200) << handout.body;
    std::size_t from = 0;
    for (std::size_t k = 0; k < links.size(); ++k) {
        SCOPED_TRACE(links[k]);
        const std::string number = "<p class=\"sheet-number\">" + std::to_string(k + 1) + "まいめ</p>";
        // The search goes on from the previous card, so the numbers must appear in rising order.
        from = handout.body.find(number, from);
        ASSERT_NE(from, std::string::npos);
        const std::string svg = qrSvg(links[k], "-");
        // Only the drawn path onwards is compared, which leaves out the head of the SVG, where the
        // title text or the size could differ from the handout's.
        const std::string modules = svg.substr(svg.find("<path d="));
        const std::size_t code = handout.body.find(modules, from);
        EXPECT_NE(code, std::string::npos);
        // The code must stand before the end of the list item that holds this number; a code found
        // later would belong to another card.
        EXPECT_LT(code, handout.body.find("</li>", from));
    }
    EXPECT_EQ(handout.body.find("sheet=4"), std::string::npos);
}

// X-Forwarded-* name the client and the page's address only when the peer
// is a proxy the service was told to trust; any client can send them.
TEST(Routes, ForwardedHeadersCountOnlyFromATrustedProxy) {
    // The address list has two entries because a proxy appends the address it saw: the right one
    // comes from the nearest proxy, the left one is what an earlier hop, or the client itself,
    // claimed.
    const std::vector<std::pair<std::string, std::string>> forwarded = {
        {"x-forwarded-for", "203.0.113.9, 198.51.100.1"},
        {"x-forwarded-proto", "https"},
        {"x-forwarded-host", "print.school.example"},
        {"x-forwarded-prefix", "/rikomin"},
    };
    const std::string direct = "http://school.example:8080/";
    const std::string proxied = "https://print.school.example/rikomin/";
    const struct {
        const char* why;
        std::vector<std::string> trusted;
        std::string peer;
        bool tls;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string base, client;
    } cases[] = {
        {"a client's own headers", {}, "192.0.2.7", false, forwarded, direct, "192.0.2.7"},
        {"loopback is no proxy unless named", {}, "127.0.0.1", false, forwarded, direct, "127.0.0.1"},
        {"a client that is not the proxy named", {"127.0.0.1"}, "192.0.2.7", false, forwarded, direct, "192.0.2.7"},
        {"the proxy named", {"127.0.0.1"}, "127.0.0.1", false, forwarded, proxied, "198.51.100.1"},
        {"the proxy over IPv6", {"::1"}, "::1", false, forwarded, proxied, "198.51.100.1"},
        {"an IPv4-mapped peer", {"127.0.0.1"}, "::ffff:127.0.0.1", false, forwarded, proxied, "198.51.100.1"},
        {"two proxies of ours", {"127.0.0.1", "198.51.100.1"}, "127.0.0.1", false, forwarded, proxied, "203.0.113.9"},
        {"the proxy without X-Forwarded-For", {"127.0.0.1"}, "127.0.0.1", false, {}, direct, "127.0.0.1"},
        {"a forwarded address that is none",
         {"127.0.0.1"},
         "127.0.0.1",
         false,
         {{"x-forwarded-for", "198.51.100.1, not-an-address"}},
         direct,
         "127.0.0.1"},
        {"TLS to the service itself", {}, "192.0.2.7", true, {}, "https://school.example:8080/", "192.0.2.7"},
        {"TLS, and a client's word for http",
         {},
         "192.0.2.7",
         true,
         {{"x-forwarded-proto", "http"}},
         "https://school.example:8080/",
         "192.0.2.7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Config config;
        config.trustedProxies = c.trusted;
        const Routes service = routes(config);
        Request request = get("/");
        request.client = c.peer;
        request.tls = c.tls;
        // Appended after the Host header from get(), which stays in place and is the address
        // expected whenever the forwarded ones do not count.
        request.headers.insert(request.headers.end(), c.headers.begin(), c.headers.end());
        EXPECT_EQ(service.baseUrl(request), c.base);
        EXPECT_EQ(service.clientOf(request), c.client);
        // The page's links are made from that address.
        Request page = request;
        // A fixed seed and a kind make the page produce sheets, and with them the share link that
        // is searched for.
        page.query = decodeQuery("kind=67x3&seed=1").value();
        EXPECT_NE(service.respond(page).body.find("href=\"" + c.base + "?"), std::string::npos);
    }
}

// Sheets with QR codes link to the address the request came by: a cache
// shared by many clients must not give one client's codes to another.
TEST(Routes, AnswersLinkingToTheRequestsAddressAreKeptByTheBrowserAlone) {
    // The headers that baseUrl() reads. A cache has to tell responses apart by each of them, since
    // each can change the address in the codes.
    const std::vector<std::string> vary = {"Host", "X-Forwarded-Host", "X-Forwarded-Proto", "X-Forwarded-Prefix"};
    const struct {
        const char* path;
        const char* query;
        // True where the response contains a link made from the request. The QR image and the
        // handout always do; PDF, preview and JSON do so only with qr=1.
        bool ownAddress;
    } cases[] = {
        {"/sheets.pdf", "kind=67x3&seed=9&qr=1", true},  {"/page.png", "kind=67x3&seed=9&qr=1&width=200", true},
        {"/qr.svg", "kind=67x3&seed=9", true},           {"/handout", "kind=67x3&sheets=2&seed=9", true},
        {"/sheets.pdf", "kind=67x3&seed=9", false},      {"/page.png", "kind=67x3&seed=9&width=200", false},
        {"/sheets.json", "kind=67x3&seed=9&qr=1", true},
    };
    Config published;
    published.publicUrl = "https://board.example/rikomin";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + "?" + c.query);
        const Response response = routes().respond(get(c.path, c.query));
        ASSERT_EQ(response.status, 200);
        const std::string cache = response.header("Cache-Control");
        // Both directions are checked: responses with the request's address must say private, and
        // the others must say public, so that shared caches can still serve the common case.
        EXPECT_EQ(cache.find("public") == std::string::npos, c.ownAddress) << cache;
        EXPECT_EQ(cache.starts_with("private"), c.ownAddress) << cache;
        for (const std::string& name : vary)
            EXPECT_EQ(response.header("Vary").find(name) != std::string::npos, c.ownAddress) << name;
        // The configured address is everyone's: nothing depends on the request.
        const Response everyones = routes(published).respond(get(c.path, c.query));
        // With a configured address all clients get the same bytes, so the limits are lifted even
        // for the rows with codes, and Vary must be gone as well, as it would split the cache for
        // nothing.
        EXPECT_EQ(everyones.header("Cache-Control").find("private"), std::string::npos);
        EXPECT_TRUE(everyones.header("Vary").empty());
    }
    // The 304 of a coded PDF says the same.
    const Response first = routes().respond(get("/sheets.pdf", "kind=67x3&seed=9&qr=1"));
    Request again = get("/sheets.pdf", "kind=67x3&seed=9&qr=1");
    again.headers.emplace_back("if-none-match", first.header("ETag"));
    // The 304 comes from a second service built afresh, so the tag must follow from the request
    // and configuration and not from anything one instance remembers.
    const Response notModified = routes().respond(again);
    EXPECT_EQ(notModified.status, 304);
    // A 304 updates the headers of the stored response, so weaker ones here would undo what the
    // 200 said.
    EXPECT_TRUE(notModified.header("Cache-Control").starts_with("private"));
    EXPECT_FALSE(notModified.header("Vary").empty());
    // Without a seed nothing is kept at all.
    EXPECT_EQ(routes().respond(get("/sheets.pdf", "kind=67x3&qr=1")).header("Cache-Control"), "no-store");
}

// A Host or a proxy's prefix that makes no address a code can hold is the
// request's fault: 400 (in JSON for the API), never a server error.
TEST(Routes, AnAddressNoCodeCanHoldIsRefusedWithQrCodes) {
    const Routes service = routes(behindProxy());
    const struct {
        const char* why;
        // Each row spoils one part only. The long host has 128 characters and the long prefix 151,
        // so these are well formed but give links too long for a code, while the host with two
        // ports is malformed.
        std::string host, prefix;
    } addresses[] = {
        {"a Host with two ports", "school.example:80:80", ""},
        {"a Host too long for a code", std::string(120, 'h') + ".example", ""},
        {"a prefix too long for a code", "school.example", "/" + std::string(150, 'p')},
    };
    const struct {
        const char* path;
        const char* query;
        const char* type;
    } routesWithCodes[] = {
        {"/sheets.pdf", "kind=67x3&seed=1&qr=1", "text/plain"},
        {"/page.png", "kind=67x3&seed=1&qr=1&width=200", "text/plain"},
        {"/sheets.json", "kind=67x3&seed=1&qr=1", "application/json"},
    };
    for (const auto& a : addresses) {
        for (const auto& r : routesWithCodes) {
            SCOPED_TRACE(std::string(a.why) + " " + r.path);
            Request request = get(r.path, r.query);
            // The prefix only counts from a trusted peer; without this line the row with the long
            // prefix would be answered normally.
            request.client = kProxy;
            // The header list is set anew, so the host under test is not preceded by the one from
            // get().
            request.headers = {{"host", a.host}};
            if (!a.prefix.empty())
                request.headers.emplace_back("x-forwarded-prefix", a.prefix);
            const Response refused = service.respond(request);
            EXPECT_EQ(refused.status, 400) << refused.body;
            EXPECT_TRUE(refused.contentType.starts_with(r.type)) << refused.contentType;
            if (std::string(r.type) == "application/json") {
                const QJsonObject error = QJsonDocument::fromJson(QByteArray::fromStdString(refused.body)).object();
                // The error names qr, because that is the parameter the client can leave out to
                // get an answer.
                EXPECT_EQ(error.value(QStringLiteral("parameter")).toString(), QStringLiteral("qr"));
            }
            // Without codes the address plays no part.
            std::string query = r.query;
            // Five characters are the whole of the parameter with its ampersand. Every query of
            // the table contains it, which this call relies on.
            query.erase(query.find("&qr=1"), 5);
            request.query = decodeQuery(query).value();
            // The same bad address must not matter once no code is asked for: nothing in these
            // responses holds a link.
            EXPECT_EQ(service.respond(request).status, 200);
        }
    }
}

TEST(Routes, EveryPathRunsWhereItsWorkBelongsAndTheApiAnswersInJson) {
    const Routes service = routes();
    const struct {
        const char* method;
        const char* path;
        // Drawing is slow and goes to a pool, so that it does not hold up the thread that serves
        // connections. The choice also depends on the method: POST on a drawing path is merely
        // refused, so it stays on the network thread.
        RunsOn runsOn;
    } cases[] = {
        {"GET", "/sheets.pdf", RunsOn::DrawingPool},      {"HEAD", "/sheets.json", RunsOn::DrawingPool},
        {"GET", "/sheets.csv", RunsOn::DrawingPool},      {"GET", "/page.png", RunsOn::DrawingPool},
        {"GET", "/practice", RunsOn::NetworkThread},      {"GET", "/", RunsOn::NetworkThread},
        {"GET", "/static/app.js", RunsOn::NetworkThread}, {"GET", "/healthz", RunsOn::NetworkThread},
        {"GET", "/metrics", RunsOn::NetworkThread},       {"GET", "/nowhere", RunsOn::NetworkThread},
        {"POST", "/sheets.pdf", RunsOn::NetworkThread},   {"TRACE", "/page.png", RunsOn::NetworkThread},
        {"POST", "/print", RunsOn::PrintThread},          {"GET", "/print", RunsOn::NetworkThread},
        {"GET", "/print-result", RunsOn::NetworkThread},
    };
    for (const auto& c : cases) {
        // No query is given, so the thread is chosen from method and path alone, before the
        // parameters are checked.
        Request request = get(c.path);
        request.method = c.method;
        EXPECT_EQ(service.runsOn(request), c.runsOn) << c.method << " " << c.path;
    }
    // The CSV path counts as API here: its data is CSV, but its errors are JSON. Unknown paths
    // ending in .json count too, so that a mistyped API address gets an error its caller can read.
    for (const char* path : {"/sheets.json", "/sheets.csv", "/kinds.json", "/practice.webmanifest", "/other.json"})
        EXPECT_TRUE(answersInJson(path)) << path;
    // The last characters alone do not decide: a JSON file among the static assets and a bare
    // "/.csv" are not API paths.
    for (const char* path : {"/sheets.pdf", "/page.png", "/", "/practice", "/static/x.json", "/print", "/.csv"})
        EXPECT_FALSE(answersInJson(path)) << path;
}

// The pupils' files kept offline are named once (assets.h): the worker and
// the page's script get that list and the cache's name as they are served.
TEST(Routes, ThePupilsScriptsGetTheirOfflineFilesFromTheOneTable) {
    const Routes service = routes();
    std::vector<std::string> offline;
    for (const Asset& asset : kAssets) {
        // The leading slash is dropped because the scripts name the files relative to the page,
        // which keeps them right under a proxy's prefix.
        if (asset.offline)
            offline.emplace_back(asset.path.substr(1));
    }
    // A lower bound keeps the loop over the names below from passing on an empty or nearly empty
    // list.
    ASSERT_GE(offline.size(), 10u);
    for (const char* script : {"/static/sw.js", "/static/pupil.js"}) {
        SCOPED_TRACE(script);
        // Skips the eight characters of "/static/", so that "/static/sw.js" is read from the
        // resource ":/web/sw.js".
        QFile file(QStringLiteral(":/web/") + QString::fromLatin1(script + 8));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::string raw = file.readAll().toStdString();
        // The file as built in must still contain both marks. If one were renamed in a script, the
        // check that it is gone from the served text would pass without any replacement having
        // taken place.
        EXPECT_NE(raw.find(kOfflineFilesMark), std::string::npos);
        EXPECT_NE(raw.find(kOfflineCacheMark), std::string::npos);
        const Response served = service.respond(get(script));
        ASSERT_EQ(served.status, 200);
        EXPECT_EQ(served.body.find(kOfflineFilesMark), std::string::npos);
        // The name must appear as an assigned string, with quotes and semicolon, so that a
        // replacement which broke the statement would be noticed.
        EXPECT_NE(served.body.find("= '" + std::string(kOfflineCache) + "';"), std::string::npos);
        for (const std::string& name : offline)
            EXPECT_NE(served.body.find("'" + name + "'"), std::string::npos) << name;
    }
    // Every file of the table is built in and served (a file missing from
    // the resources' list in CMake would be a 404 here).
    for (const Asset& asset : kAssets)
        EXPECT_EQ(service.respond(get(std::string(asset.path))).status, 200) << asset.path;
}

// A run larger than a service makes still has codes that open on one: a
// sheet's problems do not depend on the sheets after it.
TEST(Routes, EveryCodeOfALargeRunOpensItsSheetOnAServiceOfTheDefaultLimit) {
    // More than a service with default settings makes in one request, as the table at the top
    // refuses 101. The links of the later sheets can therefore not simply repeat the size of the
    // run.
    constexpr int kSheets = 150;
    const Routes service = routes();
    // The printing side and the web side each have their own limit. If they drifted apart, printed
    // codes could ask a default service for more sheets than it gives.
    ASSERT_EQ(service.config().maxSheets, printing::kLinkMaxSheets);
    const QString base = QStringLiteral("http://school.example:8080");
    for (const KindNote& note : kKindNotes) {
        const generation::Kind& kind = generation::kind(note.id);
        SCOPED_TRACE(std::string(kind.id));
        printing::RunSpec run;
        run.kind = &kind;
        // The count is given twice, as 40 problems and as an item index. The data rendered below
        // is told only the index, so both must stand for the same choice, or the records would not
        // match the printed pages.
        run.problems = 40;
        run.itemIndex = 5;
        run.sheets = kSheets;
        // This is 2^64 - 16. Unsigned arithmetic starts again at zero after the largest value, and
        // the links have to follow the printed sheets across that point.
        run.seed = 18446744073709551600ULL; // the seeds wrap past 2^64 within the run
        run.qrBase = base;
        // The codes as printed, sheet by sheet.
        struct Codes final : printing::SheetSink {
            std::vector<std::string> links;
            printing::Outcome open(const printing::RunSize&) override { return printing::Outcome::done(); }
            // Keeps the link of each page and draws nothing, so 150 sheets cost little. The code
            // is dereferenced without a check, which relies on qrBase being set for the run.
            // Returning true lets the run go on.
            bool addPage(const printing::SheetPage& page) override {
                links.push_back(page.options.qrCode->text().toStdString());
                return true;
            }
            printing::Outcome finish() override { return printing::Outcome::done(); }
            printing::Outcome abandon() override { return printing::Outcome::done(); }
        } codes;
        ASSERT_TRUE(printing::runSheets(run, codes).outcome.ok);
        // One link for each sheet, as no teacher's copies are asked for. This also makes indexing
        // by sheet number below valid.
        ASSERT_EQ(codes.links.size(), static_cast<std::size_t>(kSheets));
        // The problems printed, as the data of the same run lists them.
        SheetParams params;
        params.kind = &kind;
        params.itemIndex = run.itemIndex;
        params.sheets = kSheets;
        const Rendered data = renderData(params, run.seed, false);
        ASSERT_TRUE(data.outcome.ok);
        const QJsonArray records =
            QJsonDocument::fromJson(data.bytes).object().value(QStringLiteral("problems")).toArray();
        // The first and last sheet, and the two on either side of the point where a run becomes
        // larger than a default service accepts.
        for (const int sheet : {1, 100, 101, 150}) {
            SCOPED_TRACE(sheet);
            const std::string& link = codes.links[static_cast<std::size_t>(sheet - 1)];
            // The base was given without a closing slash, so the link must have gained one before
            // the path. The part after the question mark is what get() expects as its query.
            const std::string prefix = base.toStdString() + "/practice?";
            ASSERT_TRUE(link.starts_with(prefix)) << link;
            const Response page = service.respond(get("/practice", link.substr(prefix.size())));
            // A link that asked for 150 sheets would be refused with 400 here, which is the
            // failure this test is about.
            ASSERT_EQ(page.status, 200) << link;
            std::string expected;
            for (const QJsonValue& value : records) {
                const QJsonObject p = value.toObject();
                if (p.value(QStringLiteral("sheet")).toInt() == sheet)
                    expected += std::to_string(p.value(QStringLiteral("multiplicand")).toInt()) + "x" +
                                std::to_string(p.value(QStringLiteral("multiplier")).toInt()) + "=" +
                                std::to_string(p.value(QStringLiteral("product")).toInt()) + ";";
            }
            EXPECT_FALSE(expected.empty());
            // The page is made from the link alone and the expectation from the whole run of 150,
            // so they agree only if a sheet's problems are the same in a shorter run.
            EXPECT_EQ(listedProblems(page.body), expected) << link;
        }
    }
}

} // namespace
} // namespace web
