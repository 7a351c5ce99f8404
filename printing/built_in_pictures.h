#pragma once

#include "sheet_painter.h"

#include <QImage>

#include <array>
#include <cstdint>

namespace printing {

// Glyph codes 0..9 are the digits, then these signs.
inline constexpr std::int32_t kGlyphEquals = 10;
inline constexpr std::int32_t kGlyphPlus = 11;
inline constexpr std::int32_t kGlyphMinus = 12;
inline constexpr std::int32_t kGlyphTimes = 13;
inline constexpr std::int32_t kGlyphDivide = 14;
inline constexpr std::int32_t kGlyphCount = 15;

// The hand-written pictures a sheet is drawn with.
struct GlyphSet {
    // In code order: digits 0..9, then = + - x and the division sign.
    // 101 x 142 pixels, 8-bit grey on an opaque white ground.
    std::array<QImage, kGlyphCount> glyphs;
    // The name header: the word なまえ (300 x 100) and the opening and
    // closing parentheses (35 x 113 each).
    QImage nameWord;
    QImage openParen;
    QImage closeParen;

    // The picture for a glyph code (0..14), nullptr for any other code.
    const QImage* glyphFor(std::int32_t code) const;
};

// The pictures built into the program, loaded from the resources once. A
// missing picture is a fault of the build and stops the program.
const GlyphSet& builtInGlyphSet();

// The built-in pictures as a sheet draws them, for drawing without the
// window's glyph store (the command line, a PDF of many sheets). Every call
// hands out the same images, so a document stores each once.
SheetPictures builtInPictures();

} // namespace printing
