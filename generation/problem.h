#pragma once

#include <array>
#include <cstdint>

namespace generation {

// One problem of a sheet. The field order is part of the record: multiplicand,
// multiplier, then the tag of the section that stored it (written, never read).
struct Problem {
    std::int32_t multiplicand = 0;
    std::int32_t multiplier = 0;
    std::int32_t tag = 0;

    friend constexpr bool operator==(const Problem&, const Problem&) = default;
};

inline constexpr int kTableSize = 1000;
// Only positions 1 to 40 are ever written by a fill.
inline constexpr int kMaxFilledPosition = 40;

// The table of problems, numbered from 1 like the positions on a sheet.
// All zero at start and never cleared: a fill overwrites only what it fills.
class Table {
public:
    Problem& at(int position) { return rows_.at(static_cast<std::size_t>(position - 1)); }
    const Problem& at(int position) const { return rows_.at(static_cast<std::size_t>(position - 1)); }

private:
    std::array<Problem, kTableSize> rows_{};
};

// What a fill leaves behind and what the printer reads: the table itself and
// the two values that steer the section being filled.
struct GenerationState {
    Table ProblemTable;
    std::int32_t fillLimit = 0;
    std::int32_t currentTag = 0;
};

} // namespace generation
