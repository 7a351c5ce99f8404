// The candidate rules against the problems their digit tests admit: first the
// worked-out sets against the counts and ranges they are known to have, then
// many draws of each rule against those sets and their chances.

#include "admissible.h"
#include "generation/rules.h"
#include "stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using generation::CandidateRule;
using generation::Random;
using gentest::ExpectedSet;
using gentest::expectedSet;
using gentest::Key;

int productOf(const Key& key) {
    return key.first * key.second;
}

// Drops the chances, so two sets can be compared by their problems alone even where the rules
// reach them with different frequencies.
std::set<Key> keysOf(const ExpectedSet& set) {
    std::set<Key> keys;
    for (const auto& entry : set.chance) {
        keys.insert(entry.first);
    }
    return keys;
}

// What is known of each set; 0, an empty string or -1 where nothing is stated.
struct KnownFacts {
    std::string_view name;
    int count;
    int lowestMultiplicand, highestMultiplicand;
    // The digits stand in ascending order without repeats, because the test compares this with a
    // string built from a sorted set.
    std::string_view multipliers;
    int lowestProduct, highestProduct;
    // Counts products below 1000. Zero is a real claim here, made for 334x3, so "not stated" has
    // to be -1 instead.
    int threeDigitProducts;
};

// clang-format off
const KnownFacts kFacts[] = {
    // name   count  multiplicands  multipliers    products  three-digit products
    {"33x2",      42,   10,   44,   "23456",       20,   99,   -1},
    {"63x2",      86,   20,   84,   "23456",      100,  486,   -1},
    {"36x2",      58,   12,   49,   "2345678",     30,   98,   -1},
    {"66x3",     153,   22,   59,   "23456789",   110,  495,   -1},
    {"34x3",      34,   12,   39,   "346789",     100,  171,   -1},
    {"67x3",      94,   23,   89,   "346789",     200,  801,   -1},
    {"ssx2",      38,   20,   54,   "23456",        0,    0,   -1},
    {"ssx5",      34,   12,   39,   "346789",     100,  171,   -1},
    {"3sx1",      48,   10,   44,   "23456789",     0,    0,   -1},
    {"3sx2",      58,   12,   49,   "2345678",     30,   98,   -1},
    {"3sx3",      34,   12,   39,   "346789",     100,  171,   -1},
    {"3sx",      140,   10,   49,   "23456789",    20,  171,   -1},
    {"6sx1",     150,   20,   94,   "23456789",     0,    0,   -1},
    {"6sx2",     336,   22,   99,   "23456789",     0,    0,   -1},
    {"6sx3",      94,   23,   89,   "346789",     200,  801,   -1},
    {"6sx",      580,   20,   99,   "23456789",   100,  891,   -1},
    {"333x2",    558,  100,    0,   "234567",       0,    0,  178},
    {"336x2",   1044,    0,    0,   "",             0,    0,  243},
    {"363x2",   1066,    0,    0,   "",             0,    0,  209},
    {"366x2",   2292,    0,    0,   "",             0,    0,  338},
    {"342x3",   1314,    0,    0,   "346789",       0,    0,   18},
    {"334x3",    264,  123,    0,   "346789",    1100,    0,    0},
};
// clang-format on

void PrintTo(const KnownFacts& facts, std::ostream* os) {
    *os << facts.name;
}

// The parameterised tests register under the suite name AllRules/ExpectedSets, so the plain TEST
// further down can share the name ExpectedSets without mixing fixtures.
class ExpectedSets : public testing::TestWithParam<KnownFacts> {};

