#include "server.h"

#include "connection_watch.h"
#include "print_route.h"

#include <httplib.h>

#include <QString>

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>

namespace web {

namespace {

// What the logger needs of the request this thread answered last.
thread_local std::chrono::steady_clock::time_point requestStart{};
thread_local bool requestTimed = false;
thread_local int requestSheets = 0;
// Who sent a print request: the forwarded client behind our own proxy.
thread_local std::string requestClient;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Words for the errors the library answers on its own (an oversized line or
// body, a malformed request), which would otherwise have an empty body.
QString libraryError(int status) {
    switch (status) {
    case 400:
        return QStringLiteral("リクエストの形がおかしいです。");
    case 404:
        return QStringLiteral("ページが見つかりません。");
    case 413:
        return QStringLiteral("送られたデータが大きすぎます。");
    case 414:
        return QStringLiteral("URLが長すぎます。");
    case 431:
        return QStringLiteral("ヘッダーが大きすぎます。");
    default:
        return QStringLiteral("リクエストを受け付けられませんでした。");
    }
}

Request requestOf(const httplib::Request& in, bool& malformed) {
    Request request;
    request.method = in.method;
    request.path = in.path;
    request.client = in.remote_addr;
    for (const auto& [name, value] : in.headers)
        request.headers.emplace_back(lower(name), value);
    const std::size_t question = in.target.find('?');
    const std::string query = question == std::string::npos ? std::string() : in.target.substr(question + 1);
    std::optional<Parameters> parameters = decodeQuery(query);
    malformed = !parameters;
    if (parameters)
        request.query = std::move(*parameters);
    if (in.method == "POST" &&
        lower(in.get_header_value("Content-Type")).starts_with("application/x-www-form-urlencoded")) {
        std::optional<Parameters> form = decodeQuery(in.body);
        malformed = malformed || !form;
        if (form)
            request.form = std::move(*form);
    }
    return request;
}

// One line per answer on stderr: method, path, status, milliseconds, sheets,
// then what else there is to say (`extra`, starting with a space).
void logLine(const std::string& method, const std::string& fullPath, int status, double ms, int sheets,
             const std::string& extra) {
    const std::string path = fullPath.size() > 200 ? fullPath.substr(0, 200) + "..." : fullPath;
    // "-" for a method or path the request did not get as far as.
    std::string line = "rikomin-web: " + (method.empty() ? "-" : method) + " " + (path.empty() ? "-" : path) + " " +
                       std::to_string(status) + " ";
    char millis[32];
    std::snprintf(millis, sizeof millis, "%.1fms", ms);
    line += millis;
    line += " sheets=" + std::to_string(sheets);
    line += extra;
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?'; // nothing a client sends can start a log line of its own
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void copyTo(const Response& from, httplib::Response& to) {
    to.status = from.status;
    for (const auto& [name, value] : from.headers)
        to.set_header(name, value);
    if (from.status != 304)
        to.set_content(from.body, from.contentType.c_str());
}

} // namespace

Server::Server(Routes routes, const ServerOptions& options)
    : options_(options), routes_(std::make_unique<Routes>(std::move(routes))),
      pool_(options.renderThreads, options.renderQueue),
      watch_(std::make_unique<ConnectionWatch>(options.requestDeadline,
                                               [this](int status, const std::string& method, const std::string& path) {
                                                   answeredByWatch(status, method, path);
                                               })),
      http_(std::make_unique<httplib::Server>()) {
    httplib::Server& http = *http_;
    http.new_task_queue = [this] { return watch_->newQueue(options_.connections, options_.waitingConnections); };
    // The library's default also sets SO_REUSEPORT, with which a second
    // server on the same port starts without a word and the kernel shares
    // the connections between the two; a port in use must fail at start.
    http.set_socket_options([](int socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // A response is written in a few pieces; with Nagle's algorithm on, a
    // kept-alive connection's answer waits about 40 ms for the client's
    // delayed ACK.
    http.set_tcp_nodelay(true);
    http.set_read_timeout(5);
    http.set_write_timeout(5);
    http.set_keep_alive_timeout(5);
    // A kept-alive connection gives its thread up after a while, so the
    // connections waiting for one get their turn.
    http.set_keep_alive_max_count(20);
    http.set_payload_max_length(options_.maxBody);

    const auto handler = [this](const httplib::Request& in, httplib::Response& out) {
        ConnectionWatch::requestRead();
        requestStart = std::chrono::steady_clock::now();
        requestTimed = true;
        requestSheets = 0;
        bool malformed = false;
        const Request request = requestOf(in, malformed);
        Response response;
        if (malformed) {
            response = errorResponse(400, QStringLiteral("URLの形がおかしいです（文字の書き方をたしかめてください）。"),
                                     request.path.ends_with(".json") || request.path.ends_with(".csv"));
            addSecurityHeaders(response);
        } else {
            handle(*routes_, request, response);
        }
        requestSheets = response.sheets;
        requestClient = request.path == "/print" ? printClient(request) : std::string();
        copyTo(response, out);
    };
    // Every path and method goes to the routes, which word 404 and 405.
    const httplib::Server::Handler all(handler);
    http.Get(".*", all);
    http.Post(".*", all);
    http.Put(".*", all);
    http.Patch(".*", all);
    http.Delete(".*", all);
    http.Options(".*", all);

    http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& in, httplib::Response& out) {
        if (!out.body.empty())
            return httplib::Server::HandlerResponse::Unhandled; // ours, already worded
        const bool json = in.path.ends_with(".json") || in.path.ends_with(".csv");
        Response response = errorResponse(out.status, libraryError(out.status), json);
        addSecurityHeaders(response);
        copyTo(response, out);
        return httplib::Server::HandlerResponse::Handled;
    }));
    http.set_exception_handler([](const httplib::Request&, httplib::Response& out, std::exception_ptr) {
        Response response = errorResponse(500, QStringLiteral("サーバーの中でエラーが起きました。"), false);
        addSecurityHeaders(response);
        copyTo(response, out);
    });
    http.set_logger([this](const httplib::Request& in, const httplib::Response& out) {
        ConnectionWatch::responseWritten();
        const int refused = ConnectionWatch::takeRefusal();
        const int status = refused != 0 ? refused : out.status;
        const double ms =
            requestTimed
                ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart).count()
                : 0.0;
        metrics_.record(status, ms, requestSheets);
        // Print requests also name the client, as printing is for teachers only.
        logLine(in.method, in.path, status, ms, requestSheets,
                in.path == "/print" ? " client=" + (requestClient.empty() ? in.remote_addr : requestClient)
                                    : std::string());
        requestTimed = false;
        requestSheets = 0;
        requestClient.clear();
    });
}

Server::~Server() = default;

void Server::answeredByWatch(int status, const std::string& method, const std::string& path) {
    metrics_.record(status, 0.0, 0);
    if (status == 503) {
        // Beyond the connection cap: also an overload refusal.
        metrics_.refusedForOverload();
        logLine(method, path, status, 0.0, 0, " refused=connections");
    } else {
        logLine(method, path, status, 0.0, 0, std::string());
    }
}

void Server::handle(const Routes& routes, const Request& request, Response& response) {
    if (!rendersSheets(request.path) || (request.method != "GET" && request.method != "HEAD")) {
        response = routes.respond(request);
        return;
    }
    std::optional<Response> made = runOn<Response>(pool_, [&routes, request] {
        try {
            return routes.respond(request);
        } catch (const std::exception&) {
            Response failed = errorResponse(500, QStringLiteral("サーバーの中でエラーが起きました。"), false);
            addSecurityHeaders(failed);
            return failed;
        }
    });
    if (made) {
        response = std::move(*made);
        return;
    }
    metrics_.refusedForOverload();
    const bool json = request.path.ends_with(".json") || request.path.ends_with(".csv");
    response = errorResponse(
        503, QStringLiteral("ただいま混み合っています。少し待ってから、もう一度ためしてください。"), json);
    response.headers.emplace_back("Retry-After", "1");
    addSecurityHeaders(response);
}

bool Server::bind() {
    if (options_.port == 0) {
        port_ = http_->bind_to_any_port(options_.host.c_str());
        return port_ > 0;
    }
    if (!http_->bind_to_port(options_.host.c_str(), options_.port))
        return false;
    port_ = options_.port;
    return true;
}

void Server::run() {
    http_->listen_after_bind();
    pool_.stop();
}

void Server::stop() {
    http_->stop();
}

} // namespace web
