#pragma once

// Helpers for tests run under with-cups.sh: the private queue, its stored
// jobs, and what poppler-utils read from a stored PDF.

#include <QImage>
#include <QProcess>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace e2e {

// A print server of the tests' own (stall_listener: silent, or passing some
// requests on, or slow), for the length of a test: started with `args`,
// stopped by its process id.
class ListenerProcess {
public:
    ListenerProcess(const QString& program, const QStringList& args);
    ~ListenerProcess();
    ListenerProcess(const ListenerProcess&) = delete;
    ListenerProcess& operator=(const ListenerProcess&) = delete;

    // The port it listens on at 127.0.0.1; 0 when it did not start.
    int port() const { return port_; }

private:
    QProcess process_;
    int port_ = 0;
};

// Settings the wrapper exported; empty when not run under it (the queue's
// name also when CUPS_SERVER is not a server on the loopback).
QString queueName();
QString outputDir();
QString ppdPath();

// Runs a program to its end; its standard output, or nullopt when it could
// not start or exited with a non-zero status.
std::optional<QString> run(const QString& program, const QStringList& args);

// Jobs the server knows for the queue, finished ones included.
int jobCount();
// job-<id>.pdf files the backend has stored, in job order.
QStringList storedJobs();
// Waits until at least `count` documents are stored (bounded wait, so a lost
// job fails the test instead of hanging it).
QStringList waitForStoredJobs(int count);
// What the backend recorded for a stored job: title, copies, options.
QString jobRecord(const QString& pdfPath, const QString& key);

// The queue's default paper: its PPD key and size in points.
struct Paper {
    QString key;
    QSizeF points;
};
std::optional<Paper> queueDefaultPaper();

struct PdfFacts {
    int pages = 0;
    QSizeF pagePoints;
    QString title;
};
std::optional<PdfFacts> pdfFacts(const QString& pdfPath);

// Image placements (one per drawing) and the distinct image objects behind them.
struct PdfImages {
    int placements = 0;
    int objects = 0;
};
std::optional<PdfImages> pdfImages(const QString& pdfPath);

// Page `page` (1-based; the first by default) rendered at `dpi`.
QImage renderPage(const QString& pdfPath, int dpi, int page = 1);

} // namespace e2e
