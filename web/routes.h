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
    // The peers (as Request::client gives them: "127.0.0.1", "::1") whose
    // X-Forwarded-For, -Proto, -Host and -Prefix headers are believed: the
    // reverse proxies in front of the service. Empty: no peer's are.
    std::vector<std::string> trustedProxies;
    // Classes are on: the page links to them (class_routes.h).
    bool classes = false;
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
    // Classes: their pages, board and pupils' results (class_routes.h);
    // unset: classes are off and their paths are not found.
    std::function<Response(const Request&)> classes;
};

// Where the server runs a request.
enum class RunsOn {
    NetworkThread, // answers at once and never blocks: the page, the assets, probes, refusals
    DrawingPool,   // draws or generates sheets (CPU-bound)
    PrintThread,   // may wait on the print service (POST /print)
    StorePool,     // reads or writes the classes' database
};

// Whether errors on `path` are answered in JSON (the API) rather than in
// words for a person; the one place this is decided.
bool answersInJson(const std::string& path);

// Where the page is reached from outside, ending in '/': the configured
// public address, or the request's scheme, host and prefix (the
// X-Forwarded-* ones only from a trusted proxy).
std::string baseUrlOf(const Config& config, const Request& request);
// Who sent the request: the client a trusted proxy names in
// X-Forwarded-For, else the peer; IPv4-mapped IPv6 addresses as IPv4.
std::string clientOf(const Config& config, const Request& request);

// The whole service as a function from a request to a response: every
// parameter checked, errors in Japanese (JSON for the API), 404 for an
// unknown path, 405 for a method the path does not take.
class Routes {
public:
    Routes(Config config, Environment environment);

    Response respond(const Request& request) const;
    // Where the server is to run `request` (its answer comes from respond).
    RunsOn runsOn(const Request& request) const;
    const Config& config() const { return config_; }

    // baseUrlOf and clientOf with this service's configuration.
    std::string baseUrl(const Request& request) const;
    std::string clientOf(const Request& request) const;

    // One path the service answers: the methods it takes (its Allow
    // header), where it runs, whether its errors are JSON, and what answers.
    struct Endpoint {
        const char* path; // exact, or a folder ending in '/'
        const char* methods;
        RunsOn runsOn;
        bool json;
        Response (Routes::*handler)(const Request&) const;
    };
    // Every path, in one table (routes.cpp).
    static const std::vector<Endpoint>& endpoints();
    static const Endpoint* endpointOf(const std::string& path);

private:
    struct SheetRoute;
    // The steps every route that makes sheets takes (routes.cpp).
    Response sheetRoute(const Request& request, const SheetRoute& route) const;
    Response pdf(const Request& request) const;
    Response json(const Request& request) const;
    Response csv(const Request& request) const;
    Response data(const Request& request, bool csv) const;
    Response pageImage(const Request& request) const;
    Response qrCode(const Request& request) const;
    Response handout(const Request& request) const;
    Response page(const Request& request) const;
    Response practice(const Request& request) const;
    Response practiceManifest(const Request& request) const;
    Response kinds(const Request& request) const;
    Response healthz(const Request& request) const;
    Response metrics(const Request& request) const;
    Response print(const Request& request) const;
    Response classes(const Request& request) const;
    Response asset(const Request& request) const;
    void addLinkCaching(Response& response) const;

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
