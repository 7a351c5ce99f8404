// What the server decides about a request before the routes see it: where
// its target leads, whether its body may be read, and who gets a place.

#include "web/client_slots.h"
#include "web/http_framing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(Target, OriginAndAbsoluteFormsLeadToTheSamePathAndQuery) {
    struct Case {
        std::string target;
        // No value means that the target has to be refused. The query is not looked at then.
        std::optional<std::string> path;
        std::string query;
    };
    // An absolute target without a path leads to "/", with or without a query. A broken escape is
    // refused rather than passed on as text, and so is %00, which would put a zero byte into the
    // path.
    const Case cases[] = {
        {"/sheets.pdf?kind=67x3&sheets=2", "/sheets.pdf", "kind=67x3&sheets=2"},
        {"/", "/", ""},
        {"http://school.example/healthz", "/healthz", ""},
        {"https://school.example:8443/sheets.json?kind=67x3", "/sheets.json", "kind=67x3"},
        {"http://school.example", "/", ""},
        {"http://school.example?kind=67x3", "/", "kind=67x3"},
        // The path is percent-decoded, the query left to the parameter parser.
        {"/sheets%2Epdf?name=%E3%81%82", "/sheets.pdf", "name=%E3%81%82"},
        {"/a%", std::nullopt, ""},
        {"/a%2", std::nullopt, ""},
        {"/a%zz", std::nullopt, ""},
        {"/a%00b", std::nullopt, ""},
        {"school.example:443", std::nullopt, ""},
        {"*", std::nullopt, ""},
        {"ftp://school.example/", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const auto target = web::splitTarget(c.target);
        // Fatal on purpose: past this line both sides have a value or neither has, so the expected
        // path can be read.
        ASSERT_EQ(target.has_value(), c.path.has_value());
        if (target) {
            EXPECT_EQ(target->path, *c.path);
            EXPECT_EQ(target->query, c.query);
        }
    }
}

TEST(Framing, ABodyIsReadOnlyWhenItsLengthIsKnownOneWay) {
    // The framing holds the number of Content-Length headers, whether they agree, and the
    // Transfer-Encoding. The status is 0 when the request may go on, otherwise the refusal to
    // send.
    struct Case {
        const char* method;
        web::BodyFraming framing;
        int status;
    };
    // Both a length and chunked, or two lengths that differ, would let a proxy and this server
    // disagree about where the next request begins, so they get a 400. With neither, POST, PUT and
    // PATCH get a 411, while GET and DELETE may come without a body.
    const Case cases[] = {
        {"GET", {}, 0},
        {"POST", {1, true, ""}, 0},
        {"POST", {0, true, "chunked"}, 0},
        {"POST", {0, true, " Chunked "}, 0},
        {"GET", {1, true, ""}, 0},        // read and ignored
        {"GET", {0, true, "chunked"}, 0}, // likewise
        {"POST", {2, true, ""}, 0},       // the same length twice says one thing
        {"POST", {2, false, ""}, 400},
        {"POST", {1, true, "chunked"}, 400},
        {"POST", {0, true, "xchunked"}, 400},
        {"POST", {0, true, "gzip,chunked"}, 400},
        {"POST", {0, true, "chunked,chunked"}, 400},
        {"GET", {0, true, "identity"}, 400},
        {"POST", {}, 411},
        {"PUT", {}, 411},
        {"PATCH", {}, 411},
        {"DELETE", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " lengths=" + std::to_string(c.framing.contentLengths) +
                     " te=" + c.framing.transferEncoding);
        EXPECT_EQ(web::refuseFraming(c.method, c.framing), c.status);
    }
}

TEST(Framing, ALongHeadIsTooLongAURIOnlyWhileItsRequestLineRunsOn) {
    // No line end has arrived in these 9000 characters, so the target itself is too long: 414.
    // Once the request line has ended, the headers are to blame: 431. A bare \n ends the line too.
    EXPECT_EQ(web::statusForLongHead("GET /" + std::string(9000, 'a')), 414);
    EXPECT_EQ(web::statusForLongHead("GET / HTTP/1.1\r\nX-Long: " + std::string(9000, 'a')), 431);
    EXPECT_EQ(web::statusForLongHead("GET / HTTP/1.1\nX: b\n"), 431);
}

TEST(Framing, TheLogNamesWhatArrivedOfTheRequestLine) {
    using Line = std::pair<std::string, std::string>;
    // The query is left out of what is logged. A line cut short gives what there is of it, and one
    // without a space is all method.
    EXPECT_EQ(web::requestLineOf("GET /sheets.pdf?kind=67x3 HTTP/1.1\r\nHost: x"), Line("GET", "/sheets.pdf"));
    EXPECT_EQ(web::requestLineOf("GET /aaaa"), Line("GET", "/aaaa"));
    EXPECT_EQ(web::requestLineOf("GARBAGE"), Line("GARBAGE", ""));
    EXPECT_EQ(web::requestLineOf(""), Line("", ""));
}

TEST(ClientSlots, NoOneAddressTakesEveryPlaceButATrustedProxyMay) {
    // Five places in all, two for each address, and one proxy address that the limit of two does
    // not bind.
    web::ClientSlots slots(5, 2, {"127.0.0.1"});
    EXPECT_TRUE(slots.take("10.0.0.7"));
    EXPECT_TRUE(slots.take("10.0.0.7"));
    EXPECT_FALSE(slots.take("10.0.0.7")) << "a third from the same address";
    EXPECT_TRUE(slots.take("10.0.0.8"));
    EXPECT_TRUE(slots.take("127.0.0.1"));
    EXPECT_TRUE(slots.take("127.0.0.1")) << "the proxy is capped only in all";
    EXPECT_EQ(slots.open(), 5);
    EXPECT_FALSE(slots.take("127.0.0.1")) << "all five places taken";
    // This address holds nothing yet, so only the total can refuse it.
    EXPECT_FALSE(slots.take("10.0.0.9"));
    // A place given back is a place for anyone, and an address's own count
    // starts again once its connections are gone.
    slots.give("10.0.0.7");
    EXPECT_TRUE(slots.take("10.0.0.9"));
    slots.give("10.0.0.7");
    slots.give("10.0.0.9");
    EXPECT_TRUE(slots.take("10.0.0.7"));
    EXPECT_TRUE(slots.take("10.0.0.7"));
    EXPECT_EQ(slots.open(), 5);
}

} // namespace