TEST_P(ExpectedSets, HaveTheKnownCountAndRanges) {
    const KnownFacts& facts = GetParam();
    const ExpectedSet& set = expectedSet(facts.name);
    EXPECT_EQ(set.size(), facts.count);
    EXPECT_TRUE(set.reachedTwice.empty()) << "a problem comes from two digit combinations";

    // The minima start above anything a three-digit multiplicand and a one-digit multiplier can
    // give (at most 999 and 8991), and the maxima at 0, so the first problem replaces them all.
    int lowest = 1000, highest = 0, lowestProduct = 10000, highestProduct = 0, threeDigit = 0;
    std::set<char> multipliers;
    for (const auto& [key, chance] : set.chance) {
        lowest = std::min(lowest, key.first);
        highest = std::max(highest, key.first);
        lowestProduct = std::min(lowestProduct, productOf(key));
        highestProduct = std::max(highestProduct, productOf(key));
        // This says something only for three-digit multiplicands: 333×2 = 666 counts, 334×4 = 1336
        // does not. Two-digit multiplicands stay below 1000 with any one-digit multiplier, which
        // is why their rows state -1.
        threeDigit += productOf(key) < 1000 ? 1 : 0;
        multipliers.insert(static_cast<char>('0' + key.second));
    }
    if (facts.lowestMultiplicand != 0) {
        EXPECT_EQ(lowest, facts.lowestMultiplicand);
    }
    if (facts.highestMultiplicand != 0) {
        EXPECT_EQ(highest, facts.highestMultiplicand);
    }
    if (!facts.multipliers.empty()) {
        EXPECT_EQ(std::string(multipliers.begin(), multipliers.end()), facts.multipliers);
    }
    if (facts.lowestProduct != 0) {
        EXPECT_EQ(lowestProduct, facts.lowestProduct);
    }
    if (facts.highestProduct != 0) {
        EXPECT_EQ(highestProduct, facts.highestProduct);
    }
    if (facts.threeDigitProducts >= 0) {
        EXPECT_EQ(threeDigit, facts.threeDigitProducts);
    }
}

// The test framework wants unique names made of letters, digits and underscores, so a new row
// needs a name of its own that keeps to those characters.
INSTANTIATE_TEST_SUITE_P(AllRules, ExpectedSets, testing::ValuesIn(kFacts),
                         [](const auto& info) { return "r" + std::string(info.param.name); });

TEST(ExpectedSets, RelateAsTheKindsDescribeThem) {
    // Branches 2 and 3 and section 5 draw from wider ranges than the kinds,
    // but admit exactly the kinds' problems.
    EXPECT_EQ(keysOf(expectedSet("ssx5")), keysOf(expectedSet("34x3")));
    EXPECT_EQ(keysOf(expectedSet("3sx2")), keysOf(expectedSet("36x2")));
    EXPECT_EQ(keysOf(expectedSet("3sx3")), keysOf(expectedSet("34x3")));
    EXPECT_EQ(keysOf(expectedSet("6sx3")), keysOf(expectedSet("67x3")));

    // Branch 1 of 3sx admits the 42 problems of 33x2 and six more with multipliers 7 to 9, which
    // makes the 48 listed in kFacts. The added products stay within two digits, the largest being
    // 11×9 = 99.
    std::set<Key> noCarry = keysOf(expectedSet("33x2"));
    noCarry.insert({{10, 7}, {10, 8}, {10, 9}, {11, 7}, {11, 8}, {11, 9}});
    EXPECT_EQ(keysOf(expectedSet("3sx1")), noCarry);

    // Sharing a problem is mutual, so walking the smaller set (140 problems against 580) is enough
    // to show that the two have none in common.
    for (const Key& key : keysOf(expectedSet("3sx"))) {
        EXPECT_FALSE(expectedSet("6sx").contains(key)) << key.first << "×" << key.second;
    }

    // The captions' own examples that their kinds never yield.
    EXPECT_FALSE(expectedSet("66x3").contains({66, 3}));
    EXPECT_FALSE(expectedSet("342x3").contains({342, 3}));
    EXPECT_FALSE(expectedSet("342x3").contains({672, 3}));
    // 334×3 is 1002, below the 1100 that kFacts gives as the lowest product of this kind.
    EXPECT_FALSE(expectedSet("334x3").contains({334, 3}));
}

struct RuleCase {
    // Also the key for expectedSet and for the sample cache, so it has to be a name expectedSet
    // knows and must not be used for two different rules.
    std::string_view name;
    CandidateRule rule;
};

