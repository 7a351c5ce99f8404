// The sheet loop and the duplicate rule, driven by kinds made up here whose
// rule hands out a script of candidates, so every rejection shows as a
// candidate used up.

#include "generation/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

namespace {

using generation::Candidate;
using generation::GenerationState;
using generation::Kind;
using generation::Problem;
using generation::Random;
using generation::Section;
using generation::SectionRange;

std::vector<Candidate> script;
std::size_t nextInScript = 0;

// Throws once the script is used up, which fails the test that asked for more.
Candidate scripted(Random&) {
    return script.at(nextInScript++);
}

constexpr std::array<SectionRange, generation::kChoiceCount> everyChoice(std::int32_t start, std::int32_t limit) {
    return {{{start, limit}, {start, limit}, {start, limit}, {start, limit}, {start, limit}, {start, limit}}};
}

constexpr std::array kFourSections{Section{&scripted, 3, everyChoice(1, 5)}};
constexpr Kind kFour{"four", kFourSections};

// Fills 38..40, then fills position 39 again with another tag.
constexpr std::array kRefillSections{Section{&scripted, 1, everyChoice(38, 41)},
                                     Section{&scripted, 7, everyChoice(39, 40)}};
constexpr Kind kRefill{"refill", kRefillSections};

// Section 1 fills 1..(choice + 1), section 2 fills 10..(choice + 10).
constexpr std::array kByChoiceSections{
    Section{&scripted, 4, {{{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}}}},
    Section{&scripted, 5, {{{10, 11}, {10, 12}, {10, 13}, {10, 14}, {10, 15}, {10, 16}}}},
};
constexpr Kind kByChoice{"by choice", kByChoiceSections};

constexpr Candidate a{12, 3}, b{12, 4}, c{13, 3}, d{14, 2}, e{21, 3}, f{31, 2};

std::vector<Problem> positions(const GenerationState& state, int from, int to) {
    std::vector<Problem> held;
    for (int position = from; position <= to; ++position) {
        held.push_back(state.ProblemTable.at(position));
    }
    return held;
}

class ScriptedKinds : public testing::Test {
protected:
    void SetUp() override {
        script.clear();
        nextInScript = 0;
    }

    void fill(const Kind& kind, int choice = 0) {
        generation::fillSheet(
            kind, [choice] { return choice; }, random, state);
    }

    GenerationState state;
    Random random = Random::withFixedSeed(1);
};

TEST_F(ScriptedKinds, RepeatNeedsBothMultiplicandAndMultiplierEqual) {
    script = {a, b, c, a, d};
    fill(kFour);
    EXPECT_EQ(positions(state, 1, 4), (std::vector<Problem>{{12, 3, 3}, {12, 4, 3}, {13, 3, 3}, {14, 2, 3}}));
    EXPECT_EQ(nextInScript, script.size());
}

TEST_F(ScriptedKinds, RepeatsAnyPositionOfTheSheetWhateverItsSectionAndTag) {
    // Section 2 refills position 39: the problem there, the one before it and
    // the one after it (the last position of a sheet) are all repeats, though
    // stored with another tag.
    script = {a, b, c, b, a, c, d};
    fill(kRefill);
    EXPECT_EQ(positions(state, 38, 40), (std::vector<Problem>{{12, 3, 1}, {14, 2, 7}, {13, 3, 1}}));
    EXPECT_EQ(nextInScript, script.size());
    EXPECT_EQ(state.fillLimit, 40);
    EXPECT_EQ(state.currentTag, 7);
}

TEST_F(ScriptedKinds, WhatEarlierSheetsLeftIsNoRepeat) {
    // The table already holds the very problems, at the very positions, that
    // each of three sheets of one click draws, and one of them everywhere else.
    const std::array sheet{a, b, c, d};
    for (int position = 1; position <= generation::kMaxFilledPosition; ++position) {
        const Candidate& left = sheet[static_cast<std::size_t>(std::min(position, 4) - 1)];
        state.ProblemTable.at(position) = Problem{left.multiplicand, left.multiplier, 9};
    }
    for (int copy = 0; copy < 3; ++copy) {
        script.insert(script.end(), sheet.begin(), sheet.end());
    }
    const generation::SheetInputs inputs{[] { return 3; }, [] { return 0; }, [] { return true; }};
    EXPECT_EQ(generation::runSheets(kFour, inputs, random, state), 3);
    EXPECT_EQ(nextInScript, script.size());
    EXPECT_EQ(positions(state, 1, 4), (std::vector<Problem>{{12, 3, 3}, {12, 4, 3}, {13, 3, 3}, {14, 2, 3}}));
}

TEST_F(ScriptedKinds, ReadTheChoiceAnewForEverySection) {
    script = {a, b, c, d, e, f, {41, 2}};
    for (int position = 1; position <= 20; ++position) {
        state.ProblemTable.at(position) = Problem{-1, -1, -1};
    }
    std::vector<int> answers{0, 5};
    generation::fillSheet(
        kByChoice, [&answers, calls = std::size_t{0}]() mutable { return answers.at(calls++); }, random, state);
    // Section 1 with the first choice (position 1), section 2 with the last (10..15).
    EXPECT_EQ(state.ProblemTable.at(1), (Problem{12, 3, 4}));
    EXPECT_EQ(positions(state, 10, 15),
              (std::vector<Problem>{{12, 4, 5}, {13, 3, 5}, {14, 2, 5}, {21, 3, 5}, {31, 2, 5}, {41, 2, 5}}));
    EXPECT_EQ(state.ProblemTable.at(2), (Problem{-1, -1, -1}));
    EXPECT_EQ(state.ProblemTable.at(16), (Problem{-1, -1, -1}));
    EXPECT_EQ(state.fillLimit, 16);
    EXPECT_EQ(state.currentTag, 5);
}

// Counts every call that crosses from the driver to the window and the random source.
struct Calls {
    int sheetCount = 0;
    int itemIndex = 0;
    int print = 0;
    int seeds = 0;
};

struct ClickCase {
    std::int32_t sheets;
    int failingPrint; // the print call that fails, 0 for none
    std::int32_t printed;
};

void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << c.sheets << " sheets, print " << c.failingPrint << " fails";
}

