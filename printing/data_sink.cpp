/*
 * Turns sheets into JSON or CSV text, gathered in a string that goes to the device in large
 * pieces. DataSink opens its target, lets the writer put down the header, and hands it each page
 * that is not a teacher's copy; finish() closes the text and then the target. A failure on the way
 * is kept in failed_, which makes later addPage() calls return false and tells the target at the
 * end that the data is incomplete.
 */
#include "data_sink.h"

#include "page_layout.h"

#include "generation/kinds.h"

#include "generation/problem.h"

#include <QDir>

#include <cstdio>

namespace printing {

namespace {

// Large enough that writes stay few, small enough that memory stays flat.
constexpr std::size_t kFlushAt = 1 << 16;

// The largest 64-bit value has 20 digits, so 24 bytes also hold the terminating null.
void appendNumber(std::string& out, std::uint64_t n) {
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(n));
    out.append(digits, static_cast<std::size_t>(length));
}

// The sign goes out first and the magnitude through the unsigned overload: -42 becomes '-' and
// then 42.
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
        // The cast below matters where char is signed: UTF-8 bytes from 0x80 up would be negative
        // there and be escaped as control characters.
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

DataWriter::DataWriter(QIODevice& device, const DataRun& run) : device_(device), run_(run) {
    // The size is checked only after a whole sheet, so the text can run past kFlushAt; the extra
    // room often spares a reallocation.
    buffer_.reserve(kFlushAt + 4096);
}

bool DataWriter::flush() {
    if (buffer_.empty())
        return true;
    const auto size = static_cast<qint64>(buffer_.size());
    // A short write counts as a failure. The buffer is emptied either way, so the lost piece is
    // not tried again and the caller has to remember the result.
    const bool ok = device_.write(buffer_.data(), size) == size;
    buffer_.clear();
    return ok;
}

// Only fills the buffer, so a device error shows at a later flush. Must come before the first
// addSheet(), whose records follow this header.
bool DataWriter::begin() {
    if (run_.format == DataFormat::Csv) {
        buffer_ += "sheet,position,row,column,multiplicand,multiplier,product\n";
        return true;
    }
    buffer_ += "{\n  \"kind\": ";
    appendJsonString(buffer_, run_.kind->id);
    buffer_ += ",\n  \"caption\": ";
    appendJsonString(buffer_, run_.kind->caption);
    buffer_ += ",\n  \"problemsPerSheet\": ";
    appendNumber(buffer_, static_cast<std::int64_t>(run_.problems));
    buffer_ += ",\n  \"sheets\": ";
    appendNumber(buffer_, static_cast<std::int64_t>(run_.sheets));
    buffer_ += ",\n  \"seed\": \"";
    appendNumber(buffer_, run_.seed);
    buffer_ += "\",\n  \"problems\": [";
    return true;
}

bool DataWriter::addSheet(const generation::Table& table, int number) {
    // The grid the page is drawn with, and the entry each cell shows.
    PageLayout layout;
    // Only the grid is set, from the problem-count choice; no paper measurements enter the data.
    layout.grid = gridForChoice(run_.itemIndex);
    const bool json = run_.format == DataFormat::Json;
    for (std::int32_t row = 1; row <= layout.grid.rows; ++row) {
        for (std::int32_t column = 1; column <= layout.grid.columns; ++column) {
            const std::int32_t position = entryForCell(layout, row, column);
            const generation::Problem& p = table.at(position);
            // The order here must match both the CSV header in begin() and kNames below. One
            // factor is widened before multiplying, so the product is computed in 64 bits.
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
                // The comma goes before a record, not after it, so the last one leaves none
                // trailing. first_ carries over from sheet to sheet.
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
    // 65535 bytes stay in memory, 65536 are written out.
    return buffer_.size() < kFlushAt || flush();
}

// Without any record first_ is still true and the list closes as "[]". The flush sends what stayed
// below the threshold.
bool DataWriter::finish() {
    if (run_.format == DataFormat::Json)
        buffer_ += first_ ? "]\n}\n" : "\n  ]\n}\n";
    return flush();
}

// target_ is declared before writer_ and so is built first; the writer keeps a reference to the
// device of the moved target.
DataSink::DataSink(ByteTarget target, const DataRun& run)
    : target_(std::move(target)), writer_(target_.device(), run) {}

Outcome DataSink::open(const RunSize&) {
    if (!target_.open() || !writer_.begin()) {
        failed_ = true;
        return Outcome::failed(target_.failure());
    }
    return Outcome::done();
}

// A skipped teacher's copy still reports an earlier failure, so the run can stop there.
bool DataSink::addPage(const SheetPage& page) {
    if (page.teacherCopy)
        return !failed_;
    if (!writer_.addSheet(page.table, page.sheet))
        failed_ = true;
    return !failed_;
}

// The writer goes first: its last flush can still fail, and the target must know that before it
// ends.
Outcome DataSink::finish() {
    if (!writer_.finish())
        failed_ = true;
    // A regular file takes the place of the target only when every write
    // succeeded; otherwise the target stays as it was.
    return target_.end(!failed_);
}

Outcome DataSink::abandon() {
    return Outcome::failed(target_.abandon(QStringLiteral("データ")));
}

} // namespace printing
