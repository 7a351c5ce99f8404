#pragma once

#include "printing/built_in_pictures.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>

namespace shell {

// The glyph store: a window created at start-up and never shown, holding the
// hand-written pictures that the worksheets are printed with. The pictures
// are built into the program and loaded by the constructor; they never change.
class TForm2 : public QWidget {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);

    // The picture for a glyph code (0..14), nullptr for any other code.
    const QImage* glyphFor(std::int32_t code) const;

    // The glyph pictures in code order: digits 0..9, then = + - x and the
    // division sign. 101 x 142 pixels, 8-bit grey on an opaque white ground.
    const std::array<QImage, printing::kGlyphCount> GlyphSet;
    // The name header: the hand-written word なまえ (300 x 100) and the
    // opening and closing parentheses (35 x 113 each).
    const QImage Image41;
    const QImage Image42;
    const QImage Image43;
};

} // namespace shell
