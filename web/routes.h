#pragma once

#include "http_types.h"
#include "params.h"

#include <QDate>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace web {

// What the routes are told at start; nothing here changes while serving.
struct Config {
    int maxSheets = 100;
    // The address the service is reached at from outside ("https://host/rikomin/"),
    // for share links and their QR codes; empty: taken from the request's
    // Host and X-Forwarded-* headers.
    std::string publicUrl;
    // The print queues the page offers; empty: no printing.
    std::vector<std::string> printers;
    std::string version;
    // Peers (addresses as Request::client gives them) whose X-Forwarded-*
    // headers are believed; none by default.
    std::vector<std::string> trustedProxies;
};

// What a route needs from outside itself, so every route can be called
// without sockets, clock or randomness of its own.
struct Environment {
    std::function<std::uint64_t()> freshSeed; // a seed for a request that names none
    std::function<QDate()> today;             // the date in a PDF's file name
    // The metrics in Prometheus text format; the server keeps them.
    std::function<std::string()> metrics;
    // A print request (POST /print); unset: printing is off.
    std::function<Response(const Request&)> print;
};

// Which routes make sheets: these run on the worker pool, the others (the
// page, the assets, the probes) answer at once.
bool rendersSheets(const std::string& path);

// The whole service as a function from a request to a response: every
// parameter checked, errors in Japanese (JSON for the API), 404 for an
// unknown path, 405 for a method the path does not take.
class Routes {
public:
    Routes(Config config, Environment environment);

    Response respond(const Request& request) const;
    const Config& config() const { return config_; }

    // Where the page is reached from outside, ending in '/': the configured
    // public address, or the request's scheme, host and prefix.
    std::string baseUrl(const Request& request) const;

private:
    Response sheets(const Request& request, const std::string& format) const;
    Response pageImage(const Request& request) const;
    Response qrCode(const Request& request) const;
    Response handout(const Request& request) const;
    Response page(const Request& request) const;
    Response practice(const Request& request) const;
    Response practiceManifest(const Request& request) const;
    Response kinds() const;
    Response asset(const std::string& path) const;

    Config config_;
    Environment environment_;
};

// Whether errors about `path` are worded in JSON (the API) rather than text.
bool answersInJson(const std::string& path);

// A plain error: JSON {"error": message, "parameter": name} for the API,
// a line of text otherwise.
Response errorResponse(int status, const QString& message, bool json, const std::string& parameter = {});

// The headers every response carries: the content security policy, nosniff.
void addSecurityHeaders(Response& response);

// Content-Disposition for a download named `fileName` (UTF-8): an ASCII
// fallback and the RFC 5987 filename* (RFC 6266).
std::string attachmentHeader(const QString& fileName, const std::string& asciiFallback);

} // namespace web
