// A print server that takes connections and never answers, for the tests of
// a silent server. Listens on 127.0.0.1 at a free port and prints the port on
// its first line of output.
//
//   stall_listener                           takes every connection, reads
//                                            what comes and answers nothing
//   stall_listener --forward PORT --requests N
//                                            passes the first N HTTP requests
//                                            (counted over all connections) on
//                                            to 127.0.0.1:PORT and their
//                                            answers back, then goes silent
//   stall_listener --forward PORT --delay MS passes everything on, but holds
//                                            every answer back for MS
//                                            milliseconds: a slow server
//
// It runs until it is ended by its process id.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes from upstream on their way to the client, not before `due`.
struct Held {
    Clock::time_point due;
    std::string bytes;
};

struct Link {
    int client = -1;
    int upstream = -1; // -1 in the silent mode
    std::deque<Held> held;
};

int connectUpstream(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int forwardPort = 0;
    int passRequests = -1; // no limit
    int delayMs = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--forward") == 0)
            forwardPort = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--requests") == 0)
            passRequests = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--delay") == 0)
            delayMs = std::atoi(argv[i + 1]);
    }

    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = 0;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (::bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(server, 16) != 0 ||
        ::getsockname(server, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        std::perror("stall_listener");
        return 1;
    }
    std::printf("%d\n", ntohs(at.sin_port));
    std::fflush(stdout);

    std::vector<Link> links;
    int requestsSeen = 0;
    bool silent = forwardPort == 0;
    char buffer[65536];
    for (;;) {
        // Once silent, answers from upstream are no longer read (nor passed).
        const bool relaying = !silent;
        std::vector<pollfd> watch{{server, POLLIN, 0}};
        for (const Link& l : links) {
            watch.push_back({l.client, POLLIN, 0});
            if (relaying && l.upstream >= 0)
                watch.push_back({l.upstream, POLLIN, 0});
        }
        // Wake for the next held answer that falls due.
        int timeout = -1;
        const Clock::time_point now = Clock::now();
        for (const Link& l : links) {
            if (l.held.empty())
                continue;
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(l.held.front().due - now).count();
            const int ms = wait < 0 ? 0 : static_cast<int>(wait) + 1;
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        }
        if (::poll(watch.data(), watch.size(), timeout) < 0)
            continue;
        for (Link& l : links) {
            while (!l.held.empty() && l.held.front().due <= Clock::now()) {
                if (!sendAll(l.client, l.held.front().bytes.data(), static_cast<ssize_t>(l.held.front().bytes.size())))
                    break;
                l.held.pop_front();
            }
        }
        if (watch[0].revents & POLLIN) {
            const int client = ::accept(server, nullptr, nullptr);
            if (client >= 0)
                links.push_back({client, silent ? -1 : connectUpstream(forwardPort), {}});
            // (a new link is watched from the next round on)
        }
        std::size_t w = 1;
        const std::size_t watched = watch.size();
        for (std::size_t k = 0; k < links.size() && w < watched; ++k) {
            Link& l = links[k];
            const short fromClient = watch[w++].revents;
            const short fromUpstream = relaying && l.upstream >= 0 ? watch[w++].revents : 0;
            if (fromClient & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(l.client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    ::close(l.client);
                    l.client = -1;
                } else if (!silent && l.upstream >= 0) {
                    // Every request line ends in " HTTP/1.1"; the one past the
                    // allowance is kept back, and from then on nothing passes.
                    const std::string chunk(buffer, static_cast<std::size_t>(n));
                    for (std::size_t p = chunk.find(" HTTP/1.1\r\n"); p != std::string::npos;
                         p = chunk.find(" HTTP/1.1\r\n", p + 1))
                        ++requestsSeen;
                    if (passRequests >= 0 && requestsSeen > passRequests)
                        silent = true;
                    else
                        sendAll(l.upstream, buffer, n);
                }
            }
            if (!silent && l.upstream >= 0 && (fromUpstream & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(l.upstream, buffer, sizeof buffer, 0);
                if (n > 0 && delayMs > 0) {
                    l.held.push_back({Clock::now() + std::chrono::milliseconds(delayMs),
                                      std::string(buffer, static_cast<std::size_t>(n))});
                } else if (n <= 0 || !sendAll(l.client, buffer, n)) {
                    ::close(l.upstream);
                    l.upstream = -1;
                }
            }
        }
        // A link whose client left is dropped; the silent ones stay open.
        for (auto it = links.begin(); it != links.end();) {
            if (it->client < 0) {
                if (it->upstream >= 0)
                    ::close(it->upstream);
                it = links.erase(it);
            } else {
                ++it;
            }
        }
    }
}
