#include "server.h"

#include "client_slots.h"
#include "print_route.h"
#include "render_pool.h"
#include "tls.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <QString>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// How long a closing connection reads on after its answer, so that bytes the
// client still sends (a refused body) do not make the kernel reset the
// connection before the answer is read.
constexpr auto kLinger = std::chrono::milliseconds(1500);
// A refused connection's 503 is short: written at once or not at all.
constexpr auto kRefusalWrite = std::chrono::milliseconds(1000);

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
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

Response plainError(int status, const std::string& path) {
    Response response = errorResponse(status, QString::fromStdString(reasonOf(status)), answersInJson(path));
    addSecurityHeaders(response);
    return response;
}

// The address as the routes and the log name it: IPv4 clients of a
// dual-stack socket as plain IPv4.
// Raises this process's descriptor limit as far as the system allows (a
// thousand connections need more than a login shell's usual 1024) and
// returns how many connections fit under it, some kept for files, CUPS and
// refusals.
int connectionsTheDescriptorsAllow() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024 - 128;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    const rlim_t usable = limit.rlim_cur > 256 ? limit.rlim_cur - 128 : limit.rlim_cur / 2;
    return static_cast<int>(std::min<rlim_t>(usable, 1 << 20));
}

std::string addressOf(const tcp::endpoint& endpoint) {
    const net::ip::address address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

// What the log line of one answer says.
struct Exchange {
    std::string method;
    std::string path;
    Clock::time_point start = Clock::now();
    int status = 0;
    int sheets = 0;
    std::string extra;
};

class SessionBase {
public:
    virtual ~SessionBase() = default;
    // Posted to the session's own strand when the server stops.
    virtual void postStop() = 0;
};

} // namespace

class Server::Impl {
public:
    Impl(Routes routes, const ServerOptions& options, std::shared_ptr<Metrics> metrics)
        : options_(options), metrics_(std::move(metrics)), routes_(std::move(routes)),
          drawing_(options.renderThreads, options.renderQueue), printing_(1, 8),
          storing_(options.storeThreads, options.storeQueue),
          slots_(std::min(options.maxConnections, connectionsTheDescriptorsAllow()), options.connectionsPerClient,
                 std::set<std::string>(options.trustedProxies.begin(), options.trustedProxies.end())),
          ioc_(std::max(1, options.networkThreads)), acceptor_(strand_), drainTimer_(strand_), retryTimer_(strand_) {
        if (!options.tlsCertificate.empty())
            tlsFiles_ = std::make_unique<TlsFiles>(options.tlsCertificate, options.tlsKey);
    }

    ~Impl() {
        destroying_ = true;
        drawing_.stop();
        printing_.stop();
        storing_.stop();
    }

    std::string loadTls() { return tlsFiles_ ? tlsFiles_->load() : std::string(); }
    bool tls() const { return tlsFiles_ != nullptr; }

    bool bind();
    int port() const { return port_; }
    void run();
    void stop() {
        net::post(strand_, [this] { beginStop(); });
    }

    // Serving a request, for the sessions.
    const ServerOptions& options() const { return options_; }
    const Routes& routes() const { return routes_; }
    bool stopping() const { return stopping_.load(); }
    // Where a request's work runs: null for the network thread.
    RenderPool* poolFor(const Request& request) {
        switch (routes_.runsOn(request)) {
        case RunsOn::DrawingPool:
            return &drawing_;
        case RunsOn::PrintThread:
            return &printing_;
        case RunsOn::StorePool:
            return &storing_;
        case RunsOn::NetworkThread:
            break;
        }
        return nullptr;
    }

    void answered(const Exchange& exchange) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - exchange.start).count();
        metrics_->record(exchange.status, ms, exchange.sheets);
        logLine(exchange.method, exchange.path, exchange.status, ms, exchange.sheets, exchange.extra);
    }
    void refusedForOverload() { metrics_->refusedForOverload(); }

    void enter(SessionBase* session, std::weak_ptr<SessionBase> weak) {
        const std::lock_guard lock(sessionsMutex_);
        sessions_.emplace(session, std::move(weak));
    }
    void leave(SessionBase* session, const std::string& address, bool counted) {
        if (counted)
            slots_.give(address);
        bool last = false;
        {
            const std::lock_guard lock(sessionsMutex_);
            sessions_.erase(session);
            last = sessions_.empty();
        }
        if (last && stopping_ && !destroying_)
            net::post(strand_, [this] { drainTimer_.cancel(); });
    }

