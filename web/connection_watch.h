#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class TaskQueue;
}

namespace web {

// Keeps every client within bounds the HTTP library has no setting for:
//  - a whole request (line, headers, body) must arrive within the deadline,
//    however slowly its bytes trickle in: the library's time-out is per
//    read, so a client sending a byte a second would hold a thread for
//    ever; past the deadline the connection is shut down;
//  - a request line or header block past 8 KiB is refused (414, 431) as its
//    bytes arrive, instead of being buffered whole by the library;
//  - the listening backlog is the system's, not the library's 5, so a burst
//    of connections is accepted at once;
//  - at most `connections` connections are served at once, a few more wait,
//    and any beyond that get a 503 at once and are closed, instead of an
//    unbounded queue of sockets.
// The answers it gives itself (the 503 above, 414) never reach the
// library's logger; it hands each to `onAnswered` instead, with the method
// and path of the request as far as they arrived ("-" when they did not),
// so they are logged and counted like any other.
// It learns each connection's socket as it is accepted and sees its bytes
// as they are read (see the listen(), accept() and recv() wrappers in
// connection_watch.cpp); one watch is active per process.
class ConnectionWatch {
public:
    // Called on the thread that gave the answer: the accepting thread for
    // the 503, the connection's for the 414.
    using Answered = std::function<void(int status, const std::string& method, const std::string& path)>;

    ConnectionWatch(std::chrono::milliseconds deadline, Answered onAnswered);
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    // The library's connection queue: `threads` connections at once, up to
    // `waiting` more queued.
    httplib::TaskQueue* newQueue(int threads, int waiting);

    // On a connection's thread: the request is read, its handler runs (the
    // clock stops) ...
    static void requestRead();
    // ... and its response was written: the next request's clock starts.
    static void responseWritten();

    // On a connection's thread, once its response is logged: the status its
    // request head was refused with here after its request line (431; the
    // library then answers its own 400 into the closed socket and logs that),
    // or 0; then 0 again.
    static int takeRefusal();

    // Connections shut down for missing the deadline so far.
    int dropped() const;

    // Called by the accept() wrapper.
    void accepted(int fd);

private:
    struct Entry {
        std::uint64_t generation = 0;
        std::chrono::steady_clock::time_point since;
        bool reading = true;
        bool shut = false;
    };
    friend class ConnectionQueue;
    void begin(int fd, std::uint64_t& generation);
    void end(int fd, std::uint64_t generation);
    void mark(bool reading);
    void watchdog();
    void refuse(int fd);
    friend void answeredHere(int status, const std::string& head);

    const std::chrono::milliseconds deadline_;
    const Answered onAnswered_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<int, Entry> entries_;
    std::uint64_t nextGeneration_ = 1;
    int dropped_ = 0;
    bool stopping_ = false;
    std::thread watchdog_;
};

} // namespace web
