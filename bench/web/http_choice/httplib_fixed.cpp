// cpp-httplib answering GET / with a fixed body, its connections handled as
// rikomin-web handles them (web/server.cpp): a thread for each connection,
// up to 256, the same timeouts and keep-alive limits. With --tcp-nodelay,
// responses are not held back by Nagle's algorithm (the library's default
// leaves it on). Prints its port.
#include "fixed_body.h"

#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    const std::string body = fixedBody();
    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(256); };
    server.set_read_timeout(5);
    server.set_write_timeout(5);
    server.set_keep_alive_timeout(5);
    server.set_keep_alive_max_count(100);
    server.set_tcp_nodelay(argc > 1 && std::strcmp(argv[1], "--tcp-nodelay") == 0);
    server.Get("/", [&body](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "application/octet-stream");
    });
    std::signal(SIGPIPE, SIG_IGN);
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        return 1;
    std::fprintf(stderr, "listening on 127.0.0.1:%d\n", port);
    server.listen_after_bind();
    return 0;
}