private:
    void accept();
    void onAccept(beast::error_code error, tcp::socket socket);
    void refuse(tcp::socket socket);
    void beginStop();

    const ServerOptions options_;
    std::shared_ptr<Metrics> metrics_;
    Routes routes_;
    RenderPool drawing_;
    RenderPool printing_; // CUPS may keep a request waiting: never on the drawing threads
    // The classes' database may keep a request waiting (PostgreSQL over the
    // network, SQLite's writer lock): never on the network or drawing threads.
    RenderPool storing_;
    ClientSlots slots_;
    std::unique_ptr<TlsFiles> tlsFiles_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> destroying_{false};
    std::mutex sessionsMutex_;
    std::unordered_map<SessionBase*, std::weak_ptr<SessionBase>> sessions_;
    // Destroyed first: its pending handlers hold the sessions, which use
    // the members above as they end.
    net::io_context ioc_;
    // The acceptor and the stop's timers are used on this strand only.
    net::strand<net::io_context::executor_type> strand_{net::make_strand(ioc_)};
    tcp::acceptor acceptor_;
    net::steady_timer drainTimer_;
    net::steady_timer retryTimer_;
    int port_ = 0;
};

namespace {

template <typename Stream> constexpr bool kIsTls = !std::is_same_v<Stream, beast::tcp_stream>;

// One client connection: reads a request within the deadline and the
// limits, hands it to the routes (on a pool when it draws or prints),
// writes the answer, logs it, and reads the next.
template <typename Stream> class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
public:
    // `keep`: what the stream needs kept alive with it (the TLS context).
    template <typename... StreamArgs>
    Session(Server::Impl& server, std::string address, std::shared_ptr<void> keep, StreamArgs&&... streamArgs)
        : server_(server), address_(std::move(address)), keep_(std::move(keep)),
          stream_(std::forward<StreamArgs>(streamArgs)...), readTimer_(stream_.get_executor()),
          buffer_(server.options().limits.maxHead + server.options().limits.maxBody + 4096),
          deliveryTimer_(stream_.get_executor()) {}

    ~Session() override {
        // Every answer written has its line, also when the server stopped
        // before its delivery was known.
        if (!unconfirmed_.empty())
            settle(lowest().socket().is_open() && delivery() == Delivery::Delivered);
        server_.leave(this, address_, true);
    }

    void start() {
        server_.enter(this, this->weak_from_this());
        if constexpr (kIsTls<Stream>) {
            lowest().expires_after(server_.options().requestDeadline);
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code error) {
                                        if (error)
                                            return self->close();
                                        self->lowest().expires_never();
                                        self->readNext();
                                    });
        } else {
            readNext();
        }
    }

    void postStop() override {
        net::post(stream_.get_executor(), [self = this->shared_from_this()] {
            // Between requests, nothing is lost by closing now; a request
            // on its way or in work is answered first (then closed, as the
            // server is stopping).
            if (self->state_ == State::Reading &&
                (!self->parser_ || (self->buffer_.size() == 0 && !self->parser_->got_some())))
                self->abandon();
        });
    }

