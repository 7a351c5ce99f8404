#pragma once

#include "byte_target.h"
#include "sheet_sink.h"

#include <cstdint>
#include <string>

class QIODevice;

namespace generation {
struct Kind;
}

namespace printing {

enum class DataFormat { Json, Csv };

// What a run of data is: the kind, the problem-count choice and its number
// of problems, the sheet count and the seed that makes the sheets again.
struct DataRun {
    const generation::Kind* kind = nullptr;
    int problems = 10;
    int itemIndex = 0;
    int sheets = 1;
    std::uint64_t seed = 0;
    DataFormat format = DataFormat::Json;
};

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
    DataWriter(QIODevice& device, const DataRun& run);
    bool begin();
    bool addSheet(const generation::Table& table, int number);
    bool finish();

private:
    bool flush();

    QIODevice& device_;
    const DataRun run_;
    std::string buffer_;
    bool first_ = true;
};

// The problems as data, on a ByteTarget: a file whole or not at all,
// standard output, or the caller's device. A teacher's copy adds nothing:
// its problems are its sheet's.
class DataSink final : public SheetSink {
public:
    DataSink(ByteTarget target, const DataRun& run);
    Outcome open(const RunSize& size) override;
    bool addPage(const SheetPage& page) override;
    Outcome finish() override;
    Outcome abandon() override;

private:
    ByteTarget target_;
    DataWriter writer_;
    bool failed_ = false;
};

} // namespace printing
