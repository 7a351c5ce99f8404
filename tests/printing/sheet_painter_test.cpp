// What the sheet painter draws, recorded call by call.
#include "fake_pictures.h"
#include "printing/page_layout.h"
#include "printing/recording_canvas.h"
#include "printing/sheet_painter.h"

#include "generation/problem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace printing {
namespace {

using Kind = RecordingCanvas::Kind;
using testing::FakePictures;

// A fixed printable area, so no printer or page setup is needed. Most expectations are worked out
// from the computed layout instead of being written as pixel numbers.
constexpr std::int32_t kW = 4800;
constexpr std::int32_t kH = 6800;

// Entries past the grid hold this problem; it must never show up.
constexpr generation::Problem kBeyondGrid{888, 8, 0};

// The fake pictures stay beside the recording because a recorded call holds just a picture key,
// which `codeOf` turns back into a glyph code. `paint` appends to `glyphs` without clearing it, so
// use a fresh Sheet for each painting.
struct Sheet {
    RecordingCanvas canvas;
    FakePictures pictures;
    PageLayout layout;
    std::vector<RecordingCanvas::Call> glyphs; // pictures drawn from a selection
};

// Draws a sheet whose first entries are `problems`; every other entry of the
// table holds kBeyondGrid.
void paint(Sheet& s, const std::vector<generation::Problem>& problems, int itemIndex, SheetOptions options) {
    // Table entries count from 1 and the vector from 0, so entry k takes problems[k - 1]. With 15
    // problems, entries 16 and up hold 888 x 8; with an empty vector every entry does, including
    // those inside the grid.
    generation::Table table;
    for (int k = 1; k <= generation::kMaxFilledPosition; ++k)
        table.at(k) = k <= static_cast<int>(problems.size()) ? problems[static_cast<std::size_t>(k - 1)] : kBeyondGrid;
    s.layout = computePageLayout(kW, kH, itemIndex, options.answers);
    paintSheet(s.canvas, s.layout, table, options, s.pictures.pictures());
    // A header picture has no glyph code and `codeOf` gives a negative number for it, which keeps
    // it out of `glyphs`. Lines and texts are dropped by the kind check.
    for (const auto& c : s.canvas.calls())
        if (c.kind == Kind::Picture && s.pictures.codeOf(c.pictureKey) >= 0)
            s.glyphs.push_back(c);
}

// One expected glyph of a problem: its code, its column (0 units, 1 tens,
// 2 hundreds) and its line (0 multiplicand, 1 multiplier).
struct Digit {
    int code;
    int place;
    int line;
};

// `kind` is the layout the painter is expected to choose from the problem itself; it is not passed
// in, and serves only to work out the expected positions.
struct ProblemCase {
    const char* why;
    generation::Problem problem;
    ProblemLayout kind;
    std::vector<Digit> digits; // in drawing order
    const char* answer;
};

// GoogleTest finds this overload through the argument's namespace and prints the sentence in place
// of the raw bytes of the struct.
void PrintTo(const ProblemCase& c, std::ostream* os) {
    *os << c.why;
}

class OneProblem : public ::testing::TestWithParam<ProblemCase> {};

// The first problem of a ten-problem sheet with answers on: its glyphs in
// order and place, then the rule line, then the sign, then the answer.
TEST_P(OneProblem, GlyphsLineSignAnswer) {
    const ProblemCase& c = GetParam();
    Sheet s;
    // The problem under test is entry 1 and the header is off, so its calls open the recording and
    // can be indexed from 0.
    std::vector<generation::Problem> ten(10, generation::Problem{11, 2, 1});
    ten[0] = c.problem;
    paint(s, ten, 0, {false, true});
    const PageLayout& l = s.layout;
    const bool three = c.kind == ProblemLayout::ThreeDigit;
    const std::int32_t pitch = three ? l.boxWidth : l.digitPitch;
    // Columns are counted in pitches from the margin. With two digits the sign stands at 1, tens
    // at 2 and units at 3; with three digits the sign stays at 1, hundreds are at 2, tens at 3 and
    // units at 4. A place therefore moves left from the units by its own number of pitches.
    const std::int32_t unitsX = l.marginX + (three ? 4 : 3) * pitch;
    // One cell height is left free above row 1, whether or not a header is drawn there.
    const std::int32_t y0 = l.cellHeight;

    const auto& calls = s.canvas.calls();
    const std::size_t n = c.digits.size();
    // The n digits are followed by the rule line, the sign and the answer. This must be an
    // assertion that stops the test, since the code below indexes up to n + 2.
    ASSERT_GE(calls.size(), n + 3);
    for (std::size_t i = 0; i < n; ++i) {
        const Digit& d = c.digits[i];
        SCOPED_TRACE(c.why + std::string(", glyph ") + std::to_string(i));
        ASSERT_EQ(calls[i].kind, Kind::Picture);
        EXPECT_EQ(s.pictures.codeOf(calls[i].pictureKey), d.code);
        EXPECT_EQ(calls[i].rect, QRect(unitsX - d.place * pitch, y0 + d.line * l.boxHeight, l.glyphWidth, l.boxHeight));
    }
    // The line lies below both digit rows with a gap of a sixth of a box, in whole pixels: a box
    // height of 120 puts it at y0 + 240 + 20.
    const std::int32_t lineY = y0 + 2 * l.boxHeight + l.boxHeight / 6;
    ASSERT_EQ(calls[n].kind, Kind::Line) << c.why;
    // It runs from the left edge of the sign column to the right end of the units column, one
    // pitch past `unitsX`.
    EXPECT_EQ(calls[n].segment, QLine(l.marginX + pitch, lineY, l.marginX + (three ? 5 : 4) * pitch, lineY));
    EXPECT_EQ(calls[n].penWidth, 2);
    ASSERT_EQ(calls[n + 1].kind, Kind::Picture) << c.why;
    EXPECT_EQ(s.pictures.codeOf(calls[n + 1].pictureKey), kMultiplicationSign);
    // The sign shares the multiplier's line, one box below the multiplicand.
    EXPECT_EQ(calls[n + 1].rect.topLeft(), QPoint(l.marginX + pitch, y0 + l.boxHeight));
    ASSERT_EQ(calls[n + 2].kind, Kind::Text) << c.why;
    EXPECT_EQ(calls[n + 2].text, QString::fromLatin1(c.answer));
    // Answers are placed from the bottom of the page upwards, away from the problem they belong
    // to, so the cell height plays no part here.
    EXPECT_EQ(calls[n + 2].at, QPoint(l.marginX, kH - 2 * l.marginY - l.answerPitch));
    EXPECT_EQ(calls[n + 2].fontHeight, l.boxHeight / 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, OneProblem,
                         ::testing::Values(ProblemCase{"7 x 3: one digit per line, tens boxes stay empty",
                                                       {7, 3, 1},
                                                       ProblemLayout::TwoDigit,
                                                       {{7, 0, 0}, {3, 0, 1}},
                                                       "21"},
                                           ProblemCase{"40 x 2: units 0 drawn, then tens 4",
                                                       {40, 2, 1},
                                                       ProblemLayout::TwoDigit,
                                                       {{0, 0, 0}, {4, 1, 0}, {2, 0, 1}},
                                                       "80"},
                                           ProblemCase{"99 x 9: largest two-digit problem",
                                                       {99, 9, 1},
                                                       ProblemLayout::TwoDigit,
                                                       {{9, 0, 0}, {9, 1, 0}, {9, 0, 1}},
                                                       "891"},
                                           ProblemCase{"100 x 1: three-digit layout, both zeros inside the number",
                                                       {100, 1, 2},
                                                       ProblemLayout::ThreeDigit,
                                                       {{0, 0, 0}, {0, 1, 0}, {1, 2, 0}, {1, 0, 1}},
                                                       "100"},
                                           ProblemCase{"305 x 4: inner zero drawn, one-digit multiplier only in units",
                                                       {305, 4, 2},
                                                       ProblemLayout::ThreeDigit,
                                                       {{5, 0, 0}, {0, 1, 0}, {3, 2, 0}, {4, 0, 1}},
                                                       "1220"},
                                           ProblemCase{"999 x 9: the largest product",
                                                       {999, 9, 2},
                                                       ProblemLayout::ThreeDigit,
                                                       {{9, 0, 0}, {9, 1, 0}, {9, 2, 0}, {9, 0, 1}},
                                                       "8991"},
                                           ProblemCase{"0 x 0 (a table never filled): only the units zeros",
                                                       {0, 0, 0},
                                                       ProblemLayout::TwoDigit,
                                                       {{0, 0, 0}, {0, 0, 1}},
                                                       "0"}));

TEST(SheetPainter, EachGlyphIsSelectedOnceJustBeforeItIsDrawn) {
    Sheet s;
    paint(s, {{305, 4, 2}, {7, 3, 1}}, 0, {true, true});
    // The fake logs each code as it is selected. The first two problems should log 5, 0, 3, 4,
    // sign, 7, 3, sign; equal lengths and equal codes at each index show that no glyph is selected
    // twice, skipped or drawn from a stale selection.
    const std::vector<std::int32_t>& selected = s.pictures.selected();
    ASSERT_EQ(selected.size(), s.glyphs.size());
    for (std::size_t i = 0; i < selected.size(); ++i)
        EXPECT_EQ(s.pictures.codeOf(s.glyphs[i].pictureKey), selected[i]) << i;
    // Only two problems were given, so the last one on this sheet is the filler, and it closes
    // with its sign like the others.
    EXPECT_EQ(selected.back(), kMultiplicationSign) << "the sheet ends on the last problem's sign";
}

TEST(SheetPainter, NameHeaderComesFirstFromTheHeaderPictures) {
    Sheet s;
    paint(s, {}, 0, {true, false});
    const auto& calls = s.canvas.calls();
    ASSERT_GE(calls.size(), 3u);
    const HeaderBoxes h = headerBoxes(s.layout);
    // Pictures are compared by cache key, which says that the very same image was drawn, not
    // merely one with equal pixels.
    const QImage* pieces[] = {&s.pictures.word(), &s.pictures.openParen(), &s.pictures.closeParen()};
    const Box boxes[] = {h.word, h.openParen, h.closeParen};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].kind, Kind::Picture);
        EXPECT_EQ(calls[i].pictureKey, pieces[i]->cacheKey()) << i;
        EXPECT_EQ(calls[i].rect, QRect(boxes[i].x, boxes[i].y, boxes[i].width, boxes[i].height)) << i;
    }
    EXPECT_EQ(s.pictures.selected().size(), s.glyphs.size()) << "header pictures are not selected by code";
}

