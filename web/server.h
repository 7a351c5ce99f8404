#pragma once

#include "http_framing.h"
#include "metrics.h"
#include "routes.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace web {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080; // 0: any free port (see Server::port())
    int renderThreads = 2;
    int renderQueue = 32; // sheet requests waiting for a worker; more get 503
    // Threads for requests that use the classes' database, and how many may
    // wait for one (a class of 40 sending results at once fits).
    int storeThreads = 4;
    int storeQueue = 256;
    // Threads that move bytes: every connection is served by them in turn,
    // none waits for a thread of its own. One is enough (reading, parsing and
    // writing cost a few hundredths of a millisecond a request; drawing and
    // printing have threads of their own), and a second on a small machine
    // mostly adds wake-ups: on two cores it lowered the one-sheet PDF rate by
    // about 5 %.
    int networkThreads = 1;
    // Connections open at once, in all and from one address; one more gets
    // 503 at once. Trusted proxies are capped only in all.
    int maxConnections = 2000;
    int connectionsPerClient = 32;
    std::vector<std::string> trustedProxies;
    // A request must arrive whole this long after the connection is ready
    // for it (accepted, or the previous answer written).
    std::chrono::milliseconds requestDeadline{10000};
    // An answer must be taken by the client within this.
    std::chrono::milliseconds writeDeadline{30000};
    // How long stop() lets the requests in flight finish.
    std::chrono::milliseconds drainTime{10000};
    RequestLimits limits;
    // HTTPS with this certificate chain and key (PEM); both empty: HTTP.
    std::string tlsCertificate;
    std::string tlsKey;
};

// The routes over HTTP/1.1 (Boost.Beast on Asio): a few threads serve every
// connection; sheet requests run on the drawing pool, print requests on a
// thread of their own. Every answer, also those given before a request
// reached the routes (refusals for the connection caps, 400, 408, 411,
// 413, 414, 431), is logged as one line on stderr and counted by status.
class Server {
public:
    Server(Routes routes, const ServerOptions& options, std::shared_ptr<Metrics> metrics);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Reads the certificate and key (for HTTPS): "" on success, else why
    // not. Called again, it replaces them for new connections; a pair that
    // fails to load leaves the one in use.
    std::string loadTls();
    bool tls() const;

    // Binds the address; false (with a message on stderr) when it cannot.
    bool bind();
    int port() const;
    // Serves until stop(); returns when every request in flight is
    // answered, or the drain time is over.
    void run();
    // Stops taking connections and closes idle ones; run() returns once the
    // requests in flight are done. Safe from any thread, also before run().
    void stop();

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace web
