#include "connection_watch.h"

#include <httplib.h>

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

namespace web {

namespace {

std::atomic<ConnectionWatch*> activeWatch{nullptr};
// The socket the accept() wrapper returned last on this thread: the library
// hands it to its queue right after accepting it, on the same thread.
thread_local int lastAccepted = -1;
// The connection this thread serves.
thread_local int currentFd = -1;

using AcceptFunction = int (*)(int, sockaddr*, socklen_t*);
using ReceiveFunction = ssize_t (*)(int, void*, size_t, int);
using ListenFunction = int (*)(int, int);

// The head of the request this thread is reading, as its bytes arrive: the
// library keeps reading a line until its end, however long, so an endless
// request line or header block is cut off here, before it fills memory.
struct HeadLimit {
    enum class Part { RequestLine, Headers, Done };
    Part part = Part::RequestLine;
    std::size_t bytes = 0;      // of the current part
    std::size_t lineLength = 0; // bytes of the current header line, CR not counted
    std::string start;          // the request line's first bytes, for the log
};
thread_local HeadLimit head;
// The status a head was refused with here after its request line (431): the
// library then logs its own 400, which the logger replaces with this.
thread_local int headRefusal = 0;

constexpr std::size_t kMaxRequestLine = 8192;
constexpr std::size_t kMaxHeaders = 8192;
// Of a request line, what the log needs: the method and the path's start.
constexpr std::size_t kLoggedStart = 256;

// The method and path of a request line's start; "-" for what is missing
// or is not one (a method is a token of letters).
std::pair<std::string, std::string> methodAndPath(const std::string& start) {
    const std::size_t space = start.find(' ');
    std::string method = start.substr(0, space);
    if (method.empty() || method.size() > 16 ||
        !std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return {"-", "-"};
    std::string path;
    if (space != std::string::npos) {
        const std::size_t end = start.find_first_of(" ?\r\n", space + 1);
        path = start.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1);
    }
    return {method, path.empty() ? std::string("-") : path};
}

std::string refusal(int status, const char* reason, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nX-Content-Type-Options: nosniff\r\n\r\n" + body;
}

// Counts what arrived of the head; the status to refuse it with once a part
// is too long, or 0.
int headStatus(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size && head.part != HeadLimit::Part::Done; ++i) {
        const char c = data[i];
        ++head.bytes;
        if (head.part == HeadLimit::Part::RequestLine) {
            if (head.start.size() < kLoggedStart)
                head.start += c;
            if (c == '\n') {
                head.part = HeadLimit::Part::Headers;
                head.bytes = 0;
                head.lineLength = 0;
            } else if (head.bytes > kMaxRequestLine) {
                return 414;
            }
        } else {
            if (c == '\n') {
                if (head.lineLength == 0)
                    head.part = HeadLimit::Part::Done; // the blank line: the head is whole
                head.lineLength = 0;
            } else if (c != '\r') {
                ++head.lineLength;
            }
            if (head.part != HeadLimit::Part::Done && head.bytes > kMaxHeaders)
                return 431;
        }
    }
    return 0;
}

// Sent to a connection beyond the limit, before its request is read.
const std::string& busyResponse() {
    static const std::string response = [] {
        const std::string body = "ただいま混み合っています。少し待ってから、もう一度ためしてください。\n";
        return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
               "Retry-After: 1\r\nConnection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }();
    return response;
}

} // namespace

// An answer given here, on a connection's thread, logged and counted by
// the server as its own are.
void answeredHere(int status, const std::string& start) {
    ConnectionWatch* watch = activeWatch.load();
    if (watch == nullptr || !watch->onAnswered_)
        return;
    const auto [method, path] = methodAndPath(start);
    watch->onAnswered_(status, method, path);
}

} // namespace web

// The HTTP library accepts its connections itself and keeps the socket to
// itself; this wrapper around the C library's accept() tells the watch which
// socket each new connection is. Only the library's listening loop accepts
// in this program.
extern "C" int accept(int fd, sockaddr* address, socklen_t* length) {
    static const auto next = reinterpret_cast<web::AcceptFunction>(dlsym(RTLD_NEXT, "accept"));
    const int socket = next(fd, address, length);
    if (socket >= 0) {
        web::lastAccepted = socket;
        if (web::ConnectionWatch* watch = web::activeWatch.load())
            watch->accepted(socket);
    }
    return socket;
}

// The library listens with a backlog of 5: a class's tablets opening the
// page at once would overflow it, and the kernel then completes those
// connections only as its SYN-ACK retries come round, seconds later. The
// backlog is raised to what the system allows.
extern "C" int listen(int fd, int backlog) {
    static const auto next = reinterpret_cast<web::ListenFunction>(dlsym(RTLD_NEXT, "listen"));
    return next(fd, std::max(backlog, SOMAXCONN));
}