TEST(SheetPainter, WithoutHeaderNothingAboveTheFirstRow) {
    // Both settings are tried because showing answers changes the layout, and with it the height
    // of the top band.
    for (bool answers : {false, true}) {
        Sheet s;
        paint(s, {}, 5, {false, answers});
        ASSERT_FALSE(s.canvas.calls().empty());
        for (const auto& c : s.canvas.calls()) {
            // Each kind of call keeps its position in a different field; for a line the higher of
            // its two ends counts.
            const int top = c.kind == Kind::Picture ? c.rect.top()
                            : c.kind == Kind::Text  ? c.at.y()
                                                    : std::min(c.segment.y1(), c.segment.y2());
            EXPECT_GE(top, s.layout.cellHeight) << "answers " << answers;
            EXPECT_NE(c.pictureKey, s.pictures.word().cacheKey());
        }
    }
}

// A numbered sheet and its teacher's copy carry one line of text in the
// corner mark's box; a plain sheet draws no text but its answers.
TEST(SheetPainter, TheMarkOfANumberedSheetAndOfItsCopy) {
    struct Case {
        SheetOptions options;
        const char* mark;
    };
    // The third value is the sheet number, where 0 means none: the last row asks for a copy
    // without a number and gets no "No." part. The fourth value turns on the copy's wording, which
    // stands before the number.
    const Case cases[] = {
        {{true, false}, ""},
        {{true, false, 12}, "No. 12"},
        {{false, true, 3, true}, "先生用（答え） No. 3"},
        {{true, true, 0, true}, "先生用（答え）"},
    };
    for (const Case& c : cases) {
        Sheet s;
        paint(s, {}, 0, c.options);
        EXPECT_EQ(sheetMark(c.options), QString::fromUtf8(c.mark));
        std::vector<QString> texts;
        for (const auto& call : s.canvas.calls()) {
            // Answers are texts too, but they sit near the bottom of the page. Whatever text
            // starts within the first cell height must be the mark.
            if (call.kind != Kind::Text || call.at.y() > s.layout.cellHeight)
                continue;
            texts.push_back(call.text);
            const Box box = markBox(s.layout);
            EXPECT_GE(call.at.x(), box.x);
            EXPECT_GE(call.at.y(), box.y);
            EXPECT_LE(call.at.y() + call.fontHeight, box.y + box.height);
        }
        if (*c.mark == '\0') {
            EXPECT_TRUE(texts.empty()) << c.mark;
        } else {
            // Comparing whole lists also catches a mark that is drawn twice or split into two
            // texts.
            EXPECT_EQ(texts, std::vector<QString>{QString::fromUtf8(c.mark)});
        }
    }
}

