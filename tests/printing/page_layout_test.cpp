// Page layout arithmetic against the worked example of a 4800 x 6800 page.
#include "printing/page_layout.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace printing {
namespace {

// The literal numbers in the tests below were worked out for this page, for example the margins
// 4800 / 20 = 240 and 6800 / 20 = 340. A change to either constant means working them out again.
constexpr std::int32_t kW = 4800;
constexpr std::int32_t kH = 6800;

struct LayoutCase {
    const char* why;
    int itemIndex;
    bool answers;
    PageLayout expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LayoutCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.why;
}

// Values are handed to PageLayout by position, so the parameters have to follow its field order.
// Ten of them share one integer type, and two swapped ones would still compile.
PageLayout expect(Grid g, std::int32_t mx, std::int32_t my, std::int32_t ch, std::int32_t cw, std::int32_t ru,
                  std::int32_t bw, std::int32_t bh, std::int32_t dp, std::int32_t gw, std::int32_t ap,
                  std::int32_t hy) {
    return {kW, kH, g, mx, my, ch, cw, ru, bw, bh, dp, gw, ap, hy};
}

class WorkedExample : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(WorkedExample, EveryQuantity) {
    const LayoutCase& c = GetParam();
    EXPECT_EQ(computePageLayout(kW, kH, c.itemIndex, c.answers), c.expected) << c.why;
}

// The first two cases have 5 rows, so both get cellHeight (6800 - 340) / 6 = 1076 and rowUnit 1076
// / 5 = 215; just the column count sets them apart. In the third, 3 x 136 / 2 = 204 is again
// clamped to 816 / 5 = 163, but boxHeight stays 136 because that is already the smaller.
INSTANTIATE_TEST_SUITE_P(Page4800x6800, WorkedExample,
                         ::testing::Values(
                             // boxWidth = 3 rowUnit / 2 = 322, boxHeight follows rowUnit.
                             LayoutCase{"10 problems, answers off", 0, false,
                                        expect({2, 5}, 240, 340, 1076, 2040, 215, 322, 215, 384, 150, 136, 430)},
                             // boxWidth clamped by cellWidth / 5 = 163; boxHeight then by boxWidth,
                             // while the header top keeps rowUnit: 215 + 163.
                             LayoutCase{"25 problems, answers off", 3, false,
                                        expect({5, 5}, 240, 340, 1076, 816, 215, 163, 163, 192, 114, 136, 378)},
                             // The answer band takes a second marginY: cellHeight 680, boxHeight 136.
                             LayoutCase{"40 problems, answers on", 5, true,
                                        expect({5, 8}, 240, 340, 680, 816, 136, 163, 136, 192, 95, 85, 272)}));

TEST(PageLayout, GridPerChoice) {
    // Columns come first, then rows; the products are the problem counts 10, 15, 20, 25, 30 and
    // 40.
    const Grid expected[] = {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {5, 6}, {5, 8}};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(gridForChoice(i), expected[i]) << "ItemIndex " << i;
    // Outside the six choices nothing is laid out, and nothing divides by zero.
    for (int bad : {-1, 6, std::numeric_limits<int>::max()}) {
        // -1 and 6 lie right beside the valid range 0 to 5. An empty grid has no columns to share
        // the width among, hence the cellWidth of 0 below.
        EXPECT_EQ(gridForChoice(bad), Grid{}) << bad;
        const PageLayout l = computePageLayout(kW, kH, bad, true);
        EXPECT_EQ(l.grid, Grid{});
        EXPECT_EQ(l.cellWidth, 0);
    }
}

TEST(PageLayout, AnswersMakeEveryRowShorter) {
    for (int i = 0; i < 6; ++i) {
        const PageLayout off = computePageLayout(kW, kH, i, false);
        const PageLayout on = computePageLayout(kW, kH, i, true);
        const std::int32_t rows = off.grid.rows;
        // The divisor is rows + 1 because the first row starts one cellHeight down, which leaves a
        // band for the name header. With 5 rows that gives 6460 / 6 = 1076 here and 6120 / 6 =
        // 1020 with answers.
        EXPECT_EQ(off.cellHeight, (kH - off.marginY) / (rows + 1)) << i;
        EXPECT_EQ(on.cellHeight, (kH - 2 * on.marginY) / (rows + 1)) << i;
        EXPECT_LT(on.cellHeight, off.cellHeight) << i;
        // Equality is allowed because boxWidth may be the tighter bound: with 25 problems rowUnit
        // drops from 215 to 204, yet boxHeight is 163 both times.
        EXPECT_LE(on.boxHeight, off.boxHeight) << i;
    }
}

TEST(PageLayout, FirstTwoDigitProblemOfTheTenProblemSheet) {
    const PageLayout l = computePageLayout(kW, kH, 0, false);
    // The arguments are row and column, counted from 1. The origin is one marginX in and one
    // cellHeight down.
    const Point cell = cellOrigin(l, 1, 1);
    EXPECT_EQ(cell, (Point{240, 1076}));
    const ProblemDrawing d = planProblem(l, cell, 34, 12);
    // These two stop the test before it reads digits entries that planProblem may not have filled.
    ASSERT_EQ(d.kind, ProblemLayout::TwoDigit);
    ASSERT_EQ(d.digitCount, 4);
    // Units at x 1392, tens at x 1008; the multiplier one boxHeight lower.
    EXPECT_EQ(d.digits[0], (GlyphPlacement{4, {1392, 1076}}));
    // Digits are stored units first, the multiplicand before the multiplier. Columns are 384 apart
    // from the cell's left edge 240: sign 624, tens 1008, units 1392.
    EXPECT_EQ(d.digits[1], (GlyphPlacement{3, {1008, 1076}}));
    EXPECT_EQ(d.digits[2], (GlyphPlacement{2, {1392, 1291}}));
    EXPECT_EQ(d.digits[3], (GlyphPlacement{1, {1008, 1291}}));
    EXPECT_EQ(d.sign, (GlyphPlacement{kMultiplicationSign, {624, 1291}}));
    // The rule runs from the sign's column to one step past the units, 1392 + 384 = 1776. It lies
    // a sixth of boxHeight below the second line: 1076 + 2 x 215 + 35 = 1541.
    EXPECT_EQ(d.rule, (Segment{{624, 1541}, {1776, 1541}}));
    EXPECT_EQ(glyphBox(l, 624, 1291), (Box{624, 1291, 150, 215}));
}

TEST(PageLayout, ThreeDigitColumnsUseBoxWidth) {
    const PageLayout l = computePageLayout(kW, kH, 3, false); // boxWidth 163
    // Row 2, column 3. The sign and the three digit columns start 1 to 4 box widths in and end at
    // 5 x 163 = 815, just inside the cellWidth of 816.
    const ProblemDrawing d = planProblem(l, cellOrigin(l, 2, 3), 305, 4);
    const std::int32_t x0 = 240 + 2 * 816;
    const std::int32_t y0 = 2 * 1076;
    ASSERT_EQ(d.kind, ProblemLayout::ThreeDigit);
    ASSERT_EQ(d.digitCount, 4);
    EXPECT_EQ(d.digits[0], (GlyphPlacement{5, {x0 + 4 * 163, y0}}));
    EXPECT_EQ(d.digits[1], (GlyphPlacement{0, {x0 + 3 * 163, y0}})) << "inner zero is drawn";
    EXPECT_EQ(d.digits[2], (GlyphPlacement{3, {x0 + 2 * 163, y0}}));
    EXPECT_EQ(d.digits[3], (GlyphPlacement{4, {x0 + 4 * 163, y0 + 163}}));
    EXPECT_EQ(d.sign.at, (Point{x0 + 163, y0 + 163}));
    // The same sixth of boxHeight as on the two-digit sheet, here 163 / 6 = 27.
    EXPECT_EQ(d.rule, (Segment{{x0 + 163, y0 + 2 * 163 + 27}, {x0 + 5 * 163, y0 + 2 * 163 + 27}}));
}

TEST(PageLayout, NameHeaderPieces) {
    const HeaderBoxes h = headerBoxes(computePageLayout(kW, kH, 0, false));
    // Word x 1200..1845, "(" x 1845..1895, ")" from x 4320; all at hy 430.
    EXPECT_EQ(h.word, (Box{1200, 430, 645, 215}));
    // It starts where the word ends, 1200 + 645 = 1845, so the two boxes touch without a gap.
    EXPECT_EQ(h.openParen, (Box{1845, 430, 50, 215}));
    EXPECT_EQ(h.closeParen, (Box{4320, 430, 50, 215}));
}

TEST(PageLayout, AnswerKeyPositions) {
    const PageLayout l = computePageLayout(kW, kH, 5, true);
    EXPECT_EQ(answerPosition(l, 1, 1), (Point{240, 6035}));
    // Seven rows down and one column across from the first answer: 6035 + 7 x 85 = 6630 and 240 +
    // 816 / 2 = 648. The font height 68 is four fifths of the 85 step, so rows do not touch.
    EXPECT_EQ(answerPosition(l, 8, 2), (Point{648, 6630}));
    EXPECT_EQ(answerFontHeight(l), 68);
}

TEST(PageLayout, EntryOfEachCell) {
    const PageLayout fifteen = computePageLayout(kW, kH, 1, false);
    // Entries run along a row before going down: (row - 1) x columns + column, so row 5, column 3
    // gives 4 x 3 + 3 = 15.
    EXPECT_EQ(entryForCell(fifteen, 1, 3), 3);
    EXPECT_EQ(entryForCell(fifteen, 2, 1), 4) << "entry 4 opens the second row of three";
    EXPECT_EQ(entryForCell(fifteen, 5, 3), 15);
}

struct ChoiceCase {
    const char* why;
    std::int32_t m;
    std::int32_t n;
    ProblemLayout expected;
};

TEST(PageLayout, LayoutChoice) {
    // 99 and 100 are the two sides of the limit. The last case has a small first number, so it
    // fails if just that one is looked at.
    const ChoiceCase cases[] = {
        {"largest two-digit problem", 99, 9, ProblemLayout::TwoDigit},
        {"smallest three-digit multiplicand", 100, 1, ProblemLayout::ThreeDigit},
        {"one-digit numbers", 7, 3, ProblemLayout::TwoDigit},
        {"a multiplier above 99 alone selects three digits", 5, 100, ProblemLayout::ThreeDigit},
    };
    for (const ChoiceCase& c : cases)
        EXPECT_EQ(layoutFor(c.m, c.n), c.expected) << c.why;
}

} // namespace
} // namespace printing

