// Page sizes far from any real paper: nothing divides by zero, overflows (the
// sanitizer build turns overflow into a failure) or lands outside the page.
#include "fake_pictures.h"
#include "printing/page_layout.h"
#include "printing/recording_canvas.h"
#include "printing/sheet_painter.h"

#include "generation/problem.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>

using printing::RecordingCanvas;

namespace {

// The widest problems of every layout, so every digit box is drawn.
generation::Table widestProblems() {
    // Odd positions get a three-digit multiplicand and even ones a two-digit one, so a sheet mixes
    // both drawing layouts. Forty entries fill the largest grid, 5 x 8; smaller grids use the
    // first ones.
    generation::Table table;
    for (int position = 1; position <= 40; ++position)
        table.at(position) = position % 2 ? generation::Problem{999, 9, 2} : generation::Problem{99, 9, 1};
    return table;
}

} // namespace

TEST(PageBounds, EverySizeStaysOnThePage) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // These serve as widths and as heights, so 0 x kMax is tried as well as squares. 19, 20 and 21
    // straddle the point where a twentieth of a side, as in the 240 margin of a 4800 page, goes
    // from 0 to 1 in integer division.
    const std::int32_t sizes[] = {0,    1,    2,      19,        20,       21,       99,  600,
                                  4800, 6800, 100000, kMax / 20, kMax / 3, kMax - 1, kMax};
    const generation::Table table = widestProblems();
    printing::testing::FakePictures fakes;
    const printing::SheetPictures pictures = fakes.pictures();
    printing::SheetOptions withCode;
    // The result of encode is dereferenced at once, so the text has to be one it can encode. The
    // seed is the largest unsigned 64-bit value, which keeps the text long, and longer text needs
    // a code with more modules.
    withCode.qrCode = std::make_shared<const printing::QrCode>(
        *printing::QrCode::encode("https://school.example/rikomin/practice?kind=342x3&problems=40&sheets=10000"
                                  "&seed=18446744073709551615&sheet=10000&check=1"));
    // 15 widths x 15 heights x 6 choices x 2 answer settings make 2700 layouts; one more size
    // would add 31 x 12 = 372.
    for (std::int32_t width : sizes) {
        for (std::int32_t height : sizes) {
            for (int choice = 0; choice < 6; ++choice) {
                for (bool answers : {false, true}) {
                    const auto layout = printing::computePageLayout(width, height, choice, answers);
                    // One canvas takes both paintings, without and with the code, so the loop over
                    // its calls below checks both sheets. A new canvas per layout keeps calls made
                    // for a larger page out of the check.
                    RecordingCanvas canvas;
                    printing::paintSheet(canvas, layout, table, {true, answers}, pictures);
                    // withCode is shared by the whole loop, so its flag has to be set before
                    // painting to match the one the layout was computed with.
                    withCode.answers = answers;
                    printing::paintSheet(canvas, layout, table, withCode, pictures);
                    // The caption's width is the layout's bound, not measured by the canvas;
                    // below the problems, off the code's square and the answer key.
                    const printing::QrPlacement code =
                        printing::qrPlacement(layout, answers, withCode.qrCode->sizeWithQuietZone());
                    // The placement comes from the same layout, answers flag and code that
                    // paintSheet was given, so it describes the sheet just painted.
                    const printing::Box& caption = code.caption;
                    // A placement without a caption has no box to check.
                    if (code.hasCaption()) {
                        const auto where = ::testing::Message() << width << " x " << height << " choice " << choice
                                                                << (answers ? " answers" : "");
                        // Widened before adding: near kMax, x + width can pass the 32-bit limit,
                        // and the check itself would then overflow.
                        const std::int64_t right = std::int64_t{caption.x} + caption.width;
                        const std::int64_t bottom = std::int64_t{caption.y} + caption.height;
                        EXPECT_LE(right, width) << where;
                        EXPECT_GE(caption.y, printing::problemsBottom(layout)) << where;
                        // Being clear on one side is enough: the caption ends left of the code or
                        // above it, and touching edges are allowed.
                        EXPECT_TRUE(right <= code.left || bottom <= code.top) << where;
                        if (answers) {
                            EXPECT_GE(caption.x, printing::answerKeyRight(layout)) << where;
                        }
                    }
                    for (const RecordingCanvas::Call& call : canvas.calls()) {
                        const auto where = ::testing::Message() << width << " x " << height << " choice " << choice
                                                                << (answers ? " answers" : "");
                        switch (call.kind) {
                        case RecordingCanvas::Kind::Picture:
                            EXPECT_GE(call.rect.left(), 0) << where;
                            EXPECT_GE(call.rect.top(), 0) << where;
                            // QRect::right() is x + width - 1, so the true edge is added up by
                            // hand: x 0 and width 5 end at 5, not 4.
                            EXPECT_LE(std::int64_t{call.rect.x()} + call.rect.width(), width) << where;
                            EXPECT_LE(std::int64_t{call.rect.y()} + call.rect.height(), height) << where;
                            break;
                        case RecordingCanvas::Kind::Text:
                            EXPECT_GE(call.at.x(), 0) << where;
                            EXPECT_GE(call.at.y(), 0) << where;
                            EXPECT_LE(std::int64_t{call.at.y()} + call.fontHeight, height) << where;
                            break;
                        case RecordingCanvas::Kind::Line:
                            for (const QPoint end : {call.segment.p1(), call.segment.p2()}) {
                                // Both page edges count as inside, and the pen's thickness is not
                                // considered.
                                EXPECT_TRUE(end.x() >= 0 && end.x() <= width) << where;
                                EXPECT_TRUE(end.y() >= 0 && end.y() <= height) << where;
                            }
                            break;
                        case RecordingCanvas::Kind::Fill:
                            EXPECT_GE(call.area.left(), 0) << where;
                            EXPECT_GE(call.area.top(), 0) << where;
                            // QRectF edges are floating point, so a fill that ends at the page
                            // edge may be off by a rounding error; the sum is a double and cannot
                            // overflow at kMax.
                            EXPECT_LE(call.area.right(), width + 1e-6) << where;
                            EXPECT_LE(call.area.bottom(), height + 1e-6) << where;
                            break;
                        }
                    }
                }
            }
        }
    }
}
