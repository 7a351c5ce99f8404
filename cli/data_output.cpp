/*
 * Turns generated problem tables into JSON or CSV and delivers them to standard output or a file.
 * DataWriter collects text in a buffer and passes it to a QIODevice in large pieces; DataSink
 * picks that device from the destination, drives the writer and turns results into messages for
 * the user. The calls run open, then addSheet once per sheet, then finish, or abandon when the run
 * is interrupted. A write error is remembered in failed_, so finish still reports it and drops the
 * file instead of committing it.
 */
#include "data_output.h"

#include "printing/page_layout.h"

#include "generation/problem.h"

#include <QDir>

#include <cstdio>

namespace cli {

namespace {

// Large enough that writes stay few, small enough that memory stays flat.
constexpr std::size_t kFlushAt = 1 << 16;

// The largest 64-bit value has 20 digits, so 24 bytes hold it with the terminating null.
void appendNumber(std::string& out, std::uint64_t n) {
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(n));
    out.append(digits, static_cast<std::size_t>(length));
}

void appendNumber(std::string& out, std::int64_t n) {
    if (n < 0) {
        out.push_back('-');
        appendNumber(out, static_cast<std::uint64_t>(-n));
    } else {
        appendNumber(out, static_cast<std::uint64_t>(n));
    }
}

// A JSON string; the captions are plain UTF-8 without quotes, but any text
// is escaped properly all the same.
void appendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

} // namespace

DataWriter::DataWriter(QIODevice& device, const Options& options, std::uint64_t seed)
    : device_(device), options_(options), seed_(seed) {
    // The flush mark is checked only after a whole sheet, so the buffer can run past it; the extra
    // room makes a reallocation at that point less likely.
    buffer_.reserve(kFlushAt + 4096);
}

// Hands the buffer to the device in one write, and a short write counts as a failure. The buffer
// is emptied either way, so text from a failed write is lost and the caller has to remember the
// failure.
bool DataWriter::flush() {
    if (buffer_.empty())
        return true;
    const auto size = static_cast<qint64>(buffer_.size());
    const bool ok = device_.write(buffer_.data(), size) == size;
    buffer_.clear();
    return ok;
}

// Only fills the buffer, so a device that cannot be written to shows up at a later flush. JSON
// leaves the "problems" array open for addSheet to fill and finish to close. options_.kind must
// not be null here.
bool DataWriter::begin() {
    if (options_.format == Format::Csv) {
        buffer_ += "sheet,position,row,column,multiplicand,multiplier,product\n";
        return true;
    }
    buffer_ += "{\n  \"kind\": ";
    appendJsonString(buffer_, options_.kind->id);
    buffer_ += ",\n  \"caption\": ";
    appendJsonString(buffer_, options_.kind->caption);
    buffer_ += ",\n  \"problemsPerSheet\": ";
    appendNumber(buffer_, static_cast<std::int64_t>(options_.problems));
    buffer_ += ",\n  \"sheets\": ";
    appendNumber(buffer_, static_cast<std::int64_t>(options_.sheets));
    buffer_ += ",\n  \"seed\": \"";
    appendNumber(buffer_, seed_);
    buffer_ += "\",\n  \"problems\": [";
    return true;
}

bool DataWriter::addSheet(const generation::Table& table, int number) {
    // The grid the page is drawn with, and the entry each cell shows.
    printing::PageLayout layout;
    layout.grid = printing::gridForChoice(options_.itemIndex);
    const bool json = options_.format == Format::Json;
    for (std::int32_t row = 1; row <= layout.grid.rows; ++row) {
        for (std::int32_t column = 1; column <= layout.grid.columns; ++column) {
            const std::int32_t position = printing::entryForCell(layout, row, column);
            const generation::Problem& p = table.at(position);
            const std::int64_t fields[] = {number,
                                           position,
                                           row,
                                           column,
                                           p.multiplicand,
                                           p.multiplier,
                                           static_cast<std::int64_t>(p.multiplicand) * p.multiplier};
            if (json) {
                static constexpr const char* kNames[] = {
                    "{\"sheet\": ",         ", \"position\": ",   ", \"row\": ",    ", \"column\": ",
                    ", \"multiplicand\": ", ", \"multiplier\": ", ", \"product\": "};
                // The comma goes in front of each record but the first, since JSON allows none
                // after the last. first_ lives across sheets, because the records of the whole run
                // share one array.
                buffer_ += first_ ? "\n    " : ",\n    ";
                first_ = false;
                for (std::size_t i = 0; i < std::size(fields); ++i) {
                    buffer_ += kNames[i];
                    appendNumber(buffer_, fields[i]);
                }
                buffer_.push_back('}');
            } else {
                for (std::size_t i = 0; i < std::size(fields); ++i) {
                    if (i > 0)
                        buffer_.push_back(',');
                    appendNumber(buffer_, fields[i]);
                }
                buffer_.push_back('\n');
            }
        }
    }
    // True below the mark means only that nothing had to be written yet; an error may surface on a
    // later sheet or in finish.
    return buffer_.size() < kFlushAt || flush();
}