private:
    enum class State { Reading, Working, Writing, Closing };

    beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

    void readNext() {
        if (server_.stopping() && buffer_.size() == 0)
            return closeSettled();
        state_ = State::Reading;
        timedOut_ = false;
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.options().limits.maxHead));
        parser_->body_limit(server_.options().limits.maxBody);
        lowest().expires_never();
        readTimer_.expires_after(server_.options().requestDeadline);
        readTimer_.async_wait([self = this->shared_from_this()](beast::error_code error) {
            if (error || self->state_ != State::Reading)
                return;
            self->timedOut_ = true;
            beast::error_code ignored;
            self->lowest().socket().cancel(ignored);
        });
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](beast::error_code error, std::size_t) { self->onHeader(error); });
    }

    void onHeader(beast::error_code error) {
        if (error)
            return readFailed(error);
        const auto& head = parser_->get();
        exchange_ = Exchange{};
        exchange_.method = std::string(head.method_string());
        const std::string_view target(head.target().data(), head.target().size());
        exchange_.path = std::string(target.substr(0, target.find('?')));
        BodyFraming framing;
        std::string firstLength;
        for (const auto& field : head) {
            if (field.name() == http::field::content_length) {
                const std::string value(field.value());
                if (framing.contentLengths++ == 0)
                    firstLength = value;
                else if (value != firstLength)
                    framing.lengthsAgree = false;
            } else if (field.name() == http::field::transfer_encoding) {
                framing.transferEncoding += (framing.transferEncoding.empty() ? "" : ",") + std::string(field.value());
            }
        }
        if (const int status = refuseFraming(exchange_.method, framing))
            return refuse(status);
        if (parser_->is_done())
            return onRequest();
        if (beast::iequals(head[http::field::expect], "100-continue")) {
            // The client waits for a word before it sends its body.
            auto go = std::make_shared<http::response<http::empty_body>>(http::status::continue_, head.version());
            lowest().expires_after(server_.options().writeDeadline);
            return http::async_write(stream_, *go,
                                     [self = this->shared_from_this(), go](beast::error_code error, std::size_t) {
                                         self->lowest().expires_never();
                                         if (error)
                                             return self->close();
                                         self->readBody();
                                     });
        }
        readBody();
    }

    void readBody() {
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                             if (error)
                                 return self->readFailed(error);
                             self->onRequest();
                         });
    }

    void readFailed(beast::error_code error) {
        readTimer_.cancel();
        const bool started = buffer_.size() > 0 || parser_->got_some();
        if (timedOut_) {
            // Nothing of a next request yet: an idle connection, closed
            // without a word.
            if (!started)
                return close();
            return refuseLogged(408, headSoFar());
        }
        if (error == http::error::header_limit || error == http::error::buffer_overflow) {
            // The parser keeps a complete request line: then the headers ran on.
            const int status = parser_->get().target().empty() ? statusForLongHead(headSoFar()) : 431;
            return refuseLogged(status, headSoFar());
        }
        if (error == http::error::body_limit)
            return refuseLogged(413, headSoFar());
        peerReset_ = peerReset_ || error == net::error::connection_reset || error == net::error::broken_pipe;
        if (error == http::error::end_of_stream || error == net::error::eof || error == http::error::partial_message ||
            error == net::error::connection_reset || error == net::error::operation_aborted ||
            error == net::error::broken_pipe || error.category() == net::error::get_ssl_category() ||
            error == ssl::error::stream_truncated)
            return closeSettled(); // the client went away (or the server stops); no one to answer
        return refuseLogged(400, headSoFar());
    }

    std::string headSoFar() const {
        const auto data = buffer_.data();
        return std::string(static_cast<const char*>(data.data()), std::min<std::size_t>(data.size(), 512));
    }

    // A refusal for a request whose head never parsed whole: method and
    // path for the log from what did (the parser keeps the request line
    // once it is complete, the buffer holds it until then).
    void refuseLogged(int status, const std::string& bytes) {
        exchange_ = Exchange{};
        const auto& partial = parser_->get();
        if (!partial.target().empty()) {
            exchange_.method = std::string(partial.method_string());
            const auto target = partial.target();
            exchange_.path = std::string(target.substr(0, target.find('?')));
        } else {
            std::tie(exchange_.method, exchange_.path) = requestLineOf(bytes);
        }
        refuse(status);
    }

    void refuse(int status) {
        readTimer_.cancel();
        closeAfter_ = true;
        version_ = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
        head_ = false;
        send(plainError(status, exchange_.path));
    }

    void onRequest() {
        readTimer_.cancel();
        state_ = State::Working;
        http::request<http::string_body> in = parser_->release();
        version_ = in.version();
        closeAfter_ = !in.keep_alive();
        head_ = in.method() == http::verb::head;
        exchange_.start = Clock::now();

        if (in.method() == http::verb::connect) {
            Response response = plainError(405, exchange_.path);
            response.headers.emplace_back("Allow", "GET, HEAD, POST");
            return send(std::move(response));
        }
        const std::optional<Target> target = splitTarget(std::string_view(in.target().data(), in.target().size()));
        if (!target)
            return send(plainError(400, exchange_.path));
        exchange_.path = target->path;

        Request request;
        request.method = exchange_.method;
        request.path = target->path;
        request.client = address_;
        request.tls = kIsTls<Stream>;
        for (const auto& field : in)
            request.headers.emplace_back(lower(field.name_string()), std::string(field.value()));
        std::optional<Parameters> query = decodeQuery(target->query);
        bool malformed = !query;
        if (query)
            request.query = std::move(*query);
        if (in.method() == http::verb::post &&
            lower(std::string(in[http::field::content_type])).starts_with("application/x-www-form-urlencoded")) {
            std::optional<Parameters> form = decodeQuery(in.body());
            malformed = malformed || !form;
            if (form)
                request.form = std::move(*form);
        }
        if (malformed) {
            Response response =
                errorResponse(400, QStringLiteral("URLの形がおかしいです（文字の書き方をたしかめてください）。"),
                              answersInJson(request.path));
            addSecurityHeaders(response);
            return send(std::move(response));
        }
        if (request.path == "/print")
            exchange_.extra = " client=" + server_.routes().clientOf(request);

        RenderPool* pool = server_.poolFor(request);
        if (!pool)
            return send(respond(server_.routes(), request));
        const bool taken = pool->submit([self = this->shared_from_this(), request = std::move(request)]() mutable {
            Response response = respond(self->server_.routes(), request);
            net::post(self->stream_.get_executor(),
                      [self, response = std::move(response)]() mutable { self->send(std::move(response)); });
        });
        if (!taken) {
            server_.refusedForOverload();
            Response busy = plainError(503, exchange_.path);
            busy.headers.emplace_back("Retry-After", "1");
            send(std::move(busy));
        }
    }

    static Response respond(const Routes& routes, const Request& request) {
        try {
            return routes.respond(request);
        } catch (const std::exception&) {
            Response failed = errorResponse(500, QStringLiteral("サーバーの中でエラーが起きました。"), false);
            addSecurityHeaders(failed);
            return failed;
        }
    }

    void send(Response response) {
        state_ = State::Writing;
        exchange_.status = response.status;
        exchange_.sheets = response.sheets;
        if (server_.stopping() || peerFinished())
            closeAfter_ = true;

        out_ = {};
        out_.version(version_);
        out_.result(static_cast<unsigned>(response.status));
        if (response.status != 304)
            out_.set(http::field::content_type, response.contentType);
        for (const auto& [name, value] : response.headers)
            out_.insert(name, value);
        // Ranges are not served: an answer is sent whole or not at all.
        out_.set(http::field::accept_ranges, "none");
        out_.keep_alive(!closeAfter_);
        if (head_) {
            out_.content_length(response.body.size());
        } else {
            if (response.status != 304)
                out_.body() = std::move(response.body);
            out_.prepare_payload();
        }
        lowest().expires_after(server_.options().writeDeadline);
        if (head_) {
            auto serializer = std::make_shared<http::response_serializer<http::string_body>>(out_);
            http::async_write_header(stream_, *serializer,
                                     [self = this->shared_from_this(),
                                      serializer](beast::error_code error, std::size_t) { self->onWritten(error); });
        } else {
            http::async_write(stream_, out_, [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                self->onWritten(error);
            });
        }
    }

    // Whether the client has already closed its side (plain connections
    // only; with TLS its bytes are records, not known here).
    bool peerFinished() {
        if constexpr (kIsTls<Stream>) {
            return false;
        } else {
            if (buffer_.size() > 0)
                return false; // a pipelined request is waiting
            char byte = 0;
            const ssize_t got = ::recv(lowest().socket().native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            return got == 0;
        }
    }

    void onWritten(beast::error_code error) {
        lowest().expires_never();
        if (error) {
            exchange_.extra += " unsent";
            server_.answered(exchange_);
            return close();
        }
        // Logged once the client's system has taken the answer (below).
        unconfirmed_.push_back(std::move(exchange_));
        confirmDelivery();
        if (closeAfter_)
            return linger();
        readNext();
    }

    // A written answer is only in this system's buffers. It has reached the
    // client once the client's system acknowledged every byte sent so far
    // (nothing left in the send queue); a reset instead (a client that
    // closed or reset before reading it) means it never did. Until one or
    // the other, the answers written are kept back from the log, checked
    // every 10 ms; the connection meanwhile reads its next request.
    enum class Delivery { Pending, Delivered, Lost };
    Delivery delivery() {
        const int fd = lowest().socket().native_handle();
        const auto failed = [fd] {
            int error = 0;
            socklen_t size = sizeof error;
            return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0;
        };
        int queued = 0;
        if (peerReset_ || failed() || ::ioctl(fd, SIOCOUTQ, &queued) != 0)
            return Delivery::Lost;
        if (queued != 0) {
            // A reset a read has already reported leaves the queue as it was.
            tcp_info info{};
            socklen_t size = sizeof info;
            const bool gone =
                ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
            return gone ? Delivery::Lost : Delivery::Pending;
        }
        // Empty also after a reset purged it: look again.
        return failed() ? Delivery::Lost : Delivery::Delivered;
    }

    void settle(bool delivered) {
        for (Exchange& answered : unconfirmed_) {
            if (!delivered)
                answered.extra += " unsent";
            server_.answered(answered);
        }
        unconfirmed_.clear();
    }

    void confirmDelivery() {
        if (confirming_ || unconfirmed_.empty())
            return;
        const Delivery now = delivery();
        if (now != Delivery::Pending || Clock::now() - unconfirmed_.back().start > server_.options().writeDeadline)
            return settle(now == Delivery::Delivered);
        confirming_ = true;
        deliveryTimer_.expires_after(std::chrono::milliseconds(10));
        deliveryTimer_.async_wait([self = this->shared_from_this()](beast::error_code error) {
            self->confirming_ = false;
            if (!error)
                self->confirmDelivery();
        });
    }

    // After the last answer: no more from us, then read what the client
    // still sends (a refused body) until it closes too, so that unread bytes
    // do not make this system reset the connection under the answer; then
    // close once the answers are delivered, lost, or the time is up.
    void linger() {
        state_ = State::Closing;
        lowest().expires_after(kLinger);
        if constexpr (kIsTls<Stream>) {
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->closeSettled(); });
        } else {
            beast::error_code ignored;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
            drain();
        }
    }

    void drain() {
        lowest().async_read_some(net::buffer(scratch_),
                                 [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                                     if (!error)
                                         return self->drain();
                                     self->peerReset_ = self->peerReset_ || error == net::error::connection_reset;
                                     self->closeSettled();
                                 });
    }

    // Closes once the answers kept back are delivered or lost (for at most
    // the write deadline).
    void closeSettled() {
        lowest().expires_never();
        if (unconfirmed_.empty())
            return close();
        const Delivery now = delivery();
        if (now != Delivery::Pending || Clock::now() - unconfirmed_.back().start > server_.options().writeDeadline) {
            settle(now == Delivery::Delivered);
            return close();
        }
        deliveryTimer_.expires_after(std::chrono::milliseconds(10));
        deliveryTimer_.async_wait([self = this->shared_from_this()](beast::error_code) { self->closeSettled(); });
    }

    // Stops waiting for a request that has not begun (the server is
    // stopping): the read ends as aborted, and the connection is closed once
    // the answers before are settled.
    void abandon() {
        readTimer_.cancel();
        beast::error_code ignored;
        lowest().socket().cancel(ignored);
    }

    void close() {
        state_ = State::Closing;
        if (!unconfirmed_.empty())
            settle(delivery() == Delivery::Delivered);
        deliveryTimer_.cancel();
        beast::error_code ignored;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        lowest().close();
    }

    Server::Impl& server_;
    const std::string address_;
    const std::shared_ptr<void> keep_;
    Stream stream_;
    net::steady_timer readTimer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> out_;
    Exchange exchange_;
    State state_ = State::Reading;
    unsigned version_ = 11;
    bool closeAfter_ = false;
    bool head_ = false;
    bool timedOut_ = false;
    // Answers written whose delivery is not known yet, oldest first.
    std::vector<Exchange> unconfirmed_;
    net::steady_timer deliveryTimer_;
    bool confirming_ = false;
    bool peerReset_ = false; // a read saw the client reset the connection
    std::array<char, 4096> scratch_{};
};