const RuleCase kRules[] = {
    {"33x2", &generation::rule33x2},       {"63x2", &generation::rule63x2},       {"36x2", &generation::rule36x2},
    {"66x3", &generation::rule66x3},       {"34x3", &generation::rule34x3},       {"67x3", &generation::rule67x3},
    {"ssx2", &generation::rule63x2Narrow}, {"ssx5", &generation::rule34x3Wide},   {"3sx1", &generation::rule3sxBranch1},
    {"3sx2", &generation::rule3sxBranch2}, {"3sx3", &generation::rule3sxBranch3}, {"3sx", &generation::rule3sx},
    {"6sx1", &generation::rule6sxBranch1}, {"6sx2", &generation::rule6sxBranch2}, {"6sx3", &generation::rule6sxBranch3},
    {"6sx", &generation::rule6sx},         {"333x2", &generation::rule333x2},     {"336x2", &generation::rule336x2},
    {"363x2", &generation::rule363x2},     {"366x2", &generation::rule366x2},     {"342x3", &generation::rule342x3},
    {"334x3", &generation::rule334x3},
};

// The name has to be one listed in kRules. The reference points into that table and stays valid
// for the whole run.
const RuleCase& ruleNamed(std::string_view name) {
    return *std::find_if(std::begin(kRules), std::end(kRules), [name](const RuleCase& r) { return r.name == name; });
}

struct Samples {
    std::map<Key, int> counts;
    int total = 0;
};

// Enough draws that every admissible problem is expected a hundred
// times or more; drawn once per rule and shared by the tests.
const Samples& samplesOf(const RuleCase& rule) {
    // References to map elements survive later insertions, so the samples handed out for one rule
    // stay valid while other rules are added. The keys are views of the names in kRules, which
    // outlive the cache's use.
    static std::map<std::string_view, Samples> cache;
    auto [entry, fresh] = cache.try_emplace(rule.name);
    if (fresh) {
        Samples& samples = entry->second;
        // The second term matters only for sets of more than 2000 problems: 366x2 with 2292 gets
        // 229200 draws, while 342x3 with 1314 would need 131400 and so gets 200000.
        samples.total = std::max(200000, 100 * expectedSet(rule.name).size());
        // Each rule gets a new source with the same seed, so its samples do not depend on which
        // tests ran before or were filtered out.
        Random random = Random::withFixedSeed(2024);
        for (int i = 0; i < samples.total; ++i) {
            const generation::Candidate candidate = rule.rule(random);
            ++samples.counts[{candidate.multiplicand, candidate.multiplier}];
        }
    }
    return entry->second;
}

void PrintTo(const RuleCase& rule, std::ostream* os) {
    *os << rule.name;
}

class RuleDraws : public testing::TestWithParam<RuleCase> {};

TEST_P(RuleDraws, ReachExactlyTheAdmissibleProblems) {
    const ExpectedSet& expected = expectedSet(GetParam().name);
    const Samples& samples = samplesOf(GetParam());
    // Differences are gathered into text first, so one failure lists all the offending problems
    // instead of stopping at the first.
    std::ostringstream extra, missing;
    for (const auto& [key, count] : samples.counts) {
        if (!expected.contains(key)) {
            extra << ' ' << key.first << "×" << key.second;
        }
    }
    for (const auto& [key, chance] : expected.chance) {
        if (!samples.counts.contains(key)) {
            missing << ' ' << key.first << "×" << key.second;
        }
    }
    EXPECT_EQ(extra.str(), "") << "drawn but not admissible";
    // With a hundred expected draws, a problem that can be reached stays undrawn with a chance of
    // about e^-100, so a gap here means the rule and the worked-out set disagree.
    EXPECT_EQ(missing.str(), "") << "admissible but never drawn";
}