bool DataWriter::finish() {
    // With no record written, the array closes on the same line as "[]". The last flush sends
    // whatever stayed below the mark.
    if (options_.format == Format::Json)
        buffer_ += first_ ? "]\n}\n" : "\n  ]\n}\n";
    return flush();
}

// device() reads options_ and returns a reference to file_ or stdout_, so these three must be
// declared before writer_ in the class; members are initialized in declaration order.
DataSink::DataSink(const Options& options, std::uint64_t seed)
    : options_(options), file_(options.output), writer_(device(), options, seed) {}

QIODevice& DataSink::device() {
    if (options_.destination == Destination::DataFile)
        return file_.device();
    return stdout_;
}

// Builds the message from the device's current error state, adding the system's reason in brackets
// when there is one.
Outcome DataSink::failure() const {
    if (options_.destination == Destination::DataFile) {
        QString message =
            QStringLiteral("ファイル「%1」に書き込めません。").arg(QDir::toNativeSeparators(options_.output));
        if (file_.failed())
            message += QStringLiteral("（") + file_.errorString() + QStringLiteral("）");
        return {false, message};
    }
    QString message = QStringLiteral("標準出力に書き込めません。");
    if (stdout_.error() != QFileDevice::NoError)
        message += QStringLiteral("（") + stdout_.errorString() + QStringLiteral("）");
    return {false, message};
}

Outcome DataSink::open() {
    // DontCloseHandle keeps the process's own stdout open when stdout_ is closed or destroyed.
    const bool opened = options_.destination == Destination::DataFile
                            ? file_.open()
                            : stdout_.open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    if (!opened || !writer_.begin()) {
        failed_ = true;
        return failure();
    }
    return {true, {}};
}

// failed_ is not reset, so after one failed write each later call returns false too.
bool DataSink::addSheet(const generation::Table& table, int number) {
    if (!writer_.addSheet(table, number))
        failed_ = true;
    return !failed_;
}

Outcome DataSink::finish() {
    if (!writer_.finish())
        failed_ = true;
    if (options_.destination == Destination::DataFile) {
        // A regular file takes the place of the target only when every write
        // succeeded; otherwise the target stays as it was.
        if (failed_) {
            // The message is taken before cancel() touches file_, so it describes the write that
            // failed.
            const Outcome why = failure();
            file_.cancel();
            return why;
        }
        if (!file_.commit())
            return failure();
        return {true, {}};
    }
    // Both layers are flushed and checked, because a full disk or a closed pipe may show only when
    // the buffered bytes really leave the process.
    if (failed_ || !stdout_.flush() || std::fflush(stdout) != 0)
        return failure();
    return {true, {}};
}

// Skips writer_.finish(), so records still in the writer's buffer are dropped and JSON stays
// unclosed. The outcome is a failure in each case; the message tells whether partial data was left
// behind.
Outcome DataSink::abandon() {
    if (options_.destination == Destination::DataFile) {
        file_.cancel(); // removes the temporary file; the target stays as it was
        if (file_.writesInPlace())
            return {false, QStringLiteral("中断しました。ファイル「%1」のデータは途中までです。").arg(options_.output)};
        return {false, QStringLiteral("中断しました。ファイル「%1」は書き込んでいません。").arg(options_.output)};
    }
    stdout_.flush();
    return {false, QStringLiteral("中断しました。標準出力のデータは途中までです。")};
}

} // namespace cli