// A connection beyond a cap: told 503 at once and closed, without a thread
// or a read of what it sent.
class Refusal : public std::enable_shared_from_this<Refusal> {
public:
    explicit Refusal(tcp::socket socket) : stream_(std::move(socket)) {}

    void start() {
        static const std::string answer = [] {
            const std::string body = reasonOf(503) + "\n";
            return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nRetry-After: 1\r\nConnection: close\r\n\r\n" + body;
        }();
        stream_.expires_after(kRefusalWrite);
        net::async_write(stream_, net::buffer(answer), [self = shared_from_this()](beast::error_code, std::size_t) {
            beast::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            self->stream_.expires_after(kRefusalWrite);
            self->drain();
        });
    }

private:
    void drain() {
        stream_.async_read_some(net::buffer(scratch_),
                                [self = shared_from_this()](beast::error_code error, std::size_t) {
                                    if (!error)
                                        return self->drain();
                                    self->stream_.close();
                                });
    }

    beast::tcp_stream stream_;
    std::array<char, 1024> scratch_{};
};

} // namespace

bool Server::Impl::bind() {
    beast::error_code error;
    const net::ip::address address = net::ip::make_address(options_.host, error);
    if (error) {
        std::fprintf(stderr, "rikomin-web: %s は待ち受けるアドレスではありません。\n", options_.host.c_str());
        return false;
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(options_.port));
    acceptor_.open(endpoint.protocol(), error);
    if (!error) {
        // SO_REUSEADDR only: a port still in use by another server must
        // fail here, not be shared with it.
        acceptor_.set_option(net::socket_base::reuse_address(true), error);
        acceptor_.bind(endpoint, error);
    }
    if (!error)
        acceptor_.listen(net::socket_base::max_listen_connections, error);
    if (error) {
        beast::error_code ignored;
        acceptor_.close(ignored);
        return false;
    }
    port_ = acceptor_.local_endpoint().port();
    return true;
}

