#include "sheet_problems.h"

#include "generation/driver.h"
#include "generation/random.h"

#include <array>
#include <memory>

namespace classes {

namespace {

// The problem-count choices in their order (the choice's index is what the
// generator reads); every choice prints positions 1..count.
constexpr std::array kCounts{10, 15, 20, 25, 30, 40};

} // namespace

std::vector<generation::Problem> sheetProblems(const generation::Kind& kind, int problems, std::uint64_t seed,
                                               int sheet) {
    int choice = -1;
    for (std::size_t i = 0; i < kCounts.size(); ++i) {
        if (kCounts[i] == problems)
            choice = static_cast<int>(i);
    }
    if (choice < 0 || sheet < 1)
        return {};
    // A run of a seed reseeds from seed + 1, seed + 2, ... once for each
    // section of each sheet, and each sheet writes every position it prints:
    // sheet K is the first sheet of the seed (K - 1) · sections further on,
    // so it is made alone, without the sheets before it. The sum wraps as
    // the seeds do.
    const std::uint64_t sheetSeed = seed + static_cast<std::uint64_t>(sheet - 1) * kind.sections.size();
    generation::Random random = generation::Random::withFixedSeed(sheetSeed);
    auto state = std::make_unique<generation::GenerationState>();
    generation::fillSheet(
        kind, [choice] { return choice; }, random, *state);
    std::vector<generation::Problem> out;
    out.reserve(static_cast<std::size_t>(problems));
    for (int position = 1; position <= problems; ++position)
        out.push_back(state->ProblemTable.at(position));
    return out;
}

} // namespace classes
