#pragma once

#include <QString>

namespace generation {
class Table;
}

namespace cli {

// How a destination ended: done, or why not, for the user (Japanese, the
// words the window uses for the same causes).
struct Outcome {
    bool ok = false;
    QString message; // empty when ok
};

// One destination of a run. The sheet driver hands it each sheet as it is
// filled; nothing is kept between sheets, so a run of any length stays small.
class SheetSink {
public:
    virtual ~SheetSink() = default;
    // Gets the destination ready before the first sheet is filled.
    virtual Outcome open() = 0;
    // Takes sheet `number` (1-based) from the table; false stops the run.
    virtual bool addSheet(const generation::Table& table, int number) = 0;
    // Ends the output; only now is it known whether everything arrived.
    virtual Outcome finish() = 0;
    // The run was stopped part-way: drops what is unfinished (a file is not
    // written at all) and says what was and was not done.
    virtual Outcome abandon() = 0;
};

} // namespace cli