void Server::Impl::run() {
    accept();
    std::vector<std::thread> threads;
    for (int i = 1; i < options_.networkThreads; ++i)
        threads.emplace_back([this] { ioc_.run(); });
    ioc_.run();
    for (std::thread& thread : threads)
        thread.join();
    drawing_.stop();
    printing_.stop();
    storing_.stop();
}

void Server::Impl::accept() {
    acceptor_.async_accept(net::make_strand(ioc_),
                           [this](beast::error_code error, tcp::socket socket) { onAccept(error, std::move(socket)); });
}

void Server::Impl::onAccept(beast::error_code error, tcp::socket socket) {
    if (stopping_ || !acceptor_.is_open())
        return;
    if (error) {
        // Out of descriptors: let some connections end before the next
        // accept, instead of spinning on the error.
        retryTimer_.expires_after(std::chrono::milliseconds(50));
        retryTimer_.async_wait([this](beast::error_code) {
            if (!stopping_)
                accept();
        });
        return;
    }
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    const tcp::endpoint peer = socket.remote_endpoint(ignored);
    const std::string address = addressOf(peer);
    if (!slots_.take(address)) {
        metrics_->record(503, 0.0, 0);
        metrics_->refusedForOverload();
        logLine("-", "-", 503, 0.0, 0, " refused=connections client=" + address);
        if (tlsFiles_)
            socket.close(ignored); // plain words would be noise to a TLS client
        else
            std::make_shared<Refusal>(std::move(socket))->start();
    } else if (tlsFiles_) {
        auto context = tlsFiles_->current();
        std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(*this, address, context, std::move(socket),
                                                                        *context)
            ->start();
    } else {
        std::make_shared<Session<beast::tcp_stream>>(*this, address, nullptr, std::move(socket))->start();
    }
    accept();
}

