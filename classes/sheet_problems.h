#pragma once

#include "generation/kinds.h"
#include "generation/problem.h"

#include <cstdint>
#include <vector>

namespace classes {

// The problems of one sheet of an assignment, positions 1..problems in order
// (index 0 = position 1): the very problems the printed sheet and the pupils'
// page of that kind, count, seed and sheet show. Empty for a count that is no
// choice of the sheets (10, 15, 20, 25, 30, 40) or a sheet below 1.
std::vector<generation::Problem> sheetProblems(const generation::Kind& kind, int problems, std::uint64_t seed,
                                               int sheet);

} // namespace classes
