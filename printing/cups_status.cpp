#include "cups_status.h"

#include <QElapsedTimer>
#include <QFile>

#include <cups/cups.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>

namespace printing {

namespace {

// How often, in seconds, a wait on the server stops to look at the budget.
constexpr double kWaitSlice = 0.25;

std::atomic<int> processBudgetMs{kServerBudgetMs};

// IPP printer-state 5: stopped.
constexpr int kPrinterStopped = 5;

struct DestDeleter {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

// Qt names an instance of a queue "queue/instance"; the server knows the queue.
QByteArray queueOf(const QString& printerName) {
    const QByteArray full = printerName.toUtf8();
    const qsizetype slash = full.indexOf('/');
    return slash < 0 ? full : full.left(slash);
}

QString attributeText(ipp_t* response, const char* name) {
    ipp_attribute_t* attr = ippFindAttribute(response, name, IPP_TAG_ZERO);
    const char* text = attr ? ippGetString(attr, 0, nullptr) : nullptr;
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

int serverBudgetMs() {
    return processBudgetMs.load();
}

void setServerBudgetMs(int budgetMs) {
    processBudgetMs.store(std::max(1, budgetMs));
}

QString budgetSeconds(int budgetMs) {
    QString text = QString::number(budgetMs / 1000.0, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

struct PrintServer::Impl {
    explicit Impl(int budget) : budgetMs(budget) { clock.start(); }
    ~Impl() { disconnect(); }

    int budgetMs;
    QElapsedTimer clock;
    qint64 deadline = 0;
    http_t* http = nullptr;
    bool timedOut = false;

    // A request starts: its own budget from now.
    void startRequest() {
        deadline = clock.elapsed() + budgetMs;
        timedOut = false;
    }

    int remainingMs() const { return static_cast<int>(std::max<qint64>(0, deadline - clock.elapsed())); }

    // libcups asks this after every slice of a wait without an answer: go on
    // waiting (1) until the budget is spent.
    static int keepWaiting(http_t*, void* data) {
        auto* self = static_cast<Impl*>(data);
        if (self->remainingMs() > 0)
            return 1;
        self->timedOut = true;
        return 0;
    }

    void disconnect() {
        if (http)
            httpClose(http);
        http = nullptr;
    }

    // The click's connection, opened (again) when there is none or the server
    // has closed it (a restart, an idle time-out); nullopt when it is open.
    std::optional<QueueStatus> connect() {
        if (http) {
            char probe;
            const ssize_t n = ::recv(httpGetFd(http), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                disconnect();
        }
        if (http)
            return std::nullopt;
        const int allowed = remainingMs();
        if (allowed <= 0)
            return QueueStatus{QueueState::NoAnswer, QString::fromUtf8(cupsServer())};
        QElapsedTimer connecting;
        connecting.start();
        http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, allowed, nullptr);
        if (!http) {
            const bool slow = errno == ETIMEDOUT || connecting.elapsed() >= allowed;
            return QueueStatus{slow ? QueueState::NoAnswer : QueueState::ServiceDown, QString::fromUtf8(cupsServer())};
        }
        httpSetTimeout(http, kWaitSlice, &Impl::keepWaiting, this);
        return std::nullopt;
    }

    // After a call that failed: a silent server, or one that went away.
    QueueStatus failureOfCall() {
        const QString detail = QString::fromUtf8(cupsLastErrorString());
        // A connection that failed or timed out is in an unknown state.
        disconnect();
        if (timedOut)
            return {QueueState::NoAnswer, QString::fromUtf8(cupsServer())};
        return {QueueState::ServiceDown, detail};
    }
};

PrintServer::PrintServer() : PrintServer(serverBudgetMs()) {}

PrintServer::PrintServer(int budgetMs) : d_(std::make_unique<Impl>(std::max(1, budgetMs))) {}

PrintServer::~PrintServer() = default;

int PrintServer::budgetMs() const {
    return d_->budgetMs;
}

QueueStatus PrintServer::queryQueue(const QString& printerName) {
    d_->startRequest();
    if (auto down = d_->connect())
        return *down;
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queueOf(printerName).constData());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const kWanted[] = {"printer-state", "printer-state-message", "printer-is-accepting-jobs"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(kWanted)), nullptr,
                  kWanted);
    const IppPtr response(cupsDoRequest(d_->http, request, "/")); // frees the request
    if (!response)
        return d_->failureOfCall();
    const ipp_status_t status = ippGetStatusCode(response.get());
    const QString said = QString::fromUtf8(cupsLastErrorString());
    if (status == IPP_STATUS_ERROR_NOT_FOUND)
        return {QueueState::NotFound, said};
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
        return {QueueState::ServiceDown, said};
    if (status >= IPP_STATUS_ERROR_BAD_REQUEST)
        return {QueueState::Failed, said};
    ipp_attribute_t* state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
    if (state && ippGetInteger(state, 0) == kPrinterStopped)
        return {QueueState::Stopped, attributeText(response.get(), "printer-state-message")};
    ipp_attribute_t* accepting = ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    if (accepting && !ippGetBoolean(accepting, 0))
        return {QueueState::Rejecting, attributeText(response.get(), "printer-state-message")};
    return {QueueState::Ready, {}};
}

QueueStatus PrintServer::defaultDestination() {
    d_->startRequest();
    if (auto down = d_->connect())
        return *down;
    // With no name this asks only the given connection (a named look-up that
    // fails would go on to search the network on the library's own one).
    const std::unique_ptr<cups_dest_t, DestDeleter> dest(cupsGetNamedDest(d_->http, nullptr, nullptr));
    if (dest) {
        QString name = QString::fromUtf8(dest->name);
        if (dest->instance)
            name += QLatin1Char('/') + QString::fromUtf8(dest->instance);
        return {QueueState::Ready, name};
    }
    const ipp_status_t status = cupsLastError();
    if (d_->timedOut || status == IPP_STATUS_ERROR_INTERNAL || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
        return d_->failureOfCall();
    return {QueueState::NotFound, QString::fromUtf8(cupsLastErrorString())};
}

SubmitResult PrintServer::submitFile(const QString& printerName, const QString& path, const QByteArray& title,
                                     const JobOptions& options) {
    d_->startRequest();
    if (auto down = d_->connect())
        return {down->state, down->detail};
    // One Print-Job request with the document, on this connection only:
    // cupsPrintFile2 looks the destination up first and, when that look-up
    // fails, searches again on the library's own connection, without our
    // budget.
    const QByteArray queue = queueOf(printerName);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.constData());
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // Sent even when empty, as Qt does: without it the server names the job "Untitled".
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "application/pdf");
    std::vector<cups_option_t> list;
    list.reserve(options.size());
    for (const auto& [name, value] : options)
        list.push_back({const_cast<char*>(name.constData()), const_cast<char*>(value.constData())});
    cupsEncodeOptions2(request, int(list.size()), list.data(), IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, int(list.size()), list.data(), IPP_TAG_JOB);
    const QByteArray resource = "/printers/" + queue;
    // Sent in steps rather than with cupsDoFileRequest, so that a silence
    // after the document went out whole is told apart from a job that never
    // left: the first may well be in the queue already.
    const IppPtr owned(request);
    QFile document(path);
    if (!document.open(QIODevice::ReadOnly))
        return {QueueState::Failed, document.errorString()};
    // The length is the whole body: the request, then the document.
    http_status_t sending = cupsSendRequest(d_->http, request, resource.constData(),
                                            ippLength(request) + static_cast<size_t>(document.size()));
    bool whole = sending == HTTP_STATUS_CONTINUE;
    std::vector<char> chunk(1 << 16);
    while (whole) {
        const qint64 n = document.read(chunk.data(), static_cast<qint64>(chunk.size()));
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        sending = cupsWriteRequestData(d_->http, chunk.data(), static_cast<size_t>(n));
        whole = sending == HTTP_STATUS_CONTINUE;
    }
    if (!whole) {
        if (d_->timedOut || sending == HTTP_STATUS_ERROR) {
            const QueueStatus why = d_->failureOfCall();
            return {why.state, why.detail};
        }
        // The server turned the request down before it was read (a refusal
        // in HTTP terms, such as 401 or 403).
        const QString said = QString::fromUtf8(httpStatus(sending));
        d_->disconnect();
        return {QueueState::Failed, said};
    }
    const IppPtr response(cupsGetResponse(d_->http, resource.constData()));
    if (!response) {
        if (d_->timedOut) {
            d_->disconnect();
            return {QueueState::NoAnswerAfterSending, QString::fromUtf8(cupsServer())};
        }
        const QueueStatus why = d_->failureOfCall();
        return {why.state, why.detail};
    }
    const ipp_status_t status = ippGetStatusCode(response.get());
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
        return {QueueState::ServiceDown, QString::fromUtf8(cupsLastErrorString())};
    if (status >= IPP_STATUS_ERROR_BAD_REQUEST)
        return {QueueState::Failed, QString::fromUtf8(cupsLastErrorString())};
    return {QueueState::Ready, {}};
}

NoDefaultService::NoDefaultService() : server_(cupsServer()), port_(ippPort()) {
    // A path below a file is never a socket.
    cupsSetServer("/dev/null/no-print-service");
}

NoDefaultService::~NoDefaultService() {
    cupsSetServer(server_.constData());
    ippSetPort(port_);
}

} // namespace printing