void Server::Impl::beginStop() {
    if (stopping_.exchange(true))
        return;
    beast::error_code ignored;
    acceptor_.close(ignored);
    retryTimer_.cancel();
    std::vector<std::shared_ptr<SessionBase>> open;
    {
        const std::lock_guard lock(sessionsMutex_);
        for (const auto& [pointer, weak] : sessions_) {
            if (auto session = weak.lock())
                open.push_back(std::move(session));
        }
    }
    for (const auto& session : open)
        session->postStop();
    if (open.empty())
        return;
    drainTimer_.expires_after(options_.drainTime);
    drainTimer_.async_wait([this](beast::error_code error) {
        if (!error)
            ioc_.stop(); // what is still in flight is given up
    });
}

Server::Server(Routes routes, const ServerOptions& options, std::shared_ptr<Metrics> metrics)
    : impl_(std::make_unique<Impl>(std::move(routes), options, std::move(metrics))) {}

Server::~Server() = default;

std::string Server::loadTls() {
    return impl_->loadTls();
}

bool Server::tls() const {
    return impl_->tls();
}

bool Server::bind() {
    return impl_->bind();
}

int Server::port() const {
    return impl_->port();
}

void Server::run() {
    impl_->run();
}

void Server::stop() {
    impl_->stop();
}

} // namespace web
