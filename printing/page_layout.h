#pragma once

#include <array>
#include <cstdint>

namespace printing {

// Columns and rows of the problem grid for one problem-count choice (0..5).
struct Grid {
    std::int32_t columns = 0;
    std::int32_t rows = 0;

    friend constexpr bool operator==(const Grid&, const Grid&) = default;
};
// Choices outside 0..5 give an empty grid (nothing is printed).
Grid gridForChoice(int itemIndex);

// Every quantity of one sheet's layout, in device pixels of the printable page,
// computed once per sheet in this order (integer division truncates).
struct PageLayout {
    std::int32_t pageWidth = 0;
    std::int32_t pageHeight = 0;
    Grid grid;
    std::int32_t marginX = 0;
    std::int32_t marginY = 0;
    std::int32_t cellHeight = 0;
    std::int32_t cellWidth = 0;
    std::int32_t rowUnit = 0;
    std::int32_t boxWidth = 0;
    std::int32_t boxHeight = 0;
    std::int32_t digitPitch = 0;
    std::int32_t glyphWidth = 0;
    std::int32_t answerPitch = 0;
    std::int32_t headerTop = 0; // hy: top edge of the name header

    friend constexpr bool operator==(const PageLayout&, const PageLayout&) = default;
};

PageLayout computePageLayout(std::int32_t pageWidth, std::int32_t pageHeight, int itemIndex, bool answersOn);

// Positions on the page, device pixels, origin at the printable area's top-left.
struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};
struct Box {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend constexpr bool operator==(const Box&, const Box&) = default;
};
struct Segment {
    Point from;
    Point to;
    friend constexpr bool operator==(const Segment&, const Segment&) = default;
};

// Grid cell of row r, column c (both 1-based) and the table entry it shows.
Point cellOrigin(const PageLayout& layout, std::int32_t row, std::int32_t column);
std::int32_t entryForCell(const PageLayout& layout, std::int32_t row, std::int32_t column);

// A glyph box (glyphWidth x boxHeight) with its top-left corner at (x, y).
Box glyphBox(const PageLayout& layout, std::int32_t x, std::int32_t y);

// The three pieces of the name header: the word, "(" and ")".
struct HeaderBoxes {
    Box word;
    Box openParen;
    Box closeParen;
};
HeaderBoxes headerBoxes(const PageLayout& layout);

// The corner mark of a numbered sheet: on the line of the name header, left
// of the word なまえ, where nothing else is drawn; and its font height, small
// enough for 「先生用（答え） No. 10000」 to fit the box.
Box markBox(const PageLayout& layout);
std::int32_t markFontHeight(const PageLayout& layout);

// Top-left corner of the answer text of row r, column c, and its font height.
Point answerPosition(const PageLayout& layout, std::int32_t row, std::int32_t column);
std::int32_t answerFontHeight(const PageLayout& layout);

// The caption beside a sheet's QR code, 「タブレットで こたえあわせ」, in
// character cells: twelve kana and a blank, and no glyph of the print font is
// wider than its cell is high, so this many cell heights bound its width.
inline constexpr std::int32_t kQrCaptionCells = 13;

// Where a QR code of `modules` a side (quiet zone included) goes: a square in
// the page's bottom-right corner, below the last row of problems or right of
// the grid, whichever leaves more room, and right of the answer key when it
// is printed; at most a seventh of the page wide. Its side is a whole number of
// pixels per module when a module gets one pixel or more. Empty when no room.
// Its caption: one line of text whose character cell is `caption.height`
// pixels high, left of the square (centred on it) or else right-aligned just
// above it, clear of the problems, the name field and the answer key; empty
// when neither place holds it at a legible size (see qrPlacement).
struct QrPlacement {
    QrPlacement() = default;
    QrPlacement(double left, double top, double modulePixels, std::int32_t modules)
        : left(left), top(top), module(modulePixels), side(modulePixels * modules) {}
    double left = 0;
    double top = 0;
    double module = 0; // pixels a module
    double side = 0;
    Box caption;
    bool empty() const { return side <= 0; }
    bool hasCaption() const { return caption.width > 0 && caption.height > 0; }
};
QrPlacement qrPlacement(const PageLayout& layout, bool answersOn, std::int32_t modules);

// The lowest pixel row any problem of the grid may draw on, and the right
// edge of the answer key's text (products of up to four digits).
std::int32_t problemsBottom(const PageLayout& layout);
std::int32_t answerKeyRight(const PageLayout& layout);

enum class ProblemLayout { TwoDigit, ThreeDigit };
ProblemLayout layoutFor(std::int32_t multiplicand, std::int32_t multiplier);

inline constexpr std::int32_t kMultiplicationSign = 13;

// One glyph to draw: its code and the top-left corner of its box.
struct GlyphPlacement {
    std::int32_t code = 0;
    Point at;
    friend constexpr bool operator==(const GlyphPlacement&, const GlyphPlacement&) = default;
};

// Everything drawn for one problem, in drawing order: the digits (multiplicand
// units, tens, hundreds, then the multiplier's), the rule line, the sign.
struct ProblemDrawing {
    ProblemLayout kind = ProblemLayout::TwoDigit;
    std::array<GlyphPlacement, 6> digits{};
    std::int32_t digitCount = 0;
    Segment rule;
    GlyphPlacement sign;
};
ProblemDrawing planProblem(const PageLayout& layout, Point cell, std::int32_t multiplicand, std::int32_t multiplier);

} // namespace printing
