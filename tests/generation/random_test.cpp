/*
 * Binned draws, whole-number and real, are held against equal shares by a chi-square bound, while
 * the sequence tests compare short runs of draws taken through nextDraws. The statistical tests
 * start from fixed seeds, so their outcome repeats from run to run instead of failing now and then
 * by chance. The last test uses default-constructed sources, which have to differ from one another
 * and after every reseed.
 */
#include "generation/random.h"
#include "stats.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

namespace {

using generation::Random;

class RndRange : public testing::TestWithParam<std::int32_t> {};

TEST_P(RndRange, IsUniformOverZeroToNMinusOne) {
    const std::int32_t n = GetParam();
    Random random = Random::withFixedSeed(17);
    // Scaling with n keeps 20000 expected hits per value whatever the range; n = 10 makes 200000
    // draws.
    const int draws = 20000 * n;
    std::vector<double> counts(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < draws; ++i) {
        const std::int32_t value = random.rnd(n);
        ASSERT_GE(value, 0);
        ASSERT_LT(value, n);
        counts[static_cast<std::size_t>(value)] += 1;
    }
    const std::vector<double> expected(counts.size(), static_cast<double>(draws) / n);
    EXPECT_LT(gentest::chiSquare(counts, expected), gentest::chiSquareBound(counts.size()));
}

// The ranges the candidate rules use.
INSTANTIATE_TEST_SUITE_P(RuleRanges, RndRange, testing::Values(2, 3, 4, 5, 6, 7, 8, 9, 10));

TEST(Random, RndOfOneOrLessIsZero) {
    Random random = Random::withFixedSeed(3);
    for (const std::int32_t n : {1, 0, -7}) {
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(random.rnd(n), 0) << "n = " << n;
        }
    }
}

TEST(Random, RndHasNoModuloBiasOnLargeRanges) {
    // n = 3·2^29: reducing a 32-bit value modulo n would put three quarters
    // of the draws below 2^30 instead of two thirds.
    constexpr std::int32_t n = 3 << 29;
    Random random = Random::withFixedSeed(5);
    constexpr int draws = 60000;
    int below = 0;
    for (int i = 0; i < draws; ++i) {
        below += random.rnd(n) < (1 << 30) ? 1 : 0;
    }
    // The standard error at 60000 draws is about 0.002, so 0.015 leaves ample room for chance yet
    // stays far from the biased 0.75.
    EXPECT_NEAR(static_cast<double>(below) / draws, 2.0 / 3.0, 0.015);
}

TEST(Random, RndRealIsUniformOnTheHalfOpenUnitInterval) {
    Random random = Random::withFixedSeed(11);
    constexpr int bins = 20;
    constexpr int draws = 200000;
    std::vector<double> counts(bins, 0.0);
    for (int i = 0; i < draws; ++i) {
        const double value = random.rndReal();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
        // The range checks above keep this index inside the vector; 0.37, for instance, gives 7.4
        // and lands in bin 7.
        counts[static_cast<std::size_t>(value * bins)] += 1;
    }
    const std::vector<double> expected(bins, static_cast<double>(draws) / bins);
    EXPECT_LT(gentest::chiSquare(counts, expected), gentest::chiSquareBound(bins));
}

std::array<std::int32_t, 4> nextDraws(Random& random) {
    constexpr auto wide = std::numeric_limits<std::int32_t>::max();
    // Braces evaluate left to right, so the draw order is fixed. Three draws from nearly the full
    // 31-bit range make an accidental match between two sequences negligible.
    return {random.rnd(wide), random.rnd(wide), random.rnd(wide), random.rnd(10)};
}

TEST(Random, FixedSeedRepeatsItsSequencesAndReseedMovesOn) {
    Random first = Random::withFixedSeed(42);
    Random second = Random::withFixedSeed(42);
    const auto start = nextDraws(first);
    EXPECT_EQ(start, nextDraws(second));

    // Reseeding a fixed-seed source must itself be repeatable, so both sources are moved on and
    // compared again.
    first.reseed();
    second.reseed();
    const auto afterReseed = nextDraws(first);
    EXPECT_EQ(afterReseed, nextDraws(second));
    EXPECT_NE(afterReseed, start);

    Random other = Random::withFixedSeed(43);
    EXPECT_NE(nextDraws(other), start);
}

TEST(Random, BackToBackClockReseedsStartDifferentSequences) {
    Random random;
    std::set<std::array<std::int32_t, 4>> sequences;
    constexpr int reseeds = 2000;
    for (int i = 0; i < reseeds; ++i) {
        random.reseed();
        sequences.insert(nextDraws(random));
    }
    EXPECT_EQ(sequences.size(), static_cast<std::size_t>(reseeds));

    Random another;
    Random yetAnother;
    EXPECT_NE(nextDraws(another), nextDraws(yetAnother));
}

} // namespace
