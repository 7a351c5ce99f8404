// Whole sheets of every kind and choice: which positions are written, which
// set each position's problem comes from, its tag, and no repeats.

#include "admissible.h"
#include "generation/driver.h"
#include "stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using generation::GenerationState;
using generation::KindId;
using generation::Problem;
using generation::Random;
using generation::Table;
using gentest::expectedSet;
using gentest::Key;

// Left in the table "by an earlier click"; no rule yields it.
constexpr Problem kMarker{-1, -1, -1};

// Problem counts behind choices 0 to 5, used only to label the test instances. What a choice
// really fills is in the layouts and can be more: choice 0 fills 40 positions under kForty.
constexpr std::array kProblemCounts{10, 15, 20, 25, 30, 40};

struct Legend {
    char symbol;
    // A view, so it must point at text that outlives the cases, as the string literals below do.
    std::string_view set;
    int tag;
};

// A layout names, per position from 1, what the sheet holds there: a legend
// symbol, '=' for a copy of the position 20 below, '.' (or beyond the end of
// the string) for a position the sheet leaves as it was.
struct SheetCase {
    KindId id;
    std::string name;
    // Indexed by choice, 0 to 5, not by problem count.
    std::array<std::string, 6> layouts;
    std::vector<Legend> legend;
};

// Kinds of one set: how many positions from 1 they fill, per choice.
SheetCase oneSet(KindId id, std::string name, std::string_view set, int tag, std::array<int, 6> filled) {
    SheetCase c{id, std::move(name), {}, {{'A', set, tag}}};
    for (std::size_t i = 0; i < filled.size(); ++i) {
        // Only filled positions are spelled out. With 15 filled the layout is fifteen 'A's, and
        // sheetMatches reads 16 to 40, beyond its end, as '.', so they must still hold the marker.
        c.layouts[i] = std::string(static_cast<std::size_t>(filled[i]), 'A');
    }
    return c;
}

// Kinds that fill all 40 positions whatever the choice, except choice 1, which fills 15.
constexpr std::array kForty{40, 15, 40, 40, 40, 40};
constexpr std::array kChosen{10, 15, 20, 25, 30, 40};

