// Marking one problem and naming the slips of its first try.
#include "classes/marking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using classes::mark;
using classes::Marked;

// One call of mark() and what it must return. The rows of kCases fill these fields by position, so
// a field added or moved here shifts the meaning of the rows.
struct Case {
    // Only its description in a failure's message, not its bytes.
    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

    const char* what;
    int multiplicand, multiplier;
    // The final answer, which decides `right`. For 36 × 2, a final "73" after a first "72" expects
    // right false, firstRight true and no mistakes.
    const char* answer;
    // The mistakes are expected from this one, even when the final answer is right. Empty, or with
    // a letter, sign or blank in it, it counts as wrong but names no mistake.
    const char* firstAnswer;
    // One character a place, read from the ones leftward, so the other way round from the answers.
    // For 367 × 3, "-22-" has 2 over the tens (7 × 3 = 21) and 2 over the hundreds (6 × 3 + 2 =
    // 20). It may be empty or longer than the problem.
    const char* firstCarries;
    bool right, firstRight;
    // Each is a kind, '@' and a place counted from the ones as 0, the lowest place first. 67 × 3
    // written 181 leaves out the carry in 6 × 3 + 2, so the tens show 8 (carry-forgotten@1) and
    // the hundreds 1 (last-carry@2).
    std::vector<std::string> mistakes;
};

// 67 × 3 = 201: 7 × 3 = 21 (1, carry 2 into the tens), 6 × 3 + 2 = 20 (0,
// carry 2, which is the hundreds digit).
const Case kCases[] = {
    {"right at once", 67, 3, "201", "201", "-2-", true, true, {}},
    {"right at once, no carries noted", 67, 3, "201", "201", "", true, true, {}},
    {"carry into the tens forgotten, hundreds right", 67, 3, "201", "281", "---", true, false, {"carry-forgotten@1"}},
    {"carry into the tens forgotten, which changes the hundreds too",
     67,
     3,
     "201",
     "181",
     "---",
     true,
     false,
     {"carry-forgotten@1", "last-carry@2"}},
    {"a noted 0 is a forgotten carry, as the page says",
     67,
     3,
     "201",
     "281",
     "-0-",
     true,
     false,
     {"carry-forgotten@1"}},
    {"final carry forgotten (nothing in the hundreds)", 67, 3, "201", "01", "-2-", true, false, {"last-carry@2"}},
    {"final carry wrong", 67, 3, "201", "101", "-2-", true, false, {"last-carry@2"}},
    {"carry into the hundreds forgotten in a three-digit problem",
     367,
     3,
     "1101",
     "1901",
     "-22-",
     true,
     false,
     {"carry-forgotten@2"}},
    {"carry into the tens forgotten in a three-digit problem",
     367,
     3,
     "1101",
     "1181",
     "----",
     true,
     false,
     {"carry-forgotten@1"}},
    {"7 x 3 taken for 24", 67, 3, "201", "204", "-2-", true, false, {"times-table@0"}},
    {"6 x 3 taken for 17, the carry noted right",
     67,
     3,
     "201",
     "191",
     "-2-",
     true,
     false,
     {"times-table@1", "last-carry@2"}},
    {"the same digits with 1 noted for the carry",
     67,
     3,
     "201",
     "191",
     "-1-",
     true,
     false,
     {"carry-wrong@1", "last-carry@2"}},
    {"the carry added twice", 67, 3, "201", "221", "-2-", true, false, {"carry-twice@1"}},
    {"shifted one place left", 67, 3, "201", "2010", "-2-", true, false, {"misplaced@0"}},
    {"shifted one place right, the ones 0 lost", 35, 2, "70", "7", "-1", true, false, {"misplaced@0"}},
    {"shifted left of a product ending in 0", 335, 2, "670", "6700", "", true, false, {"misplaced@0"}},
    {"a leading 0 is a place too many", 67, 3, "0201", "0201", "-2-", false, false, {"last-carry@3"}},
    {"a digit too many at the left", 67, 3, "201", "2201", "-2-", true, false, {"last-carry@3"}},
    {"mended after a wrong first try", 36, 2, "72", "62", "-1", true, false, {"carry-forgotten@1"}},
    {"never mended", 36, 2, "62", "62", "-1", false, false, {"carry-forgotten@1"}},
    {"wrong only at the end: the first try counts for the mistakes", 36, 2, "73", "72", "-1", false, true, {}},
    {"no carry in the problem: a wrong tens digit is the times table",
     33,
     2,
     "66",
     "76",
     "--",
     true,
     false,
     {"times-table@1"}},
    {"carries longer than the problem", 67, 3, "201", "281", "-0-999999", true, false, {"carry-forgotten@1"}},
    {"letters in the first answer: wrong, nothing to name", 67, 3, "201", "2O1", "-2-", true, false, {}},
    {"empty first answer", 67, 3, "201", "", "", true, false, {}},
    {"a sign in the first answer", 67, 3, "201", "-201", "-2-", true, false, {}},
    {"blank around the answer", 67, 3, " 201", "201 ", "-2-", false, false, {}},
    {"full-width digits are not digits", 67, 3, "２０１", "２０１", "-2-", false, false, {}},
};

