/*
 * Copies problems between a table and a sheet by the same 1-based positions, so a table rebuilt
 * from a sheet yields an equal sheet.
 */
#include "sheet.h"

namespace generation {

Sheet::Sheet(const Table& table) {
    for (int position = 1; position <= kMaxFilledPosition; ++position)
        problems_.at(static_cast<std::size_t>(position - 1)) = table.at(position);
}

void Sheet::writeTo(Table& table) const {
    for (int position = 1; position <= kMaxFilledPosition; ++position)
        table.at(position) = at(position);
}

Table Sheet::table() const {
    Table t;
    writeTo(t);
    return t;
}

} // namespace generation
