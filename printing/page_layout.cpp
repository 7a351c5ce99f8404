#include "page_layout.h"

#include <algorithm>

namespace printing {

namespace {

// Columns x rows by RadioGroup1's ItemIndex: 10, 15, 20, 25, 30, 40 problems.
constexpr std::array<Grid, 6> kGrids{{{2, 5}, {3, 5}, {4, 5}, {5, 5}, {5, 6}, {5, 8}}};

} // namespace

Grid gridForChoice(int itemIndex) {
    if (itemIndex < 0 || itemIndex >= static_cast<int>(kGrids.size()))
        return {};
    return kGrids[static_cast<std::size_t>(itemIndex)];
}

PageLayout computePageLayout(std::int32_t pageWidth, std::int32_t pageHeight, int itemIndex, bool answersOn) {
    PageLayout l;
    l.pageWidth = pageWidth;
    l.pageHeight = pageHeight;
    l.grid = gridForChoice(itemIndex);
    l.marginX = pageWidth / 20;
    l.marginY = pageHeight / 20;
    // An empty grid has no cells to size; stop before dividing by zero columns.
    if (l.grid.columns <= 0 || l.grid.rows <= 0)
        return l;
    const std::int32_t rows = l.grid.rows;
    // With answers the grid gives up a second marginY at the bottom for the key.
    l.cellHeight = answersOn ? (pageHeight - 2 * l.marginY) / (rows + 1) : (pageHeight - l.marginY) / (rows + 1);
    l.cellWidth = (pageWidth - 3 * l.marginX) / l.grid.columns;
    l.rowUnit = l.cellHeight / 5;
    // boxWidth is clamped first; boxHeight then against the clamped boxWidth.
    l.boxWidth = std::min(l.cellWidth / 5, (3 * l.rowUnit) / 2);
    l.boxHeight = std::min(l.rowUnit, l.boxWidth);
    l.digitPitch = (l.boxWidth / 5) * 6;
    l.glyphWidth = (7 * l.boxHeight) / 10;
    l.answerPitch = (2 * l.marginY) / rows;
    // The header's top follows rowUnit, not boxHeight.
    l.headerTop = l.rowUnit + l.boxHeight;
    return l;
}

Point cellOrigin(const PageLayout& l, std::int32_t row, std::int32_t column) {
    return {l.marginX + (column - 1) * l.cellWidth, row * l.cellHeight};
}

std::int32_t entryForCell(const PageLayout& l, std::int32_t row, std::int32_t column) {
    return (row - 1) * l.grid.columns + column;
}

Box glyphBox(const PageLayout& l, std::int32_t x, std::int32_t y) {
    return {x, y, l.glyphWidth, l.boxHeight};
}

HeaderBoxes headerBoxes(const PageLayout& l) {
    const std::int32_t left = l.pageWidth / 4;
    const std::int32_t hy = l.headerTop;
    return {
        {left, hy, 3 * l.boxHeight, l.boxHeight},
        {left + 3 * l.boxHeight, hy, l.glyphWidth / 3, l.boxHeight},
        {(l.pageWidth / 10) * 9, hy, l.glyphWidth / 3, l.boxHeight},
    };
}

Box markBox(const PageLayout& l) {
    const std::int32_t inset = l.pageWidth / 40;
    return {inset, l.headerTop, std::max(0, l.pageWidth / 4 - 2 * inset), l.boxHeight};
}

std::int32_t markFontHeight(const PageLayout& l) {
    // The longest mark is about 12 characters' height wide.
    return std::min(l.boxHeight / 2, markBox(l).width / 12);
}

Point answerPosition(const PageLayout& l, std::int32_t row, std::int32_t column) {
    return {l.marginX + (column - 1) * (l.cellWidth / 2), l.pageHeight - 2 * l.marginY + (row - 2) * l.answerPitch};
}

std::int32_t answerFontHeight(const PageLayout& l) {
    return l.boxHeight / 2;
}

std::int32_t problemsBottom(const PageLayout& l) {
    // A problem is two glyph rows and the rule a sixth of a row below them
    // (planProblem); a third row's height covers the rule's pen.
    return l.grid.rows * l.cellHeight + 3 * l.boxHeight;
}

std::int32_t answerKeyRight(const PageLayout& l) {
    // The last column's answer starts half a cell per column along; four
    // digits are narrower than five character heights in any print font.
    return answerPosition(l, 1, l.grid.columns).x + 5 * answerFontHeight(l);
}

namespace {

// The caption's cell height: a 56th of the printable width (10 pt on A4, 8.5 pt
// on B5), shrunk to fit its place down to an 80th (7 pt on A4 and Letter);
// the layout knows no resolution, so legible is measured against the paper.
// Never more than a quarter of the code, so it stays a label of the code.
Box qrCaption(const PageLayout& l, bool answersOn, const QrPlacement& code) {
    const std::int64_t width = l.pageWidth;
    const std::int64_t height = l.pageHeight;
    const std::int64_t largest = std::min<std::int64_t>(width / 56, static_cast<std::int64_t>(code.side / 4));
    const std::int64_t smallest = std::max<std::int64_t>(1, width / 80);
    // Whole pixels inward of the square, so the caption never reaches it.
    const std::int64_t codeLeft = static_cast<std::int64_t>(code.left);
    const std::int64_t codeTop = static_cast<std::int64_t>(code.top);
    // Everything above problemsBottom belongs to the header and the problems;
    // the answer key takes the bottom band up to answerKeyRight.
    const std::int64_t below = problemsBottom(l);
    const std::int64_t keyRight = answersOn ? answerKeyRight(l) : 0;
    auto box = [](std::int64_t x, std::int64_t y, std::int64_t h) {
        return Box{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                   static_cast<std::int32_t>(kQrCaptionCells * h), static_cast<std::int32_t>(h)};
    };

    // Beside: left of the square, between the answer key (or the page's left
    // edge) and the code, centred on the part of the square below the problems.
    const std::int64_t besideTop = std::max(codeTop, below);
    std::int64_t h = std::min({largest, (codeLeft - keyRight) / kQrCaptionCells, height - besideTop});
    if (h >= smallest && codeLeft - keyRight > 0)
        return box(codeLeft - kQrCaptionCells * h, besideTop + (height - besideTop - h) / 2, h);

    // Above: right-aligned on the page's edge, on the square, below the
    // problems and right of the answer key.
    h = std::min({largest, (width - keyRight) / kQrCaptionCells, codeTop - below});
    if (h >= smallest)
        return box(width - kQrCaptionCells * h, codeTop - h, h);
    return {};
}

} // namespace

QrPlacement qrPlacement(const PageLayout& l, bool answersOn, std::int32_t modules) {
    if (modules <= 0 || l.grid.columns <= 0 || l.grid.rows <= 0)
        return {};
    const std::int32_t gridRight = l.marginX + l.grid.columns * l.cellWidth;
    double side = std::max(l.pageHeight - problemsBottom(l), l.pageWidth - gridRight);
    side = std::min({side, l.pageWidth / 7.0, static_cast<double>(l.pageHeight)});
    if (answersOn)
        side = std::min(side, static_cast<double>(l.pageWidth - answerKeyRight(l)));
    if (side <= 0)
        return {};
    double module = side / modules;
    // Whole pixels keep every module the same size on a raster page.
    if (module >= 1)
        module = static_cast<std::int32_t>(module);
    const double placed = module * modules;
    QrPlacement at{l.pageWidth - placed, l.pageHeight - placed, module, modules};
    at.caption = qrCaption(l, answersOn, at);
    return at;
}

ProblemLayout layoutFor(std::int32_t multiplicand, std::int32_t multiplier) {
    return (multiplicand < 100 && multiplier < 100) ? ProblemLayout::TwoDigit : ProblemLayout::ThreeDigit;
}

ProblemDrawing planProblem(const PageLayout& l, Point cell, std::int32_t m, std::int32_t n) {
    ProblemDrawing d;
    d.kind = layoutFor(m, n);
    const bool three = d.kind == ProblemLayout::ThreeDigit;
    // Column pitch and the x offset of the units column from the cell origin;
    // tens and hundreds stand one and two pitches to its left.
    const std::int32_t pitch = three ? l.boxWidth : l.digitPitch;
    const std::int32_t unitsX = cell.x + (three ? 4 : 3) * pitch;

    auto add = [&d](std::int32_t code, std::int32_t x, std::int32_t y) {
        d.digits[static_cast<std::size_t>(d.digitCount++)] = {code, {x, y}};
    };
    auto addNumber = [&](std::int32_t v, std::int32_t y) {
        add(v % 10, unitsX, y);
        if (v / 10 > 0)
            add(three ? (v / 10) % 10 : v / 10, unitsX - pitch, y);
        // Only the three-digit layout has a hundreds column.
        if (three && v / 100 > 0)
            add(v / 100, unitsX - 2 * pitch, y);
    };
    addNumber(m, cell.y);
    addNumber(n, cell.y + l.boxHeight);

    const std::int32_t lineY = cell.y + 2 * l.boxHeight + l.boxHeight / 6;
    d.rule = {{cell.x + pitch, lineY}, {cell.x + (three ? 5 : 4) * pitch, lineY}};
    d.sign = {kMultiplicationSign, {cell.x + pitch, cell.y + l.boxHeight}};
    return d;
}

} // namespace printing
