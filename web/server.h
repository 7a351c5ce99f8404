#pragma once

#include "metrics.h"
#include "render_pool.h"
#include "routes.h"

#include <chrono>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace web {

class ConnectionWatch;

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080; // 0: any free port (see Server::port())
    int renderThreads = 2;
    int renderQueue = 32; // sheet requests waiting for a worker; more get 503
    // Connections served at once, each on a thread of its own while it is
    // open, and connections accepted to wait for one of those threads; one
    // more gets 503 at once and is closed. The library's keep-alive wait
    // wakes its thread every 10 ms, so idle threads are not free: more of
    // them would starve the thread that accepts.
    int connections = 64;
    int waitingConnections = 64;
    // A client has this long to send a whole request (line, headers, body).
    std::chrono::milliseconds requestDeadline{10000};
    std::size_t maxBody = 16 * 1024;
};

// The routes over HTTP: httplib takes connections, each on a thread of its
// own, and hands requests to the routes; sheet requests run on the render
// pool. Every answer, also those given before a request reached the routes
// (the connection cap's 503, 413, 414, 431, the library's 400), is logged as
// one line on stderr and counted by status.
class Server {
public:
    Server(Routes routes, const ServerOptions& options);
    ~Server();

    // Binds the address; false (with a message on stderr) when it cannot.
    bool bind();
    int port() const { return port_; }
    // Serves until stop(); returns when every request in flight is answered.
    void run();
    // Stops taking connections; run() returns once the requests in flight
    // are done. Safe from any thread (not from a signal handler).
    void stop();

    Metrics& metrics() { return metrics_; }

private:
    void handle(const Routes& routes, const Request& request, Response& response);
    // Logs and counts an answer the connection watch gave without the library.
    void answeredByWatch(int status, const std::string& method, const std::string& path);

    const ServerOptions options_;
    Metrics metrics_;
    std::unique_ptr<Routes> routes_;
    RenderPool pool_;
    std::unique_ptr<ConnectionWatch> watch_;
    std::unique_ptr<httplib::Server> http_;
    int port_ = 0;
};

} // namespace web
