#pragma once

#include <QString>

namespace printing {

// What the print service says about a queue just before a sheet is sent.
enum class QueueState {
    Ready,       // exists, enabled, accepting jobs
    NotFound,    // the service answers but has no such queue (removed)
    ServiceDown, // the print service cannot be reached
    Stopped,     // disabled (cupsdisable): a job would wait there unprinted
    Rejecting,   // not accepting jobs (cupsreject)
    Unknown,     // built without the CUPS client library: not checked
};

struct QueueStatus {
    QueueState state = QueueState::Unknown;
    QString detail; // the service's own words, for the message (may be empty)
};

// Asks the CUPS server that libcups (and Qt) use (CUPS_SERVER, client.conf).
QueueStatus queryQueue(const QString& printerName);

// Qt's CUPS print engine submits the document when QPainter::end() runs and
// drops the result of cupsPrintFile(); libcups keeps it per thread. Call this
// right after end() on the same thread: an empty string means the job was
// accepted, otherwise it is the service's reason for refusing it.
QString lastSubmitError();

} // namespace printing