// Holds no state; it only hands each row to the TEST_P. The plain TESTs below share its name but
// not this class, and the rows run under the suite name Cases/Marking.
class Marking : public ::testing::TestWithParam<Case> {};

TEST_P(Marking, RightAndMistakes) {
    const Case& c = GetParam();
    // The test's name has only an index, so the trace puts the row's description into a failure.
    SCOPED_TRACE(c.what);
    // The final answer goes before the first one. Both are text, so a swap would still compile.
    const Marked m = mark(c.multiplicand, c.multiplier, c.answer, c.firstAnswer, c.firstCarries);
    EXPECT_EQ(m.right, c.right);
    EXPECT_EQ(m.firstRight, c.firstRight);
    // Compares whole lists, so a mistake too many, or the right ones in another order, fails too.
    EXPECT_EQ(m.mistakes, c.mistakes);
}

INSTANTIATE_TEST_SUITE_P(Cases, Marking, ::testing::ValuesIn(kCases), [](const ::testing::TestParamInfo<Case>& info) {
    // GoogleTest takes only letters, digits and underscores in these names, which the descriptions
    // break with blanks and commas. A row put in the middle renumbers those after it.
    return "case" + std::to_string(info.index);
});

TEST(Marking, DigitsPastTheProductAreOneMistakeHoweverMany) {
    // 201 has three digits, so these lengths run one, two and 4997 places past it. The list must
    // stay at four entries and not grow with what a pupil types.
    for (const std::size_t length : {4u, 5u, 5000u}) {
        const Marked m = mark(67, 3, "201", std::string(length, '9'), "-2-");
        EXPECT_FALSE(m.firstRight);
        // Against 201 every 9 is wrong. The tens 9 is neither the 8 of a forgotten carry nor the 2
        // of one added twice (18 + 2 + 2 = 22), and the noted 2 is right, which leaves the times
        // table.
        EXPECT_EQ(m.mistakes,
                  (std::vector<std::string>{"times-table@0", "times-table@1", "last-carry@2", "last-carry@3"}))
            << length;
    }
}

TEST(Marking, LabelsForTheTeacher) {
    // Places 0 to 3 have names of their own, ones to thousands, while "misplaced" is worded
    // without its place. A place beyond those, a missing '@', an unknown kind and an empty id all
    // get the same catch-all label.
    const std::pair<const char*, const char*> labels[] = {
        {"carry-forgotten@1", "十のくらいのくり上がりのたしわすれ"},
        {"carry-forgotten@2", "百のくらいのくり上がりのたしわすれ"},
        {"carry-twice@1", "十のくらいのくり上がりを2回たした"},
        {"carry-wrong@2", "百のくらいのくり上がりの数のまちがい"},
        {"last-carry@2", "百のくらいのさいごのくり上がりのまちがい"},
        {"last-carry@3", "千のくらいのさいごのくり上がりのまちがい"},
        {"times-table@0", "一のくらいの九九のまちがい"},
        {"misplaced@0", "くらいのずれ"},
        {"last-carry@4999", "そのほかのまちがい"},
        {"times-table", "そのほかのまちがい"},
        {"guess@1", "そのほかのまちがい"},
        {"", "そのほかのまちがい"},
    };
    for (const auto& [id, words] : labels)
        EXPECT_EQ(classes::mistakeLabel(id), words) << id;
}

} // namespace