// Problem k is 10 + k times 2, so its answer names the entry it came from.
std::vector<generation::Problem> numberedProblems(int count) {
    // Entry 1 is 11 x 2 = 22 and entry 40 is 50 x 2 = 100. All answers differ, and none equals the
    // filler's 7104.
    std::vector<generation::Problem> v;
    for (int k = 1; k <= count; ++k)
        v.push_back({10 + k, 2, 1});
    return v;
}

TEST(SheetPainter, GridOrderAndNothingBeyondTheGrid) {
    for (int choice = 0; choice < 6; ++choice) {
        SCOPED_TRACE("ItemIndex " + std::to_string(choice));
        Sheet s;
        paint(s, numberedProblems(40), choice, {false, true});
        const Grid g = s.layout.grid;
        std::vector<RecordingCanvas::Call> texts;
        for (const auto& c : s.canvas.calls())
            if (c.kind == Kind::Text)
                texts.push_back(c);
        // One answer per cell: a larger count would mean that entries past the grid were drawn.
        // The test stops here on a mismatch because the loops index into `texts`.
        ASSERT_EQ(static_cast<int>(texts.size()), g.columns * g.rows);
        for (int r = 1; r <= g.rows; ++r) {
            for (int col = 1; col <= g.columns; ++col) {
                // Entries fill the grid row by row. With three columns, row 2 column 1 is entry (2
                // - 1) * 3 + 1 = 4.
                const int k = (r - 1) * g.columns + col;
                const auto& t = texts[static_cast<std::size_t>(k - 1)];
                EXPECT_EQ(t.text, QString::number((10 + k) * 2)) << "row " << r << " column " << col;
                const Point at = answerPosition(s.layout, r, col);
                EXPECT_EQ(t.at, QPoint(at.x, at.y));
            }
        }
    }
}

