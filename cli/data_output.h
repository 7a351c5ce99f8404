#pragma once

#include "options.h"
#include "sheet_sink.h"

#include "printing/output_file.h"

#include <QFile>

#include <cstdint>
#include <string>

class QIODevice;

namespace cli {

// The problems of every sheet as data, one record per printed position:
// sheet, position, row, column, multiplicand, multiplier, product. Only the
// positions the problem-count choice prints are written, in the order the
// page shows them (row by row, left to right).
//
// JSON: one object with the run's settings ("kind", "caption",
// "problemsPerSheet", "sheets", and "seed" as a decimal string, since a
// 64-bit seed does not fit a JSON reader's double) and "problems", the
// records in order. CSV: a header line, then one line per record. UTF-8,
// lines end in LF.
class DataWriter {
public:
    DataWriter(QIODevice& device, const Options& options, std::uint64_t seed);
    bool begin();
    bool addSheet(const generation::Table& table, int number);
    bool finish();

private:
    bool flush();

    QIODevice& device_;
    const Options& options_;
    std::uint64_t seed_;
    std::string buffer_;
    bool first_ = true;
};

// Data to standard output, or to a file written as a printing::OutputFile:
// a regular file whole or not at all, a FIFO or a device in place.
class DataSink : public SheetSink {
public:
    DataSink(const Options& options, std::uint64_t seed);
    Outcome open() override;
    bool addSheet(const generation::Table& table, int number) override;
    Outcome finish() override;
    Outcome abandon() override;

private:
    Outcome failure() const;
    QIODevice& device();

    const Options& options_;
    QFile stdout_;
    printing::OutputFile file_;
    DataWriter writer_;
    bool failed_ = false;
};

} // namespace cli
