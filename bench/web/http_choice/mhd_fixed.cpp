// GNU libmicrohttpd answering every GET (and POST) with a fixed body, set up as a
// server facing the network would be: epoll, a pool of two threads, at most
// kMaxConnections connections and kMaxPerAddress from one address (a
// school's tablets may all come from the one address of its router), 10 s
// without a byte in either direction ends a connection, and kMemoryLimit
// bytes per connection for its request head and the buffers (the library
// answers a longer head with 414 or 431). A request body is read and
// dropped, at most kBodyLimit bytes: 413 when its Content-Length says more,
// and a chunked one that grows longer ends the connection.
// The library sets TCP_NODELAY and corks the sockets itself. Prints its port.
#include "fixed_body.h"

#include <microhttpd.h>

#include <netinet/in.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr unsigned kThreads = 2;
constexpr unsigned kMaxConnections = 4096;
constexpr unsigned kMaxPerAddress = 2048;
constexpr unsigned kTimeoutSeconds = 10;
constexpr std::size_t kMemoryLimit = 16 * 1024;
constexpr std::size_t kBodyLimit = 16 * 1024;

struct Answers {
    MHD_Response* body;
    MHD_Response* notAllowed;
    MHD_Response* tooLarge;
};

// Bytes of a request's body read so far; the access handler's per-request
// state (its address in *state marks the calls after the first).
struct Upload {
    std::size_t bytes = 0;
};

MHD_Result answer(void* cls, MHD_Connection* connection, const char*, const char* method, const char*, const char*,
                  std::size_t* uploadSize, void** state) {
    const auto* answers = static_cast<const Answers*>(cls);
    auto* upload = static_cast<Upload*>(*state);
    if (upload == nullptr) {
        // The first call, right after the head. An answer queued now ends
        // the connection after it (the library reads no body and no later
        // request then), so only refusals are; the others wait for the
        // body's end, even when there is none.
        if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 && std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0 &&
            std::strcmp(method, MHD_HTTP_METHOD_POST) != 0)
            return MHD_queue_response(connection, MHD_HTTP_METHOD_NOT_ALLOWED, answers->notAllowed);
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (length != nullptr && std::strtoull(length, nullptr, 10) > kBodyLimit)
            return MHD_queue_response(connection, MHD_HTTP_CONTENT_TOO_LARGE, answers->tooLarge);
        *state = new Upload;
        return MHD_YES;
    }
    if (*uploadSize > 0) {
        upload->bytes += *uploadSize;
        *uploadSize = 0;
        // No answer can be queued while a body arrives: the connection ends.
        return upload->bytes > kBodyLimit ? MHD_NO : MHD_YES;
    }
    return MHD_queue_response(connection, MHD_HTTP_OK, answers->body);
}

void completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
    delete static_cast<Upload*>(*state);
    *state = nullptr;
}

MHD_Response* textAnswer(const char* text) {
    MHD_Response* response =
        MHD_create_response_from_buffer(std::strlen(text), const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
    return response;
}

} // namespace

int main() {
    // SIGTERM and SIGINT are waited for below; every thread the library
    // starts inherits the blocked set. SIGPIPE is ignored for the sockets.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::string body = fixedBody();
    Answers answers{};
    answers.body = MHD_create_response_from_buffer(body.size(), body.data(), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(answers.body, MHD_HTTP_HEADER_CONTENT_TYPE, "application/octet-stream");
    answers.notAllowed = textAnswer("Method Not Allowed\n");
    MHD_add_response_header(answers.notAllowed, MHD_HTTP_HEADER_ALLOW, "GET, HEAD, POST");
    answers.tooLarge = textAnswer("Content Too Large\n");

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    MHD_Daemon* daemon = MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ERROR_LOG, 0, nullptr, nullptr, &answer, &answers, MHD_OPTION_SOCK_ADDR,
        &address, MHD_OPTION_THREAD_POOL_SIZE, kThreads, MHD_OPTION_CONNECTION_LIMIT, kMaxConnections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, kMaxPerAddress, MHD_OPTION_CONNECTION_TIMEOUT, kTimeoutSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kMemoryLimit, MHD_OPTION_NOTIFY_COMPLETED, &completed, nullptr,
        MHD_OPTION_SIGPIPE_HANDLED_BY_APP, 1, MHD_OPTION_END);
    if (daemon == nullptr)
        return 1;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    std::fprintf(stderr, "listening on 127.0.0.1:%u\n", static_cast<unsigned>(info->port));

    int signal = 0;
    sigwait(&stopSignals, &signal);
    MHD_stop_daemon(daemon);
    MHD_destroy_response(answers.body);
    MHD_destroy_response(answers.notAllowed);
    MHD_destroy_response(answers.tooLarge);
    return 0;
}
