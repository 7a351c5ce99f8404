#pragma once

#include "problem.h"

#include <array>

namespace generation {

// One filled sheet kept as data: the problems of positions 1 to 40, which is
// everything the printer may read for any problem-count choice. A click's
// sheets are printed as they are filled; a preview, a PDF of many sheets or a
// teacher's copy keeps them like this and draws them later, unchanged.
class Sheet {
public:
    Sheet() = default;
    // Copies positions 1 to 40 of the table.
    explicit Sheet(const Table& table);

    const Problem& at(int position) const { return problems_.at(static_cast<std::size_t>(position - 1)); }
    // Writes the kept problems back into positions 1 to 40 of a table; the
    // other positions are left as they are.
    void writeTo(Table& table) const;
    // A table holding this sheet (all other positions zero).
    Table table() const;

    friend bool operator==(const Sheet&, const Sheet&) = default;

private:
    std::array<Problem, kMaxFilledPosition> problems_{};
};

} // namespace generation
