// Boost.Beast on Asio answering every GET (and POST, its body read and
// dropped) with a fixed body, set up as a server facing the network would
// be: two threads run one io_context, every connection is asynchronous and
// kept alive, TCP_NODELAY on each accepted socket, a request head of at most
// 8 KiB and a body of at most 16 KiB, and 10 s for each request to arrive
// whole (a deadline, not an idle time-out, so a client trickling a byte at a
// time is cut off too). Connections beyond kMaxConnections are closed as
// soon as they are accepted. Prints its port.
#include "fixed_body.h"

// Boost 1.74's asio/awaitable.hpp uses std::exchange without including
// <utility>, which C++20's headers no longer bring along.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kHeaderLimit = 8 * 1024;
constexpr std::size_t kBodyLimit = 16 * 1024;
constexpr auto kRequestDeadline = std::chrono::seconds(10);
// Also the time an answer may take to leave.
constexpr auto kWriteDeadline = std::chrono::seconds(10);
constexpr int kIoThreads = 2;
constexpr int kMaxConnections = 4096;

std::atomic<int> openConnections{0};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, const std::string& body) : stream_(std::move(socket)), body_(body) {
        ++openConnections;
    }
    ~Session() { --openConnections; }

    void start() {
        // Run on the connection's strand, where every later handler runs.
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
    }

private:
    void read() {
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(kBodyLimit);
        stream_.expires_after(kRequestDeadline);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->onRead(error); });
    }

    void onRead(beast::error_code error) {
        if (error == http::error::end_of_stream || error == beast::error::timeout ||
            error == asio::error::connection_reset || error == asio::error::eof)
            return close();
        if (error == http::error::header_limit)
            return refuse(http::status::request_header_fields_too_large);
        if (error == http::error::body_limit)
            return refuse(http::status::payload_too_large);
        if (error)
            return refuse(http::status::bad_request);
        const auto& request = parser_->get();
        const bool keepAlive = request.keep_alive();
        if (request.method() != http::verb::get && request.method() != http::verb::head &&
            request.method() != http::verb::post) {
            auto answer =
                std::make_shared<http::response<http::empty_body>>(http::status::method_not_allowed, request.version());
            answer->set(http::field::allow, "GET, HEAD, POST");
            answer->keep_alive(keepAlive);
            answer->prepare_payload();
            return send(answer);
        }
        auto answer =
            std::make_shared<http::response<http::span_body<const char>>>(http::status::ok, request.version());
        answer->set(http::field::content_type, "application/octet-stream");
        answer->body() = {body_.data(), body_.size()};
        answer->keep_alive(keepAlive);
        answer->prepare_payload();
        if (request.method() == http::verb::head)
            answer->body() = {body_.data(), 0}; // the length stays that of the GET
        send(answer);
    }

    // An error status, and the connection closed after it: what is left
    // of the request cannot be told from the next one.
    void refuse(http::status status) {
        auto answer = std::make_shared<http::response<http::string_body>>(status, 11);
        answer->set(http::field::content_type, "text/plain");
        answer->body() = std::string(http::obsolete_reason(status)) + "\n";
        answer->keep_alive(false);
        answer->prepare_payload();
        send(answer);
    }

    template <class Response> void send(const std::shared_ptr<Response>& answer) {
        stream_.expires_after(kWriteDeadline);
        http::async_write(stream_, *answer, [self = shared_from_this(), answer](beast::error_code error, std::size_t) {
            if (error || answer->need_eof())
                return self->close();
            self->read();
        });
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    const std::string& body_;
};

class Listener {
public:
    Listener(asio::io_context& io, const std::string& body) : io_(io), acceptor_(io), body_(body) {
        const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        acceptor_.open(endpoint.protocol());
        acceptor_.set_option(asio::socket_base::reuse_address(true));
        acceptor_.bind(endpoint);
        acceptor_.listen(asio::socket_base::max_listen_connections);
    }

    unsigned short port() const { return acceptor_.local_endpoint().port(); }

    void accept() {
        // Each connection gets a strand of its own: two threads share them.
        acceptor_.async_accept(asio::make_strand(io_), [this](beast::error_code error, tcp::socket socket) {
            if (!error) {
                if (openConnections.load() >= kMaxConnections) {
                    socket.close(error);
                } else {
                    socket.set_option(tcp::no_delay(true), error);
                    std::make_shared<Session>(std::move(socket), body_)->start();
                }
            }
            accept();
        });
    }

private:
    asio::io_context& io_;
    tcp::acceptor acceptor_;
    const std::string& body_;
};

} // namespace

int main() {
    const std::string body = fixedBody();
    std::signal(SIGPIPE, SIG_IGN);
    asio::io_context io(kIoThreads);
    Listener listener(io, body);
    std::fprintf(stderr, "listening on 127.0.0.1:%u\n", static_cast<unsigned>(listener.port()));
    listener.accept();
    asio::signal_set stop(io, SIGTERM, SIGINT);
    stop.async_wait([&io](beast::error_code, int) { io.stop(); });
    std::vector<std::thread> threads;
    for (int i = 1; i < kIoThreads; ++i)
        threads.emplace_back([&io] { io.run(); });
    io.run();
    for (auto& thread : threads)
        thread.join();
    return 0;
}
