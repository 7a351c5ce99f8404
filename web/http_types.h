#pragma once

#include <string>
#include <utility>
#include <vector>

namespace web {

// One query or form parameter, name and value percent-decoded (UTF-8).
using Parameter = std::pair<std::string, std::string>;
using Parameters = std::vector<Parameter>;

// What the routes need of a request, whatever server took it.
struct Request {
    std::string method = "GET";
    std::string path = "/";
    Parameters query; // in the order given, repeats kept
    Parameters form;  // the body of a form POST, decoded the same way
    // Header names in lower case.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string client; // the peer's address
    // The request came over TLS to this program itself (not to a proxy in
    // front of it): the page's own address is then https.
    bool tls = false;

    // The value of a header ("" when absent); names in lower case.
    std::string header(const std::string& lowerName) const {
        for (const auto& [name, value] : headers) {
            if (name == lowerName)
                return value;
        }
        return {};
    }
};

struct Response {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    int sheets = 0; // sheets made for this response, for the log and the metrics

    std::string header(const std::string& name) const {
        for (const auto& [n, v] : headers) {
            if (n == name)
                return v;
        }
        return {};
    }
};

} // namespace web
