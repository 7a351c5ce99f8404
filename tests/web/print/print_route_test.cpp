// The pieces of server printing that need no print service: the secret and
// token comparisons, the token's cookie, the client a request counts
// against, the window of attempts, the page's token, the form's one-time
// ticket, the results kept for the page a request is redirected to, and the
// print route's answers up to the point where it would print. Printing
// itself runs against a real CUPS server in print_test.py.
#include "web/print_results.h"
#include "web/print_route.h"
#include "web/print_ticket.h"
#include "web/routes.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <string>

namespace web {
namespace {

using namespace std::chrono_literals;

TEST(PrintSecrets, ComparedWhole) {
    const struct {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"sakura-2024", "sakura-2024", true},
        {"sakura-2024", "sakura-2025", false}, // the last byte differs
        {"sakura-2024", "Sakura-2024", false}, // the first byte differs
        {"sakura-2024", "sakura-202", false},  // a prefix
        {"sakura", "sakura ", false},          // a blank is part of it
        {"", "", true},
        {"", "x", false},
        {"あいことば", "あいことば", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameSecret(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(sameSecret(c.b, c.a), c.equal) << c.b << " / " << c.a;
        // Digests are always 32 bytes, so their comparison looks at all of them.
        EXPECT_EQ(secretDigest(c.a).size(), 32);
    }
}

TEST(PrintSecrets, EqualLengthComparison) {
    const struct {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"0123456789abcdef", "0123456789abcdef", true},
        {"0123456789abcdef", "0123456789abcdee", false},
        {"0123456789abcdef", "1123456789abcdef", false},
        {"abc", "abcd", false},
        {"", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(equalInConstantTime(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(PrintCsrfToken, NewTokensAreWellFormedAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string token = newCsrfToken();
        EXPECT_TRUE(wellFormedCsrfToken(token)) << token;
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(PrintCsrfToken, CookieOfTheRequest) {
    const std::string good = "0123456789abcdef0123456789abcdef";
    const struct {
        std::vector<std::string> cookies; // one Cookie header each
        std::string token;
    } cases[] = {
        {{}, ""},
        {{"rikomin_csrf=" + good}, good},
        {{"theme=dark; rikomin_csrf=" + good + "; lang=ja"}, good},
        {{"theme=dark", "rikomin_csrf=" + good}, good},
        {{"rikomin_csrf=" + good.substr(1)}, ""},                // too short
        {{"rikomin_csrf=0123456789ABCDEF0123456789ABCDEF"}, ""}, // not ours: we write lower case
        {{"rikomin_csrf=" + good + "0"}, ""},
        {{"x_rikomin_csrf=" + good}, ""},
        {{"rikomin_csrf=zz23456789abcdef0123456789abcdef; rikomin_csrf=" + good}, good},
    };
    for (const auto& c : cases) {
        Request request;
        for (const std::string& cookie : c.cookies)
            request.headers.emplace_back("cookie", cookie);
        EXPECT_EQ(csrfCookieOf(request), c.token) << (c.cookies.empty() ? "" : c.cookies.back());
    }
}

TEST(PrintCsrfToken, SetCookie) {
    const std::string token = "00112233445566778899aabbccddeeff";
    EXPECT_EQ(csrfSetCookie(token, false), "rikomin_csrf=" + token + "; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_EQ(csrfSetCookie(token, true), "rikomin_csrf=" + token + "; Path=/; HttpOnly; SameSite=Strict; Secure");
}

TEST(PrintClient, RateKeys) {
    const struct {
        std::string address, key;
    } cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:aaaa::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rateKey(c.address), c.key) << c.address;
}

TEST(PrintRateWindow, TenAMinuteThenWaitForTheOldest) {
    RateWindow window(10, 60s, 100);
    const auto start = RateWindow::Clock::time_point{} + 1000s;
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(window.admit("a", start + i * 1s)) << i;
    // The 11th: the first attempt leaves the window 60 s after it was made.
    EXPECT_EQ(window.admit("a", start + 10s), 50);
    EXPECT_EQ(window.admit("a", start + 59s + 500ms), 1);
    // Another client is not held back.
    EXPECT_FALSE(window.admit("b", start + 10s));
    // Refused attempts were not counted: once the first has left, one more.
    EXPECT_FALSE(window.admit("a", start + 60s));
    EXPECT_EQ(window.admit("a", start + 60s), 1);
    EXPECT_FALSE(window.admit("a", start + 61s));
}

TEST(PrintRateWindow, TableStaysBounded) {
    RateWindow window(2, 60s, 3);
    const auto start = RateWindow::Clock::time_point{} + 1000s;
    EXPECT_FALSE(window.admit("old", start));
    EXPECT_FALSE(window.admit("old", start));
    EXPECT_FALSE(window.admit("b", start + 1s));
    EXPECT_FALSE(window.admit("c", start + 2s));
    EXPECT_EQ(window.keys(), 3u);
    // Full: the key whose last attempt is the oldest makes room.
    EXPECT_FALSE(window.admit("d", start + 3s));
    EXPECT_EQ(window.keys(), 3u);
    EXPECT_FALSE(window.admit("old", start + 4s)); // "old" started afresh
    // A minute on, the keys with no attempt in the window all go at once.
    EXPECT_FALSE(window.admit("e", start + 200s));
    EXPECT_EQ(window.keys(), 1u);
}

// The page offers the print form with the token of its cookie only when
// printing is on and sheets are made.
TEST(PrintPage, TokenInCookieAndForm) {
    const std::string reused = "ffeeddccbbaa99887766554433221100";
    const struct {
        bool printing;
        std::string query;
        std::string cookie;
        bool form;
        bool setsCookie;
    } cases[] = {
        {true, "kind=67x3&seed=5", "", true, true},
        {true, "kind=67x3&seed=5", "rikomin_csrf=" + reused, true, false},
        {true, "kind=67x3&seed=5", "rikomin_csrf=bad", true, true},
        {true, "", "", false, false}, // nothing made yet: nothing to print
        {false, "kind=67x3&seed=5", "", false, false},
    };
    for (const auto& c : cases) {
        Config config;
        config.version = "test";
        config.printers = {"q1", "q2"};
        Environment environment;
        environment.freshSeed = [] { return std::uint64_t{1}; };
        if (c.printing)
            environment.print = [](const Request&) { return Response{}; };
        const Routes routes(config, environment);
        Request request;
        request.query = decodeQuery(c.query).value();
        request.headers.emplace_back("host", "school.example");
        if (!c.cookie.empty())
            request.headers.emplace_back("cookie", c.cookie);
        const Response response = routes.respond(request);
        const std::string trace = c.query + " " + c.cookie + (c.printing ? " printing" : "");
        ASSERT_EQ(response.status, 200) << trace;
        EXPECT_EQ(response.body.find("action=\"print\"") != std::string::npos, c.form) << trace;
        const std::string setCookie = response.header("Set-Cookie");
        EXPECT_EQ(!setCookie.empty(), c.setsCookie) << trace;
        if (!c.form)
            continue;
        const std::string token = c.setsCookie ? setCookie.substr(13, 32) : reused;
        EXPECT_TRUE(wellFormedCsrfToken(token)) << trace;
        if (c.setsCookie) {
            EXPECT_EQ(setCookie, csrfSetCookie(token, false)) << trace;
        }
        EXPECT_NE(response.body.find("name=\"csrf\" value=\"" + token + "\""), std::string::npos) << trace;
    }
}

TEST(PrintTicket, TakenOnceAndOnlyIfOurs) {
    PrintTickets tickets;
    const std::string first = tickets.issue();
    const std::string second = tickets.issue();
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{48}"))) << first;
    EXPECT_NE(first, second);
    EXPECT_EQ(tickets.redeem(first), PrintTickets::Verdict::Fresh);
    EXPECT_EQ(tickets.redeem(first), PrintTickets::Verdict::Used);
    EXPECT_EQ(tickets.redeem(first), PrintTickets::Verdict::Used);
    EXPECT_EQ(tickets.redeem(second), PrintTickets::Verdict::Fresh);

    std::string changed = tickets.issue();
    changed.back() = changed.back() == '0' ? '1' : '0';
    std::string upper = tickets.issue();
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string another = PrintTickets().issue(); // another key: an earlier run of the server
    for (const std::string& refused : {changed, upper, another, first.substr(0, 47), first + "0", std::string()})
        EXPECT_EQ(tickets.redeem(refused), PrintTickets::Verdict::Unknown) << refused;
}

TEST(PrintTicket, TheUsedOnesStayBoundedAndAForgottenOneIsNeverTakenAgain) {
    PrintTickets tickets(3);
    std::vector<std::string> issued;
    for (int i = 0; i < 6; ++i)
        issued.push_back(tickets.issue());
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(tickets.redeem(issued[i]), PrintTickets::Verdict::Fresh) << i;
    EXPECT_EQ(tickets.remembered(), 3u);
    // The lowest used one was forgotten: it and every older ticket, used or
    // not, are refused; the others are still known as used.
    EXPECT_EQ(tickets.redeem(issued[1]), PrintTickets::Verdict::Unknown);
    EXPECT_EQ(tickets.redeem(issued[0]), PrintTickets::Verdict::Unknown);
    EXPECT_EQ(tickets.redeem(issued[2]), PrintTickets::Verdict::Used);
    EXPECT_EQ(tickets.redeem(issued[5]), PrintTickets::Verdict::Fresh);
    EXPECT_EQ(tickets.remembered(), 3u);
}

TEST(PrintResultsKept, ForAWhileAndBoundedInNumber) {
    PrintResults results(2, 10min);
    const auto start = PrintResults::Clock::time_point{} + 1000s;
    PrintResult done;
    done.status = 200;
    done.message = "6枚を送りました";
    const std::string a = results.store(done, start);
    const std::string b = results.store(PrintResult{403, {}, false, std::nullopt, "ちがいます", true}, start + 1s);
    EXPECT_TRUE(wellFormedCsrfToken(a)) << a; // 128 random bits in hex
    EXPECT_NE(a, b);
    ASSERT_TRUE(results.find(a, start + 2s));
    EXPECT_EQ(results.find(a, start + 2s)->message, "6枚を送りました");
    EXPECT_EQ(results.find(b, start + 2s)->status, 403);
    EXPECT_FALSE(results.find("0123456789abcdef0123456789abcdef", start + 2s));
    EXPECT_FALSE(results.find(a, start + 10min)); // kept for ten minutes only
    // Full: the oldest gives way.
    const std::string c = results.store(done, start + 3s);
    EXPECT_EQ(results.size(), 2u);
    EXPECT_FALSE(results.find(a, start + 4s));
    EXPECT_TRUE(results.find(b, start + 4s));
    EXPECT_TRUE(results.find(c, start + 4s));
}

// The print route up to the point where it would print: with no print
// service here, only requests it refuses before printing are sent.
class PrintRouteTest : public ::testing::Test {
protected:
    PrintRouteTest() {
        config.version = "test";
        config.printers = {"q1"};
        start();
    }

    // The service of `config`, its windows of attempts empty.
    void start() {
        print = std::make_shared<PrintRoute>(config, "sakura");
        Environment environment;
        environment.freshSeed = [] { return std::uint64_t{1}; };
        environment.print = [route = print](const Request& request) { return route->respond(request); };
        routes = std::make_unique<Routes>(config, environment);
    }

    Request request(const std::string& method, const std::string& path, const std::string& query = {}) const {
        Request r;
        r.method = method;
        r.path = path;
        r.query = decodeQuery(query).value();
        r.client = client;
        r.headers.emplace_back("host", "school.example");
        if (!forwardedFor.empty())
            r.headers.emplace_back("x-forwarded-for", forwardedFor);
        if (!cookie.empty())
            r.headers.emplace_back("cookie", "rikomin_csrf=" + cookie);
        return r;
    }

    // The print form's fields on `body`, and the cookie the page set.
    Parameters formOf(const Response& page) {
        const std::string setCookie = page.header("Set-Cookie");
        if (!setCookie.empty())
            cookie = setCookie.substr(13, 32);
        Parameters fields;
        const std::regex hidden("<input type=\"hidden\" name=\"([a-z]+)\" value=\"([^\"]*)\">");
        const std::size_t form = page.body.find("<form method=\"post\"");
        if (form == std::string::npos)
            return fields;
        const std::string html = page.body.substr(form, page.body.find("</form>", form) - form);
        for (auto it = std::sregex_iterator(html.begin(), html.end(), hidden); it != std::sregex_iterator(); ++it)
            fields.emplace_back((*it)[1], (*it)[2]);
        return fields;
    }

    Response post(Parameters fields, const std::string& passphrase, const std::string& printer = "q1") const {
        Request r = request("POST", "/print");
        fields.emplace_back("passphrase", passphrase);
        fields.emplace_back("printer", printer);
        r.form = std::move(fields);
        return routes->respond(r);
    }

    static std::string field(const Parameters& fields, const std::string& name) {
        for (const auto& [key, value] : fields) {
            if (key == name)
                return value;
        }
        return {};
    }

    // The page the 303 leads to, as the browser asks for it.
    Response follow(const Response& redirect) const {
        const std::string location = redirect.header("Location");
        const std::size_t query = location.find('?');
        EXPECT_EQ(location.substr(0, query), "print-result");
        return routes->respond(request("GET", "/print-result", location.substr(query + 1)));
    }

    Config config;
    std::shared_ptr<PrintRoute> print;
    std::unique_ptr<Routes> routes;
    std::string cookie;
    std::string client = "192.0.2.9"; // the peer
    std::string forwardedFor;         // its X-Forwarded-For, if any
};

TEST_F(PrintRouteTest, AnAnswerIsARedirectToItsOutcomeWhichAReloadShowsAgain) {
    const Parameters form = formOf(routes->respond(request("GET", "/", "kind=67x3&sheets=3&seed=5")));
    ASSERT_TRUE(std::regex_match(field(form, "ticket"), std::regex("[0-9a-f]{48}")));

    const Response redirect = post(form, "sakura-2025");
    EXPECT_EQ(redirect.status, 303);
    EXPECT_TRUE(std::regex_match(redirect.header("Location"), std::regex("print-result\\?id=[0-9a-f]{32}")))
        << redirect.header("Location");
    EXPECT_EQ(redirect.header("Cache-Control"), "no-store");
    for (int reload = 0; reload < 2; ++reload) {
        const Response shown = follow(redirect);
        EXPECT_EQ(shown.status, 403);
        EXPECT_EQ(shown.header("Cache-Control"), "no-store");
        // The outcome first on the page, before the settings, focused as it opens.
        const std::size_t outcome = shown.body.find("<div class=\"print-outcome failed\" id=\"print-outcome\" "
                                                    "role=\"alert\" tabindex=\"-1\" autofocus");
        ASSERT_NE(outcome, std::string::npos);
        EXPECT_LT(outcome, shown.body.find("id=\"sheet-form\""));
        EXPECT_NE(shown.body.find("あいことばがちがいます", outcome), std::string::npos);
        EXPECT_NE(shown.body.find("<title>印刷できませんでした"), std::string::npos);
        // The sheets are shown again, with a form of a ticket of its own.
        const Parameters again = formOf(shown);
        EXPECT_EQ(field(again, "seed"), "5");
        EXPECT_EQ(field(again, "sheets"), "3");
        EXPECT_NE(field(again, "ticket"), field(form, "ticket"));
    }
}

TEST_F(PrintRouteTest, TheSameFormTwiceIsRefusedBeforeAnythingElseIsLookedAt) {
    const Parameters form = formOf(routes->respond(request("GET", "/", "kind=36x2&seed=8")));
    EXPECT_EQ(post(form, "wrong").status, 303);
    // Sent again, now with the right passphrase and a printer not offered:
    // the ticket is refused first, and the page offers a new one.
    const Response again = post(form, "sakura", "elsewhere");
    EXPECT_EQ(again.status, 409);
    EXPECT_TRUE(again.header("Location").empty());
    EXPECT_NE(again.body.find("もう受け付けています"), std::string::npos);
    EXPECT_EQ(again.body.find("このサーバーでは使えません"), std::string::npos);
    const Parameters fresh = formOf(again);
    EXPECT_NE(field(fresh, "ticket"), field(form, "ticket"));
    // The new ticket is good once: on to the printer check.
    const Response next = post(fresh, "sakura", "elsewhere");
    EXPECT_EQ(next.status, 303);
    const Response shown = follow(next);
    EXPECT_EQ(shown.status, 400);
    EXPECT_NE(shown.body.find("このサーバーでは使えません"), std::string::npos);
}

TEST_F(PrintRouteTest, FormsWithoutATicketOfOursAndUnknownResultsPrintNothing) {
    Parameters form = formOf(routes->respond(request("GET", "/", "kind=36x2&seed=8")));
    for (const std::string& ticket : {std::string(), PrintTickets().issue()}) {
        Parameters changed;
        for (const auto& [key, value] : form)
            changed.emplace_back(key, key == "ticket" ? ticket : value);
        const Response refused = post(changed, "sakura");
        EXPECT_EQ(refused.status, 403) << ticket;
        EXPECT_NE(refused.body.find("古くなっています"), std::string::npos) << ticket;
    }
    for (const char* query : {"id=0123456789abcdef0123456789abcdef", "id=", ""}) {
        const Response gone = routes->respond(request("GET", "/print-result", query));
        EXPECT_EQ(gone.status, 404) << query;
        EXPECT_NE(gone.body.find("id=\"print-outcome\""), std::string::npos) << query;
        EXPECT_EQ(gone.body.find("<form method=\"post\""), std::string::npos) << query;
    }
    EXPECT_EQ(routes->respond(request("POST", "/print-result", "id=x")).status, 405);
    EXPECT_EQ(routes->respond(request("GET", "/print")).status, 405);
}

// Above 40 sheets, the window's question: in the form, and asked again by
// the server before it prints.
TEST_F(PrintRouteTest, ALargeRunIsAskedAboutFirst) {
    for (const int sheets : {40, 41}) {
        const Response page = routes->respond(request("GET", "/", "kind=33x2&seed=3&sheets=" + std::to_string(sheets)));
        const bool asked = page.body.find("id=\"print-confirm\"") != std::string::npos;
        EXPECT_EQ(asked, sheets > 40) << sheets;
        if (asked) {
            EXPECT_NE(page.body.find("41枚を印刷します。よろしいですか？"), std::string::npos);
            EXPECT_NE(page.body.find("name=\"confirm\" value=\"1\" required"), std::string::npos);
        }
    }
    const Parameters form = formOf(routes->respond(request("GET", "/", "kind=33x2&seed=3&sheets=41")));
    const Response refused = post(form, "sakura");
    ASSERT_EQ(refused.status, 303);
    const Response shown = follow(refused);
    EXPECT_EQ(shown.status, 400);
    EXPECT_NE(shown.body.find("チェックを入れて"), std::string::npos);
}

// 部数: one to ten sets, said in the form; anything else is refused before
// printing.
TEST_F(PrintRouteTest, CopiesAreOneToTen) {
    const Response page = routes->respond(request("GET", "/", "kind=33x2&seed=3"));
    EXPECT_NE(page.body.find("<option value=\"1\">1部</option>"), std::string::npos);
    EXPECT_NE(page.body.find("<option value=\"10\">10部</option>"), std::string::npos);
    EXPECT_EQ(page.body.find("<option value=\"11\">"), std::string::npos);
    for (const char* copies : {"0", "11", "", "x", "1.5", "-1", "001"}) {
        Parameters form = formOf(routes->respond(request("GET", "/", "kind=33x2&seed=3")));
        form.emplace_back("copies", copies);
        const Response refused = post(form, "sakura");
        ASSERT_EQ(refused.status, 303) << copies;
        const Response shown = follow(refused);
        EXPECT_EQ(shown.status, 400) << copies;
        EXPECT_NE(shown.body.find("部数は1から10までです"), std::string::npos) << copies;
    }
}

// The attempts of a client behind a proxy count against the client only
// when the service trusts that proxy; otherwise anyone could name a new
// client in X-Forwarded-For for every guess.
TEST_F(PrintRouteTest, AttemptsCountAgainstTheClientOnlyATrustedProxyNames) {
    client = "127.0.0.1";
    const auto attempt = [this](const std::string& forwarded) {
        forwardedFor = forwarded;
        return post(formOf(routes->respond(request("GET", "/", "kind=36x2&seed=8"))), "guess");
    };
    for (int k = 1; k <= PrintRoute::kAttemptsPerMinute; ++k)
        ASSERT_EQ(attempt("198.51.100." + std::to_string(k)).status, 303) << k;
    // No proxy trusted: the peer is the client, whatever it says.
    const Response refused = attempt("198.51.100.99");
    EXPECT_EQ(refused.status, 429);
    EXPECT_FALSE(refused.header("Retry-After").empty());

    config.trustedProxies = {"127.0.0.1"};
    start();
    for (int k = 1; k <= PrintRoute::kAttemptsPerMinute; ++k)
        ASSERT_EQ(attempt("198.51.100.1").status, 303) << k;
    EXPECT_EQ(attempt("198.51.100.1").status, 429);
    // Another client behind the same proxy has its own window.
    EXPECT_EQ(attempt("198.51.100.2").status, 303);
}

// Wrong passphrases from many addresses together are stopped as well:
// past the cap, every request is refused for a while, the right one too.
TEST_F(PrintRouteTest, ManyClientsGuessingTogetherAreStoppedForAWhile) {
    int guesses = 0;
    for (int address = 1; guesses < PrintRoute::kFailuresPerMinute; ++address) {
        client = "192.0.2." + std::to_string(address);
        for (int k = 0; k < PrintRoute::kAttemptsPerMinute && guesses < PrintRoute::kFailuresPerMinute;
             ++k, ++guesses) {
            const Response wrong = post(formOf(routes->respond(request("GET", "/", "kind=36x2&seed=8"))), "guess");
            ASSERT_EQ(wrong.status, 303) << client;
            EXPECT_EQ(follow(wrong).status, 403);
        }
    }
    // A client of no attempt yet, with the right passphrase (and a printer
    // not offered, so that nothing would be printed if it went on).
    client = "203.0.113.50";
    const Parameters form = formOf(routes->respond(request("GET", "/", "kind=36x2&seed=8")));
    const Response stopped = post(form, "sakura", "elsewhere");
    EXPECT_EQ(stopped.status, 429);
    const int wait = std::stoi(stopped.header("Retry-After"));
    EXPECT_GE(wait, 1);
    EXPECT_LE(wait, 60);
    EXPECT_NE(stopped.body.find("あいことばのまちがいが多すぎる"), std::string::npos);
    // Its ticket was not taken: the same form goes once the wait is over.
    EXPECT_NE(formOf(stopped).size(), 0u);
}

} // namespace
} // namespace web