class Clicks : public testing::TestWithParam<ClickCase> {};

TEST_P(Clicks, MakeAsManySheetsAsAskedReadOnceUntilAPrintFails) {
    const ClickCase& click = GetParam();
    script.clear();
    nextInScript = 0;
    // A sheet of kRefill asks for four candidates.
    for (int sheet = 0; sheet < std::max(click.sheets, 0); ++sheet) {
        script.insert(script.end(), {a, b, c, d});
    }

    Calls calls;
    GenerationState state;
    state.ProblemTable.at(38) = Problem{-1, -1, -1};
    Random random([&calls] { return static_cast<std::uint64_t>(++calls.seeds); });
    const generation::SheetInputs inputs{
        [&] {
            ++calls.sheetCount;
            return click.sheets;
        },
        [&] {
            ++calls.itemIndex;
            return 2;
        },
        [&] { return ++calls.print != click.failingPrint; },
    };
    EXPECT_EQ(generation::runSheets(kRefill, inputs, random, state), click.printed);

    const int made = click.failingPrint != 0 ? click.failingPrint : std::max(click.sheets, 0);
    EXPECT_EQ(calls.sheetCount, 1);
    EXPECT_EQ(calls.print, made);
    EXPECT_EQ(calls.itemIndex, 2 * made);
    // One seed at construction, then one reseed per section.
    EXPECT_EQ(calls.seeds, 1 + 2 * made);
    if (made == 0) {
        EXPECT_EQ(state.ProblemTable.at(38), (Problem{-1, -1, -1}));
    }
}

INSTANTIATE_TEST_SUITE_P(SheetCounts, Clicks,
                         testing::Values(ClickCase{0, 0, 0}, ClickCase{-1, 0, 0}, ClickCase{-40, 0, 0},
                                         ClickCase{std::numeric_limits<std::int32_t>::min(), 0, 0}, ClickCase{1, 0, 1},
                                         ClickCase{3, 0, 3}, ClickCase{5, 2, 1}, ClickCase{4, 1, 0},
                                         ClickCase{4, 4, 3}));

TEST(FixedSeed, GivesTheSameSheetsEveryRun) {
    const auto click = [](std::uint64_t seed) {
        GenerationState state;
        Random random = Random::withFixedSeed(seed);
        std::vector<std::vector<Problem>> sheets;
        const generation::SheetInputs inputs{[] { return 3; }, [] { return 5; },
                                             [&] {
                                                 sheets.push_back(positions(state, 1, 40));
                                                 return true;
                                             }};
        generation::runSheets(generation::kind(generation::KindId::Kssx), inputs, random, state);
        return sheets;
    };
    EXPECT_EQ(click(99), click(99));
    EXPECT_NE(click(99), click(100));
}

} // namespace
