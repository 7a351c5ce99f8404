#pragma once

#include "http_types.h"

#include <optional>
#include <string>
#include <string_view>

namespace web {

// The limits a request is held to before it reaches the routes.
struct RequestLimits {
    std::size_t maxHead = 8 * 1024;  // request line and headers
    std::size_t maxBody = 16 * 1024; // whatever the framing
};

// Where a request's target leads: the path (percent-decoded) and the raw
// query. An absolute-form target ("http://host/path?q", as proxies send)
// counts as its path and query.
struct Target {
    std::string path;
    std::string query;
};
// nullopt when the target is neither origin- nor absolute-form, or its path
// does not decode (a stray '%', an encoded NUL).
std::optional<Target> splitTarget(std::string_view target);

// What the head tells about the body that follows, checked before a byte of
// it is read.
struct BodyFraming {
    int contentLengths = 0;       // Content-Length headers seen
    bool lengthsAgree = true;     // all of them the same value
    std::string transferEncoding; // every Transfer-Encoding value, joined by ","
};
// The status a request is refused with for its framing, or 0 when its body
// can be read: 400 for a Transfer-Encoding other than plain "chunked", for
// one beside a Content-Length and for Content-Lengths that disagree (each
// a way to make two servers see different requests in the same bytes); 411
// for a POST, PUT or PATCH that gives no length at all.
int refuseFraming(std::string_view method, const BodyFraming& framing);

// The status for a head cut off at the limit: 414 while the request line
// itself is not complete, 431 once it is and the headers run on.
int statusForLongHead(std::string_view bytesSoFar);

// The method and target of a request line as far as it arrived, for the log
// of a request refused before it was whole ("" for what is missing).
std::pair<std::string, std::string> requestLineOf(std::string_view bytesSoFar);

// A short Japanese reason for the errors the server gives before the routes
// see the request.
std::string reasonOf(int status);

} // namespace web