// Builds 16 cases: 13 of one set, one with copies and two that mix sets. In the kssx layouts the
// '8' sits at position 15, except for choice 1, where it is at 10. For choice 0 that lies past the
// other ten problems, so 11 to 14 stay untouched. A set's tag depends on the kind: 66x3 carries 1
// on its own sheet but 7 within kssx.
std::vector<SheetCase> sheetCases() {
    std::vector<SheetCase> cases{
        oneSet(KindId::K33x2, "k33x2", "33x2", 1, kForty),    oneSet(KindId::K63x2, "k63x2", "63x2", 1, kForty),
        oneSet(KindId::K36x2, "k36x2", "36x2", 1, kForty),    oneSet(KindId::K66x3, "k66x3", "66x3", 1, kForty),
        oneSet(KindId::K67x3, "k67x3", "67x3", 1, kChosen),   oneSet(KindId::K3sx, "k3sx", "3sx", 1, kForty),
        oneSet(KindId::K6sx, "k6sx", "6sx", 1, kForty),       oneSet(KindId::K333x2, "k333x2", "333x2", 2, kForty),
        oneSet(KindId::K336x2, "k336x2", "336x2", 2, kForty), oneSet(KindId::K363x2, "k363x2", "363x2", 2, kForty),
        oneSet(KindId::K366x2, "k366x2", "366x2", 2, kForty), oneSet(KindId::K342x3, "k342x3", "342x3", 2, kForty),
        oneSet(KindId::K334x3, "k334x3", "334x3", 2, kForty),
    };

    // Twenty filled (fifteen with 15 problems), then 21..40 copy 1..20, the
    // unfilled 16..20 included.
    SheetCase copies{KindId::K34x3, "k34x3", {}, {{'A', "34x3", 1}}};
    for (std::size_t i = 0; i < 6; ++i) {
        // Choice 1 gives 15 'A', 5 '.' and 20 '='. Position 36 must then equal position 16, which
        // still holds the marker, so the marker itself is expected in the copy.
        const std::size_t filled = i == 1 ? 15 : 20;
        copies.layouts[i] = std::string(filled, 'A') + std::string(20 - filled, '.') + std::string(20, '=');
    }
    cases.push_back(copies);

    // Sections 1..8; the sixth "6*×*" problem replaces one of an earlier section.
    cases.push_back({KindId::Kssx,
                     "kssx",
                     {
                         "1122345677....8",
                         "111222334856777",
                         "11112222334455867777",
                         "1111122222333485556677777",
                         "111111222222338444555666777777",
                         "1111111122222282333344445555666677777777",
                     },
                     {{'1', "33x2", 1},
                      {'2', "ssx2", 1},
                      {'3', "36x2", 1},
                      {'4', "66x3", 7},
                      {'5', "34x3", 1},
                      {'6', "67x3", 1},
                      {'7', "3sx", 1},
                      {'8', "6sx", 1}}});

    // From the kind without carries at the top to both sums overflowing at the bottom.
    cases.push_back({KindId::Ksssx,
                     "ksssx",
                     {
                         "aabbccddef",
                         "aaabbbcccddeeff",
                         "aaaabbbbccccddddeeff",
                         "aaaaabbbbbcccccddddeeefff",
                         "aaaaaabbbbbbccccccddddddeeefff",
                         "aaaaaaaabbbbbbbbccccccccddddddddeeeeffff",
                     },
                     {{'a', "333x2", 2},
                      {'b', "336x2", 2},
                      {'c', "363x2", 2},
                      {'d', "366x2", 2},
                      {'e', "342x3", 2},
                      {'f', "334x3", 2}}});
    return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SheetCase; failures then show the name instead of raw bytes.
void PrintTo(const SheetCase& sheetCase, std::ostream* os) {
    *os << sheetCase.name;
}

std::string describe(const Problem& p) {
    return std::to_string(p.multiplicand) + "×" + std::to_string(p.multiplier) + " tag " + std::to_string(p.tag);
}

// Walks the positions upwards and returns at the first mismatch, with a message that names the
// position and what it holds. The choice indexes layouts directly, so it must be 0 to 5.
testing::AssertionResult sheetMatches(const Table& table, const SheetCase& sheetCase, int choice) {
    const std::string& layout = sheetCase.layouts[static_cast<std::size_t>(choice)];
    // Shared by all sets of the sheet, so a problem may not come back in another section either.
    // Tags are left out of the key, and '=' positions never enter, so copies don't count as
    // repeats.
    std::set<Key> seen;
    for (int position = 1; position <= generation::kMaxFilledPosition; ++position) {
        const char symbol =
            position <= static_cast<int>(layout.size()) ? layout[static_cast<std::size_t>(position - 1)] : '.';
        const Problem& held = table.at(position);
        // The text is streamed into the result before the call returns, so callers may pass a
        // temporary string.
        const auto fail = [&](std::string_view what) {
            return testing::AssertionFailure()
                   << "position " << position << " holds " << describe(held) << ": " << what;
        };
        if (symbol == '.') {
            if (held != kMarker) {
                return fail("should be untouched");
            }
        } else if (symbol == '=') {
            // A '=' may stand only from position 21 on, because positions count from 1. The
            // position 20 below was checked earlier in this loop, so equality is enough to prove
            // the copy right.
            if (held != table.at(position - 20)) {
                return fail("should copy position " + std::to_string(position - 20));
            }
        } else {
            // The search result is dereferenced untested, so every layout symbol besides '.' and
            // '=' needs a legend entry.
            const Legend& legend = *std::find_if(sheetCase.legend.begin(), sheetCase.legend.end(),
                                                 [symbol](const Legend& l) { return l.symbol == symbol; });
            const Key key{held.multiplicand, held.multiplier};
            if (!expectedSet(legend.set).contains(key)) {
                return fail("not in the set " + std::string(legend.set));
            }
            if (held.tag != legend.tag) {
                return fail("tag should be " + std::to_string(legend.tag));
            }
            if (!seen.insert(key).second) {
                return fail("repeats an earlier position");
            }
        }
    }
    return testing::AssertionSuccess();
}

std::unique_ptr<GenerationState> markedState() {
    auto state = std::make_unique<GenerationState>();
    // Marks the table to its very end, beyond the last position a sheet may fill, so that a stray
    // write there shows up too.
    for (int position = 1; position <= generation::kTableSize; ++position) {
        state->ProblemTable.at(position) = kMarker;
    }
    return state;
}

class Sheets : public testing::TestWithParam<std::tuple<SheetCase, int>> {};

// Runs 25 sheets on one state and checks each from the printing callback, while the table still
// holds it. Nothing here clears the table between sheets, so an untouched position has to keep its
// marker through all of them.
TEST_P(Sheets, HoldTheirLayout) {
    // No structured binding: clang before 16 cannot capture one in a lambda.
    const SheetCase& sheetCase = std::get<0>(GetParam());
    const int choice = std::get<1>(GetParam());
    auto state = markedState();
    // The choice stays below 100, so each pair of kind and choice gets its own seed (an id of 3
    // with choice 2 would give 302), and a failure repeats on the next run.
    Random random = Random::withFixedSeed(static_cast<std::uint64_t>(100 * static_cast<int>(sheetCase.id) + choice));
    // Being constexpr, it can be read in the lambda below without a capture.
    constexpr int sheets = 25;
    int printed = 0;
    const generation::SheetInputs inputs{
        [] { return sheets; },
        [choice] { return choice; },
        [&] {
            ++printed;
            // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a lambda
            // returning bool can't do.
            EXPECT_TRUE(sheetMatches(state->ProblemTable, sheetCase, choice)) << "sheet " << printed;
            return true;
        },
    };
    // Checks two separate counts: what runSheets reports here, and how often it called back, next.
    EXPECT_EQ(generation::runSheets(generation::kind(sheetCase.id), inputs, random, *state), sheets);
    EXPECT_EQ(printed, sheets);
    // One look after the last sheet covers all 25, since no rule can put the marker back once it
    // is overwritten.
    for (int position = generation::kMaxFilledPosition + 1; position <= generation::kTableSize; ++position) {
        ASSERT_EQ(state->ProblemTable.at(position), kMarker) << "position " << position;
    }
}

// Crosses the 16 cases with choices 0 to 5 (the end of Range is exclusive) into 96 tests, named
// like k34x3_15 for choice 1.
INSTANTIATE_TEST_SUITE_P(EveryKindAndChoice, Sheets,
                         testing::Combine(testing::ValuesIn(sheetCases()), testing::Range(0, 6)), [](const auto& info) {
                             return std::get<0>(info.param).name + "_" +
                                    std::to_string(kProblemCounts[static_cast<std::size_t>(std::get<1>(info.param))]);
                         });

struct UniformKind {
    KindId id;
    std::string_view set;
};

void PrintTo(const UniformKind& uniform, std::ostream* os) {
    *os << uniform.set;
}

class SheetFrequencies : public testing::TestWithParam<UniformKind> {};

// Each new position takes any problem not yet on the sheet with equal chance,
// so over many sheets every admissible problem turns up about equally often.
// (Repeats being excluded only makes the counts more even than independent
// draws would, so the bound stays loose.)
TEST_P(SheetFrequencies, SpreadEvenlyOverTheAdmissibleProblems) {
    const auto& [id, setName] = GetParam();
    const gentest::ExpectedSet& set = expectedSet(setName);
    constexpr int choice = 1; // 15 problems
    constexpr int perSheet = 15;
    // Aims at 60 expected draws per problem: a set of 42 needs 2520 draws, which is 168 sheets of
    // 15. The division rounds up, so the expectation can't fall below 60 if these numbers change.
    const int sheets = (60 * set.size() + perSheet - 1) / perSheet;

    auto state = markedState();
    Random random = Random::withFixedSeed(7);
    std::map<Key, double> counts;
    for (int sheet = 0; sheet < sheets; ++sheet) {
        generation::fillSheet(
            generation::kind(id), [] { return choice; }, random, *state);
        // Counts only the newly drawn positions. K34x3 also writes copies from position 21 on, and
        // these would count its problems twice.
        for (int position = 1; position <= perSheet; ++position) {
            const Problem& p = state->ProblemTable.at(position);
            ++counts[{p.multiplicand, p.multiplier}];
        }
    }
    std::vector<double> observed, expected;
    for (const auto& [key, chance] : set.chance) {
        // Indexing adds a zero entry for a problem that was never drawn. Such a problem still
        // weighs in the statistic: with 60 expected it adds 60² / 60 = 60.
        observed.push_back(counts[key]);
        expected.push_back(static_cast<double>(sheets) * perSheet / set.size());
    }
    // Valid only after the loop above, which gave every problem of the set an entry. Any surplus
    // is then a problem drawn from outside the set.
    EXPECT_EQ(counts.size(), set.chance.size()) << "problems outside the set";
    // For 42 problems the bound is 41 + 6·√82 + 10, about 105.
    EXPECT_LT(gentest::chiSquare(observed, expected), gentest::chiSquareBound(observed.size()));
}

INSTANTIATE_TEST_SUITE_P(UniformKinds, SheetFrequencies,
                         testing::Values(UniformKind{KindId::K33x2, "33x2"}, UniformKind{KindId::K36x2, "36x2"},
                                         UniformKind{KindId::K66x3, "66x3"}, UniformKind{KindId::K34x3, "34x3"},
                                         UniformKind{KindId::K67x3, "67x3"}, UniformKind{KindId::K333x2, "333x2"},
                                         UniformKind{KindId::K336x2, "336x2"}, UniformKind{KindId::K363x2, "363x2"},
                                         UniformKind{KindId::K366x2, "366x2"}, UniformKind{KindId::K342x3, "342x3"},
                                         UniformKind{KindId::K334x3, "334x3"}),
                         [](const auto& info) { return "k" + std::string(info.param.set); });

TEST(SheetsAfterEarlierOnes, MayHoldWhatTheTableStillHolds) {
    // 40 of the 42 "33×2" problems left in positions 1..40. Were they counted
    // as repeats, a sheet of 15 could never hold them, nor one at the
    // position where it was left.
    const gentest::ExpectedSet& set = expectedSet("33x2");
    std::vector<Key> leftOver;
    for (const auto& [key, chance] : set.chance) {
        leftOver.push_back(key);
    }
    // Drops the last two of the 42, leaving one problem for each position a sheet can fill.
    leftOver.resize(generation::kMaxFilledPosition);

    auto state = markedState();
    Random random = Random::withFixedSeed(31);
    int samePosition = 0;
    int fromUnfilledPositions = 0;
    for (int sheet = 0; sheet < 40; ++sheet) {
        // Laid out afresh before every sheet, because the previous one has overwritten positions 1
        // to 15.
        for (int position = 1; position <= generation::kMaxFilledPosition; ++position) {
            const Key& key = leftOver[static_cast<std::size_t>(position - 1)];
            state->ProblemTable.at(position) = Problem{key.first, key.second, 1};
        }
        generation::fillSheet(
            generation::kind(KindId::K33x2), [] { return 1; }, random, *state);
        for (int position = 1; position <= 15; ++position) {
            const Problem& p = state->ProblemTable.at(position);
            const Key key{p.multiplicand, p.multiplier};
            samePosition += key == leftOver[static_cast<std::size_t>(position - 1)] ? 1 : 0;
            // Index 15 belongs to position 16, the first one a sheet of 15 doesn't write.
            fromUnfilledPositions += std::find(leftOver.begin() + 15, leftOver.end(), key) != leftOver.end() ? 1 : 0;
        }
    }
    // With even draws, 600 positions give about 600 / 42 ≈ 14 hits at the same place and 600 · 25
    // / 42 ≈ 357 from the unfilled ones, so zero is no chance result.
    EXPECT_GT(samePosition, 0);
    EXPECT_GT(fromUnfilledPositions, 0);
}

TEST(SheetsOfOneClick, ComeFromDifferentClockReseeds) {
    // Sheets of 40 made microseconds apart; equal sheets would mean equal seeds.
    for (const KindId id : {KindId::K6sx, KindId::Kssx, KindId::Ksssx}) {
        GenerationState state;
        Random random;
        // Each sheet is copied out as it is made, because the next one overwrites the same table.
        // Choice 5 fills all 40 positions for these three kinds, so no leftovers enter the
        // comparison.
        std::vector<std::vector<Problem>> sheets;
        const generation::SheetInputs inputs{
            [] { return 3; },
            [] { return 5; },
            [&] {
                std::vector<Problem> sheet;
                for (int position = 1; position <= generation::kMaxFilledPosition; ++position) {
                    sheet.push_back(state.ProblemTable.at(position));
                }
                sheets.push_back(sheet);
                return true;
            },
        };
        generation::runSheets(generation::kind(id), inputs, random, state);
        // Must stop the test on failure, as the lines below index three sheets.
        ASSERT_EQ(sheets.size(), 3U);
        EXPECT_NE(sheets[0], sheets[1]);
        EXPECT_NE(sheets[1], sheets[2]);
    }
}

} // namespace
