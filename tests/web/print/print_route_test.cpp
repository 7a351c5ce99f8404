// The pieces of server printing that need no print service: the secret and
// token comparisons, the token's cookie, the client a request counts
// against, the window of attempts, and the page's token. The print route
// itself runs against a real CUPS server in print_test.py.
#include "web/print_route.h"
#include "web/routes.h"

#include <gtest/gtest.h>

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

TEST(PrintClient, ForwardedForOnlyFromLoopback) {
    const struct {
        std::string peer;
        std::vector<std::string> forwarded; // one X-Forwarded-For header each
        std::string client;
    } cases[] = {
        {"192.0.2.7", {}, "192.0.2.7"},
        {"192.0.2.7", {"198.51.100.1"}, "192.0.2.7"}, // a client's own header counts for nothing
        {"127.0.0.1", {}, "127.0.0.1"},
        {"127.0.0.1", {"198.51.100.1"}, "198.51.100.1"},
        {"127.0.0.1", {"203.0.113.9, 198.51.100.1"}, "198.51.100.1"}, // the proxy appended the last
        {"127.0.0.1", {"203.0.113.9", "198.51.100.1"}, "198.51.100.1"},
        {"127.0.0.1", {"198.51.100.1, not-an-address"}, "127.0.0.1"},
        {"::1", {"2001:db8::5"}, "2001:db8::5"},
        {"::ffff:127.0.0.1", {"198.51.100.1"}, "198.51.100.1"},
        {"::ffff:192.0.2.7", {}, "192.0.2.7"},
        {"127.0.0.1", {"::ffff:198.51.100.1"}, "198.51.100.1"},
    };
    for (const auto& c : cases) {
        Request request;
        request.client = c.peer;
        for (const std::string& header : c.forwarded)
            request.headers.emplace_back("x-forwarded-for", header);
        EXPECT_EQ(printClient(request), c.client) << c.peer;
    }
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

} // namespace
} // namespace web