TEST(SheetPainter, FifteenProblemsPutEntryFourFirstInRowTwo) {
    Sheet s;
    std::vector<generation::Problem> problems(15, generation::Problem{11, 2, 1});
    problems[3] = {67, 5, 1}; // the only problem with a 6, 7 or 5 in it
    paint(s, problems, 1, {false, false});
    const PageLayout& l = s.layout;
    ASSERT_EQ(l.grid, (Grid{3, 5}));
    int found = 0;
    for (const auto& g : s.glyphs) {
        const int code = s.pictures.codeOf(g.pictureKey);
        if (code == 6 || code == 7 || code == 5) {
            ++found;
            EXPECT_GE(g.rect.left(), l.marginX);
            EXPECT_LT(g.rect.left(), l.marginX + l.cellWidth) << "column 1";
            // Row 1 starts one cell height down, so row 2 covers the span from two to three cell
            // heights.
            EXPECT_GE(g.rect.top(), 2 * l.cellHeight);
            EXPECT_LT(g.rect.top(), 3 * l.cellHeight) << "row 2";
        }
    }
    // 67 x 5 gives exactly three such glyphs, so a second drawing of the entry fails here even if
    // it lands in the right cell.
    EXPECT_EQ(found, 3);
    // The digit 8 occurs in neither 11 x 2 nor 67 x 5, so selecting it can only come from a filler
    // entry.
    for (std::int32_t code : s.pictures.selected())
        EXPECT_NE(code, 8) << "888 x 8 beyond the grid was drawn";
}

TEST(SheetPainter, AnswersShrinkEveryGlyphBox) {
    // Both sheets get the same problems and grid choice, so glyph i is the same digit of the same
    // problem on each and the heights can be compared one to one.
    Sheet off, on;
    paint(off, numberedProblems(40), 5, {false, false});
    paint(on, numberedProblems(40), 5, {false, true});
    ASSERT_EQ(off.glyphs.size(), on.glyphs.size());
    for (std::size_t i = 0; i < on.glyphs.size(); ++i) {
        EXPECT_EQ(off.glyphs[i].rect.height(), off.layout.boxHeight);
        EXPECT_EQ(on.glyphs[i].rect.height(), on.layout.boxHeight);
        EXPECT_LT(on.glyphs[i].rect.height(), off.glyphs[i].rect.height()) << i;
    }
    EXPECT_LT(on.glyphs.back().rect.top(), off.glyphs.back().rect.top()) << "last row moves up";
}

} // namespace
} // namespace printing