namespace printing {
namespace {

bool overlaps(const Box& a, const Box& b) {
    // The comparisons are strict, so boxes that share an edge do not overlap: x 0 to 10 and x 10
    // to 20 are apart.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The corner mark of a numbered sheet lies left of the name header and
// above every glyph of the first row, for every problem count, with and
// without answers, on portrait and landscape pages of several sizes.
TEST(PageLayout, TheSheetMarkOverlapsNothing) {
    const std::pair<int, int> pages[] = {{9517, 13633}, {13633, 9517}, {4000, 5700}, {6000, 6000}};
    for (const auto& [width, height] : pages) {
        for (int itemIndex = 0; itemIndex <= 5; ++itemIndex) {
            for (const bool answers : {false, true}) {
                const PageLayout l = computePageLayout(width, height, itemIndex, answers);
                const Box mark = markBox(l);
                const std::string where = std::to_string(width) + "x" + std::to_string(height) + " choice " +
                                          std::to_string(itemIndex) + (answers ? " answers" : "");
                // Needed for the overlap checks to mean something: an empty mark at the page's
                // left edge would pass them trivially.
                EXPECT_GT(mark.width, 0) << where;
                EXPECT_GT(markFontHeight(l), 0) << where;
                EXPECT_LE(markFontHeight(l) * 12, mark.width) << where;
                const HeaderBoxes header = headerBoxes(l);
                for (const Box& piece : {header.word, header.openParen, header.closeParen})
                    EXPECT_FALSE(overlaps(mark, piece)) << where;
                for (int column = 1; column <= l.grid.columns; ++column) {
                    // 888 x 8 selects the three-digit layout, with four digits and a sign. The
                    // first row is enough because later rows start lower.
                    const ProblemDrawing d = planProblem(l, cellOrigin(l, 1, column), 888, 8);
                    for (int i = 0; i < d.digitCount; ++i) {
                        const GlyphPlacement& g = d.digits[static_cast<std::size_t>(i)];
                        EXPECT_FALSE(overlaps(mark, glyphBox(l, g.at.x, g.at.y))) << where << ", column " << column;
                    }
                    EXPECT_FALSE(overlaps(mark, glyphBox(l, d.sign.at.x, d.sign.at.y))) << where;
                }
                // Row 1 is the top of the answer key, so a mark that ends above it is clear of the
                // rows below too.
                const Point answer = answerPosition(l, 1, 1);
                EXPECT_LT(mark.y + mark.height, answer.y) << where << ": above the answer key";
            }
        }
    }
}

} // namespace
} // namespace printing
