// Qt HTTP Server (a technical preview in Qt 6.4) answering GET / with a
// fixed body: one thread, Qt's event loop. With --tcp-nodelay, responses are
// not held back by Nagle's algorithm (Qt leaves it on). Prints its port.
#include "fixed_body.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTcpServer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// Sets TCP_NODELAY on each accepted socket before Qt wraps it.
class NoDelayServer : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override {
        const int on = 1;
        setsockopt(static_cast<int>(descriptor), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        QTcpServer::incomingConnection(descriptor);
    }
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QByteArray body = QByteArray::fromStdString(fixedBody());
    QHttpServer server;
    server.route("/", [&body] { return QHttpServerResponse("application/octet-stream", body); });
    std::signal(SIGPIPE, SIG_IGN);
    quint16 port = 0;
    if (argc > 1 && std::strcmp(argv[1], "--tcp-nodelay") == 0) {
        auto* tcp = new NoDelayServer; // owned by the server after bind()
        if (tcp->listen(QHostAddress::LocalHost, 0)) {
            server.bind(tcp);
            port = tcp->serverPort();
        }
    } else {
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    if (port == 0)
        return 1;
    std::fprintf(stderr, "listening on 127.0.0.1:%u\n", static_cast<unsigned>(port));
    return app.exec();
}
