#include "cups_status.h"

#if RIKOMIN_HAVE_CUPS
#include <cups/cups.h>

#include <memory>
#endif

namespace printing {

#if RIKOMIN_HAVE_CUPS

namespace {

struct DestDeleter {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct HttpDeleter {
    void operator()(http_t* http) const { httpClose(http); }
};

// A connection refusal and an unknown queue both come back from
// cupsGetNamedDest as "not found"; a connection of our own tells them apart.
bool serviceReachable() {
    constexpr int kTimeoutMs = 5000;
    std::unique_ptr<http_t, HttpDeleter> http(
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kTimeoutMs, nullptr));
    return http != nullptr;
}

QString option(const cups_dest_t& dest, const char* name) {
    return QString::fromUtf8(cupsGetOption(name, dest.num_options, dest.options));
}

} // namespace

QueueStatus queryQueue(const QString& printerName) {
    if (!serviceReachable())
        return {QueueState::ServiceDown, QString::fromUtf8(cupsServer())};
    // Qt names an instance of a queue "queue/instance".
    const QByteArray full = printerName.toUtf8();
    const qsizetype slash = full.indexOf('/');
    const QByteArray name = slash < 0 ? full : full.left(slash);
    const QByteArray instance = slash < 0 ? QByteArray() : full.mid(slash + 1);
    std::unique_ptr<cups_dest_t, DestDeleter> dest(
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), instance.isEmpty() ? nullptr : instance.constData()));
    if (!dest) {
        const ipp_status_t status = cupsLastError();
        if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL)
            return {QueueState::ServiceDown, QString::fromUtf8(cupsLastErrorString())};
        return {QueueState::NotFound, QString::fromUtf8(cupsLastErrorString())};
    }
    // IPP printer-state: 3 idle, 4 processing, 5 stopped.
    if (option(*dest, "printer-state") == QLatin1String("5"))
        return {QueueState::Stopped, option(*dest, "printer-state-message")};
    if (option(*dest, "printer-is-accepting-jobs") == QLatin1String("false"))
        return {QueueState::Rejecting, option(*dest, "printer-state-message")};
    return {QueueState::Ready, {}};
}

QString lastSubmitError() {
    // Anything from 0x0400 on is an error; below are successes with notes.
    if (cupsLastError() < IPP_STATUS_ERROR_BAD_REQUEST)
        return {};
    return QString::fromUtf8(cupsLastErrorString());
}

#else

QueueStatus queryQueue(const QString&) {
    return {};
}

QString lastSubmitError() {
    return {};
}

#endif

} // namespace printing
