// The board's problems of a sheet are the problems the pupils' page and the
// printed sheet show for the same kind, count, seed and sheet.
#include "classes/sheet_problems.h"

#include "web/practice.h"

#include <gtest/gtest.h>

namespace {

TEST(SheetProblems, AreThePupilsPagesProblemsForEveryKindCountAndSheet) {
    for (const generation::Kind& kind : generation::allKinds()) {
        for (int choice = 0; choice < 6; ++choice) {
            for (const int sheet : {1, 2, 7, 45}) {
                web::SheetParams params;
                params.kind = &kind;
                params.itemIndex = choice;
                params.sheets = 45;
                const std::uint64_t seed = 0xfedcba9876543210ULL + static_cast<std::uint64_t>(choice);
                params.seed = seed;
                const auto page = web::practiceProblems(params, seed, sheet);
                ASSERT_TRUE(page.has_value());
                // The parameters hold only an index into the choices, and params.problems() turns
                // it into the count, so both calls are asked for the same number of problems. The
                // seed has its top bit set for each choice, so a path that lost that bit would
                // give other problems.
                const std::vector<generation::Problem> ours =
                    classes::sheetProblems(kind, params.problems(), seed, sheet);
                // A different size ends the test here, because the loop below uses one index for
                // both lists.
                ASSERT_EQ(ours.size(), page->size()) << kind.id << " sheet " << sheet;
                for (std::size_t i = 0; i < ours.size(); ++i) {
                    const web::PracticeProblem& p = (*page)[i];
                    EXPECT_EQ(p.position, static_cast<int>(i) + 1);
                    EXPECT_EQ(ours[i].multiplicand, p.multiplicand) << kind.id << " sheet " << sheet << " at " << i + 1;
                    EXPECT_EQ(ours[i].multiplier, p.multiplier) << kind.id << " sheet " << sheet << " at " << i + 1;
                }
            }
        }
    }
}

TEST(SheetProblems, NoneForACountThatIsNoChoiceOrASheetBelowOne) {
    // The last check takes the same kind with 10 problems on sheet 1 and gets all ten. So the
    // empty lists come from the counts 12 and 0 and from sheet 0, not from the kind or the seed.
    const generation::Kind& kind = generation::kind(generation::KindId::K67x3);
    EXPECT_TRUE(classes::sheetProblems(kind, 12, 1, 1).empty());
    EXPECT_TRUE(classes::sheetProblems(kind, 0, 1, 1).empty());
    EXPECT_TRUE(classes::sheetProblems(kind, 10, 1, 0).empty());
    EXPECT_EQ(classes::sheetProblems(kind, 10, 1, 1).size(), 10u);
}

} // namespace
