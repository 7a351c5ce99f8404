#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace printing {

// The longest one request waits on a print service that takes the connection
// but does not answer, in milliseconds: the program's own budget. Every
// request (the queue check, the default-printer look-up, the submission of a
// job) has a budget of its own: a slow service that answers each of them in
// time is not cut short because the earlier ones of the same sheet took a
// while.
inline constexpr int kServerBudgetMs = 10000;

// The budget of a PrintServer made without one, for the whole process:
// kServerBudgetMs unless set otherwise (the tests of a silent service wait
// less). A budget below 1 ms is taken as 1 ms.
int serverBudgetMs();
void setServerBudgetMs(int budgetMs);

// Sets the process's budget while alive, then puts the one before back.
class ScopedServerBudget {
public:
    explicit ScopedServerBudget(int budgetMs) : before_(serverBudgetMs()) { setServerBudgetMs(budgetMs); }
    ~ScopedServerBudget() { setServerBudgetMs(before_); }
    ScopedServerBudget(const ScopedServerBudget&) = delete;
    ScopedServerBudget& operator=(const ScopedServerBudget&) = delete;

private:
    int before_;
};

// A budget in seconds as a message gives it: "10", "1", "1.5", "0.25".
QString budgetSeconds(int budgetMs);

// What the print service says about a queue just before a sheet is sent.
enum class QueueState {
    Ready,       // exists, enabled, accepting jobs
    NotFound,    // the service answers but has no such queue (removed)
    ServiceDown, // the print service cannot be reached
    NoAnswer,    // the service took the connection but did not answer in time
    Stopped,     // disabled (cupsdisable): a job would wait there unprinted
    Rejecting,   // not accepting jobs (cupsreject)
    Failed,      // the service answered with another error (see detail)
    Unknown,     // not asked yet
    // A job was sent whole but its answer did not come in time: the service
    // may well have queued it, so it must not be sent again unasked.
    NoAnswerAfterSending,
};

struct QueueStatus {
    QueueState state = QueueState::Unknown;
    QString detail; // the service's own words, for the message (may be empty)
};

// A job's options as name and value, in the order they are sent.
using JobOptions = std::vector<std::pair<QByteArray, QByteArray>>;

struct SubmitResult {
    QueueState state = QueueState::Unknown; // Ready when the service took the job
    QString detail;
};

// The calls one click makes to the CUPS server that libcups (and Qt) use
// (CUPS_SERVER, client.conf): one connection for the whole click, opened at
// its first call, and a time budget (serverBudgetMs() unless given) for
// every request.
// Every wait on the server ends when its budget is spent, so a silent server
// ends the sheet with NoAnswer instead of holding the window for minutes.
class PrintServer {
public:
    PrintServer();
    explicit PrintServer(int budgetMs);
    ~PrintServer();
    PrintServer(const PrintServer&) = delete;
    PrintServer& operator=(const PrintServer&) = delete;

    // How long each request may wait, in milliseconds.
    int budgetMs() const;

    // The state of a queue ("queue" or Qt's "queue/instance").
    QueueStatus queryQueue(const QString& printerName);

    // The default destination (LPDEST, PRINTER, lpoptions, else the server's
    // default) in Qt's naming; Ready with the name in `detail`, NotFound when
    // there is none.
    QueueStatus defaultDestination();

    // Sends a finished document file to the queue as one job, named `title`
    // in the queue. NoAnswerAfterSending when the document went out whole but
    // the answer did not come in time.
    SubmitResult submitFile(const QString& printerName, const QString& path, const QByteArray& title,
                            const JobOptions& options);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// While alive, libcups' default connection on this thread (the one Qt's
// printer look-ups use, without any time limit) leads to a local socket that
// cannot exist, so those look-ups fail at once and find nothing; afterwards
// libcups goes back to the server it was set to. PrintServer's own
// connection is not affected.
class NoDefaultService {
public:
    NoDefaultService();
    ~NoDefaultService();
    NoDefaultService(const NoDefaultService&) = delete;
    NoDefaultService& operator=(const NoDefaultService&) = delete;

private:
    QByteArray server_;
    int port_ = 0;
};

} // namespace printing
