#include "driver.h"

#include <algorithm>

#include <array>
#include <cstddef>

namespace generation {

namespace {

// Which positions the sheet being filled has written so far, indexed by
// position (index 0 unused). Whatever earlier sheets left in the other
// positions counts as empty.
using WrittenPositions = std::array<bool, kMaxFilledPosition + 1>;

// A repeat has the multiplicand and the multiplier of a problem this sheet has
// written, at any position; the tag plays no part.
bool isRepeat(const Candidate& candidate, const Table& table, const WrittenPositions& written) {
    for (int position = 1; position <= kMaxFilledPosition; ++position) {
        if (written[static_cast<std::size_t>(position)]) {
            const Problem& held = table.at(position);
            if (held.multiplicand == candidate.multiplicand && held.multiplier == candidate.multiplier) {
                return true;
            }
        }
    }
    return false;
}

void fillSection(const Section& section, int choice, Random& random, GenerationState& state,
                 WrittenPositions& written) {
    // Throws std::out_of_range for a choice outside 0..5.
    const SectionRange range = section.ranges.at(static_cast<std::size_t>(choice));
    state.fillLimit = range.limit;
    state.currentTag = section.tag;
    random.reseed();

    // No limit on attempts: this ends because every rule admits more problems
    // than the sheet can already hold when the section reaches its last
    // position. Any change to a rule or a range has to keep that margin.
    std::int32_t position = range.start;
    while (position < state.fillLimit) {
        const Candidate candidate = section.rule(random);
        if (!isRepeat(candidate, state.ProblemTable, written)) {
            state.ProblemTable.at(position) = Problem{candidate.multiplicand, candidate.multiplier, state.currentTag};
            written.at(static_cast<std::size_t>(position)) = true;
            ++position;
        }
    }
}

} // namespace

void fillSheet(const Kind& kind, const std::function<int()>& itemIndex, Random& random, GenerationState& state) {
    WrittenPositions written{};
    for (const Section& section : kind.sections) {
        // Read anew for every section, as the window's choice is read where it is needed.
        fillSection(section, itemIndex(), random, state, written);
    }
    if (kind.afterFill != nullptr) {
        kind.afterFill(state.ProblemTable);
    }
}

std::int32_t runSheets(const Kind& kind, const SheetInputs& inputs, Random& random, GenerationState& state) {
    const std::int32_t sheets = inputs.sheetCount();
    std::int32_t printed = 0;
    for (std::int32_t sheet = 0; sheet < sheets; ++sheet) {
        fillSheet(kind, inputs.itemIndex, random, state);
        if (!inputs.printSheet()) {
            break;
        }
        ++printed;
    }
    return printed;
}

std::vector<Sheet> keepSheets(const Kind& kind, std::int32_t count, int itemIndex, Random& random,
                              GenerationState& state) {
    std::vector<Sheet> kept;
    // Room is made for a usual run at once; a count far beyond any run grows
    // the vector as sheets come rather than asking for all its memory first.
    constexpr std::int32_t kReservedAtMost = 10000;
    if (count > 0)
        kept.reserve(static_cast<std::size_t>(std::min(count, kReservedAtMost)));
    const SheetInputs inputs{
        [count] { return count; },
        [itemIndex] { return itemIndex; },
        [&kept, &state] {
            kept.emplace_back(state.ProblemTable);
            return true;
        },
    };
    runSheets(kind, inputs, random, state);
    return kept;
}

} // namespace generation
