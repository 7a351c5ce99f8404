#pragma once

// Runs the installed-to-be program as a user would and reads what it wrote.

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace clitest {

struct Finished {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QString errText() const { return QString::fromUtf8(err); }
};

struct RunSettings {
    // Standard output goes to this file instead of being captured.
    QString stdoutFile;
    // Run in the child between fork and exec (limits, signals).
    std::function<void()> childSetup;
    // Extra environment, NAME=value.
    QStringList environment;
};

// Command-line arguments written as plain (UTF-8) strings.
QStringList args(std::initializer_list<const char*> list);

// The program under test.
QString programPath();

// Runs rikomin-sheets with the arguments, with no display and no platform
// chosen, and waits for it (bounded).
Finished runSheets(const QStringList& args, const RunSettings& settings = {});
// The same with arguments given as bytes, as a shell gives them: QProcess
// passes its arguments as UTF-8, which a file name need not be.
Finished runSheetsWithBytes(const QList<QByteArray>& args, const RunSettings& settings = {});

// Runs rikomin-sheets on a terminal of its own (a pseudo-terminal: its
// standard input, output and error), types `typed` once `prompt` has
// appeared, and waits for it (bounded). Everything it wrote is in `out`,
// with the terminal's line ends turned back into "\n" and the typing echoed.
Finished runSheetsOnTerminal(const QStringList& args, const QByteArray& prompt, const QByteArray& typed,
                             const RunSettings& settings = {});

// The problems of a --format json run: each record's seven fields.
struct Record {
    int sheet, position, row, column, multiplicand, multiplier, product;
    friend bool operator==(const Record&, const Record&) = default;
};
struct JsonRun {
    QJsonObject header; // everything but the records
    std::vector<Record> records;
};
std::optional<JsonRun> parseJson(const QByteArray& json);

// The text of every page of a PDF (poppler's pdftotext), in page order.
QStringList pageTexts(const QString& pdfPath);

// Every page of a PDF rendered at `dpi` (poppler's pdftoppm), in page order.
std::vector<QImage> renderPages(const QString& pdfPath, int dpi);

} // namespace clitest
