/*
 * Turns a problem table and a page layout into canvas calls. paintSheet leads: header, corner
 * mark, the grid of problems, then the QR code, so what comes later lies over what came before.
 * Places and sizes come from the layout functions, and glyph pictures from the caller's
 * selectGlyph, asked anew for each glyph. Nothing is kept between calls.
 */
#include "sheet_painter.h"

#include "generation/problem.h"

#include <QRect>

#include <QString>
#include <algorithm>

namespace printing {

namespace {

// The rule line's pen width in device pixels.
constexpr int kRulePenWidth = 2;

QRect toRect(const Box& b) {
    return {b.x, b.y, b.width, b.height};
}

// The picture is held by reference and drawn before the next glyph is selected, so selectGlyph can
// return the same image object with new contents each time.
void drawGlyph(Canvas& canvas, const PageLayout& layout, const SheetPictures& pictures, const GlyphPlacement& g) {
    const QImage& picture = pictures.selectGlyph(g.code);
    canvas.stretchDraw(toRect(glyphBox(layout, g.at.x, g.at.y)), picture);
}

void drawHeader(Canvas& canvas, const PageLayout& layout, const SheetPictures& pictures) {
    const HeaderBoxes boxes = headerBoxes(layout);
    canvas.stretchDraw(toRect(boxes.word), pictures.nameWord);
    canvas.stretchDraw(toRect(boxes.openParen), pictures.openParen);
    canvas.stretchDraw(toRect(boxes.closeParen), pictures.closeParen);
}

void drawProblem(Canvas& canvas, const PageLayout& layout, const SheetPictures& pictures, std::int32_t row,
                 std::int32_t column, const generation::Problem& problem, bool answers) {
    const std::int32_t m = problem.multiplicand;
    const std::int32_t n = problem.multiplier;
    const ProblemDrawing d = planProblem(layout, cellOrigin(layout, row, column), m, n);
    for (std::int32_t i = 0; i < d.digitCount; ++i)
        drawGlyph(canvas, layout, pictures, d.digits[static_cast<std::size_t>(i)]);
    // The sign comes after the line, so it stays on top where they meet.
    canvas.line(d.rule.from.x, d.rule.from.y, d.rule.to.x, d.rule.to.y, kRulePenWidth);
    drawGlyph(canvas, layout, pictures, d.sign);
    if (answers) {
        const Point at = answerPosition(layout, row, column);
        // The answer is worked out here from the two factors, not read from the table: 12 and 34
        // print "408". The product has to fit in 32 bits.
        canvas.textOut(at.x, at.y, QString::number(m * n), answerFontHeight(layout));
    }
}

// Dark modules a row at a time, each run of neighbours as one rectangle; then
// the caption.
void drawQrCode(Canvas& canvas, const PageLayout& layout, bool answers, const QrCode& code) {
    // An empty placement means there is no room for the code, and the caption is dropped with it.
    const QrPlacement at = qrPlacement(layout, answers, code.sizeWithQuietZone());
    if (at.empty())
        return;
    // The placement's corner includes the quiet zone, while module coordinates start inside it,
    // hence the shift by kQuietZone modules.
    const double left = at.left + QrCode::kQuietZone * at.module;
    const double top = at.top + QrCode::kQuietZone * at.module;
    code.forEachDarkRun([&](int x, int y, int length) {
        canvas.fillRect(QRectF(left + x * at.module, top + y * at.module, length * at.module, at.module));
    });
    // What the code is for, in words a pupil reads; flush right in its box, so
    // it ends next to the code or the paper's edge however wide the font is.
    if (at.hasCaption()) {
        const QString caption = QStringLiteral("タブレットで こたえあわせ");
        // Clamping keeps the start inside the box: with the box at x 100 and 400 wide, a text of
        // 300 starts at 200, and one of 500 counts as 400 and starts at 100.
        const int width = std::clamp(canvas.textWidth(caption, at.caption.height), 0, at.caption.width);
        canvas.textOut(at.caption.x + at.caption.width - width, at.caption.y, caption, at.caption.height);
    }
}

} // namespace

QString sheetMark(const SheetOptions& options) {
    QString mark;
    if (options.teacherCopy)
        mark = QStringLiteral("先生用（答え）");
    if (options.sheetNumber > 0) {
        if (!mark.isEmpty())
            mark += QLatin1Char(' ');
        mark += QStringLiteral("No. %1").arg(options.sheetNumber);
    }
    return mark;
}

void paintSheet(Canvas& canvas, const PageLayout& layout, const generation::Table& table, const SheetOptions& options,
                const SheetPictures& pictures) {
    if (options.nameHeader)
        drawHeader(canvas, layout, pictures);
    if (const QString mark = sheetMark(options); !mark.isEmpty()) {
        const Box box = markBox(layout);
        const std::int32_t height = markFontHeight(layout);
        // Centres the mark in its box by height: a font height of 40 in a box of 60 starts 10
        // pixels down.
        canvas.textOut(box.x, box.y + (box.height - height) / 2, mark, height);
    }
    for (std::int32_t row = 1; row <= layout.grid.rows; ++row) {
        for (std::int32_t column = 1; column <= layout.grid.columns; ++column) {
            // Rows and columns count from 1 here, and entryForCell decides which table entry a
            // cell shows.
            const generation::Problem& p = table.at(entryForCell(layout, row, column));
            drawProblem(canvas, layout, pictures, row, column, p, options.answers);
        }
    }
    if (options.qrCode)
        drawQrCode(canvas, layout, options.answers, *options.qrCode);
}

} // namespace printing
