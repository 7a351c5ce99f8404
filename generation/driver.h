#pragma once

#include "kinds.h"
#include "problem.h"
#include "random.h"
#include "sheet.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace generation {

// What the driver reads from the window while it runs.
struct SheetInputs {
    // Read once per click; 0 or less makes nothing.
    std::function<std::int32_t()> sheetCount;
    // The problem-count choice (0..5), read anew at every section.
    std::function<int()> itemIndex;
    // Prints the sheet now in the table; returns false to stop the click
    // (a failed print or a cancel): no further sheet is made.
    std::function<bool()> printSheet;
};

// Runs one click of a kind button: for each sheet, every section of the kind in
// order (reseed, fill by the candidate rule and the duplicate rule), the
// kind's after-fill step, then one call of printSheet.
// Returns the number of sheets printed successfully.
std::int32_t runSheets(const Kind& kind, const SheetInputs& inputs, Random& random, GenerationState& state);

// Fills one sheet (all sections and the after-fill step) without printing.
void fillSheet(const Kind& kind, const std::function<int()>& itemIndex, Random& random, GenerationState& state);

// Fills `count` sheets exactly as a click of `count` sheets would, and keeps
// each as data instead of printing it (a preview, one PDF of all sheets).
// The table is left holding the last sheet, as after a click.
std::vector<Sheet> keepSheets(const Kind& kind, std::int32_t count, int itemIndex, Random& random,
                              GenerationState& state);

} // namespace generation