TEST_P(RuleDraws, ComeWithTheChancesOfTheirDraws) {
    const ExpectedSet& expected = expectedSet(GetParam().name);
    const Samples& samples = samplesOf(GetParam());
    // Both vectors are filled in the order of expected.chance, which keeps observed[i] and
    // wanted[i] on the same problem. Draws outside the set are not counted here; the test above
    // reports those.
    std::vector<double> observed, wanted;
    for (const auto& [key, chance] : expected.chance) {
        const auto found = samples.counts.find(key);
        // A problem never drawn must still enter as 0, or its missing share would go unnoticed and
        // the vectors would fall out of step.
        observed.push_back(found == samples.counts.end() ? 0.0 : found->second);
        wanted.push_back(chance * samples.total);
    }
    EXPECT_LT(gentest::chiSquare(observed, wanted), gentest::chiSquareBound(observed.size()));
}

INSTANTIATE_TEST_SUITE_P(AllRules, RuleDraws, testing::ValuesIn(kRules),
                         [](const auto& info) { return "r" + std::string(info.param.name); });

TEST(MixedRules, PickTheirBranchesWithChancesThreeTenthsAndSevenTwentiethsEach) {
    // Were the branch picked anew after a failed test instead of kept, the
    // branch that passes most often would take more than its share.
    for (const RuleCase& mixed : {ruleNamed("3sx"), ruleNamed("6sx")}) {
        // The loop works on copies of the rule cases, but the cache goes by name, so samples
        // already drawn for the mixed rule are reused.
        const Samples& samples = samplesOf(mixed);
        const std::string prefix(mixed.name);
        const std::array<double, 3> shares{0.3, 0.35, 0.35};
        for (int branch = 0; branch < 3; ++branch) {
            const ExpectedSet& branchSet = expectedSet(prefix + std::to_string(branch + 1));
            int inBranch = 0;
            for (const auto& [key, count] : samples.counts) {
                // A problem can be credited to its branch because the branches share none: for
                // 3sx, 48 + 58 + 34 gives the full 140, and for 6sx, 150 + 336 + 94 gives 580. If
                // branches overlapped, shared problems would be counted twice.
                inBranch += branchSet.contains(key) ? count : 0;
            }
            // With 200000 draws the standard error is about 0.001, so 0.01 allows for chance but
            // still tells 0.30 from 0.35.
            EXPECT_NEAR(static_cast<double>(inBranch) / samples.total, shares[static_cast<std::size_t>(branch)], 0.01)
                << mixed.name << " branch " << branch + 1;
        }
    }
}

TEST(Rule63x2, DrawsOnesDigitZeroWithChanceThreeFiftieths) {
    // A problem and its sibling with ones digit 1 (same tens digit and
    // multiplier) pass the tests alike, so their frequencies stand in the
    // ratio of the ones digits' chances before the tests: 3/50 for 0 against
    // 47/200 for each of 1..4.
    const Samples& samples = samplesOf(ruleNamed("63x2"));
    std::array<double, 5> withDigit{};
    std::array<double, 5> withOne{};
    for (const auto& [key, count] : samples.counts) {
        // Replaces the ones digit by 1 and keeps the multiplier: 40 and 43 both look up 41. A
        // problem ending in 1 finds itself.
        const auto sibling = samples.counts.find({key.first - key.first % 10 + 1, key.second});
        if (sibling != samples.counts.end()) {
            const auto u = static_cast<std::size_t>(key.first % 10);
            withDigit[u] += count;
            // Adding the sibling under the problem's own digit makes both sums cover the same tens
            // digits and multipliers, so their quotient reflects the ones digit alone. Problems
            // without a drawn sibling are left out of both.
            withOne[u] += sibling->second;
        }
    }
    // The expected ratio is 0.06 / 0.235, about 0.255. The chances add up to one: 0.06 + 4 ×
    // 0.235.
    EXPECT_NEAR(withDigit[0] / withOne[0], (3.0 / 50.0) / (47.0 / 200.0), 0.02);
    // Digit 1 is skipped because its problems are their own siblings, which makes that ratio
    // exactly 1 whatever the rule does.
    for (std::size_t u = 2; u <= 4; ++u) {
        EXPECT_NEAR(withDigit[u] / withOne[u], 1.0, 0.08) << "ones digit " << u;
    }
}

} // namespace