// The library reads its requests with recv(); on a connection's own thread
// this wrapper cuts off a request head that grows past its limits, with the
// status that says so, instead of letting the library buffer it whole.
extern "C" ssize_t recv(int fd, void* buffer, size_t length, int flags) {
    static const auto next = reinterpret_cast<web::ReceiveFunction>(dlsym(RTLD_NEXT, "recv"));
    const ssize_t n = next(fd, buffer, length, flags);
    if (n <= 0 || fd != web::currentFd || (flags & MSG_PEEK) != 0)
        return n;
    const int status = web::headStatus(static_cast<const char*>(buffer), static_cast<std::size_t>(n));
    if (status == 0)
        return n;
    const std::string answer = status == 414
                                   ? web::refusal(414, "URI Too Long", "URLが長すぎます。\n")
                                   : web::refusal(431, "Request Header Fields Too Large", "ヘッダーが大きすぎます。\n");
    [[maybe_unused]] const ssize_t sent = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    // Whatever the library would write after this goes nowhere.
    ::shutdown(fd, SHUT_WR);
    web::head.part = web::HeadLimit::Part::Done;
    if (status == 414)
        web::answeredHere(414, web::head.start); // the library gives up without a word: no line read
    else
        web::headRefusal = status;
    errno = ECONNRESET;
    return -1;
}

namespace web {

// The library's queue of accepted connections, bounded.
class ConnectionQueue final : public httplib::TaskQueue {
public:
    ConnectionQueue(ConnectionWatch& watch, int threads, int waiting)
        : watch_(watch), capacity_(static_cast<std::size_t>(threads + waiting)) {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] { loop(); });
    }

    void enqueue(std::function<void()> fn) override {
        const int fd = lastAccepted;
        {
            const std::lock_guard lock(mutex_);
            if (active_ + jobs_.size() < capacity_ || fd < 0) {
                jobs_.push_back({fd, std::move(fn)});
                ready_.notify_one();
                return;
            }
        }
        // The library closes the socket in `fn`; a refused connection's
        // socket is closed here instead, and `fn` is dropped unrun.
        watch_.refuse(fd);
    }

    void shutdown() override {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

private:
    struct Job {
        int fd;
        std::function<void()> fn;
    };

    void loop() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                ++active_;
            }
            std::uint64_t generation = 0;
            watch_.begin(job.fd, generation);
            job.fn();
            watch_.end(job.fd, generation);
            const std::lock_guard lock(mutex_);
            --active_;
        }
    }

    ConnectionWatch& watch_;
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    std::size_t active_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

ConnectionWatch::ConnectionWatch(std::chrono::milliseconds deadline, Answered onAnswered)
    : deadline_(deadline), onAnswered_(std::move(onAnswered)) {
    activeWatch.store(this);
    watchdog_ = std::thread([this] { watchdog(); });
}

ConnectionWatch::~ConnectionWatch() {
    activeWatch.store(nullptr);
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    watchdog_.join();
}

httplib::TaskQueue* ConnectionWatch::newQueue(int threads, int waiting) {
    return new ConnectionQueue(*this, threads, waiting); // the library owns and deletes it
}

void ConnectionWatch::accepted(int fd) {
    const std::lock_guard lock(mutex_);
    // A socket number is reused once closed: this entry is the new connection's.
    entries_[fd] = Entry{nextGeneration_++, std::chrono::steady_clock::now(), true, false};
}

void ConnectionWatch::begin(int fd, std::uint64_t& generation) {
    currentFd = fd;
    head = HeadLimit{};
    headRefusal = 0;
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(fd);
    generation = it != entries_.end() ? it->second.generation : 0;
}

void ConnectionWatch::end(int fd, std::uint64_t generation) {
    currentFd = -1;
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(fd);
    if (it != entries_.end() && it->second.generation == generation)
        entries_.erase(it);
}

void ConnectionWatch::mark(bool reading) {
    if (currentFd < 0)
        return;
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(currentFd);
    if (it == entries_.end())
        return;
    it->second.reading = reading;
    it->second.since = std::chrono::steady_clock::now();
}

void ConnectionWatch::requestRead() {
    if (ConnectionWatch* watch = activeWatch.load())
        watch->mark(false);
}

void ConnectionWatch::responseWritten() {
    head = HeadLimit{};
    if (ConnectionWatch* watch = activeWatch.load())
        watch->mark(true);
}

int ConnectionWatch::takeRefusal() {
    return std::exchange(headRefusal, 0);
}

int ConnectionWatch::dropped() const {
    const std::lock_guard lock(mutex_);
    return dropped_;
}

void ConnectionWatch::watchdog() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, std::chrono::milliseconds(200));
        const auto now = std::chrono::steady_clock::now();
        for (auto& [fd, entry] : entries_) {
            if (entry.reading && !entry.shut && now - entry.since > deadline_) {
                // Wakes the thread blocked reading it; the library then
                // closes the connection and the entry goes.
                ::shutdown(fd, SHUT_RDWR);
                entry.shut = true;
                ++dropped_;
            }
        }
    }
}

void ConnectionWatch::refuse(int fd) {
    {
        const std::lock_guard lock(mutex_);
        entries_.erase(fd);
    }
    // Never blocks the listening loop: what the socket buffer takes is sent.
    [[maybe_unused]] const ssize_t sent =
        ::send(fd, busyResponse().data(), busyResponse().size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // A short wait for the client's request, so closing with its bytes
    // unread does not reset the connection before the answer is read.
    // Its request line, as far as it came, names the request in the log.
    std::string start;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) {
        char sink[4096];
        const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n > 0)
            start.assign(sink, std::min(static_cast<std::size_t>(n), kLoggedStart));
    }
    ::close(fd);
    if (onAnswered_) {
        const auto [method, path] = methodAndPath(start);
        onAnswered_(503, method, path);
    }
}

} // namespace web
