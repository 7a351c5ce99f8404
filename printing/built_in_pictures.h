#pragma once

#include "Unit2.h"
#include "sheet_painter.h"

#include <QImage>

#include <array>

namespace printing {

// The hand-written pictures built into the program, loaded from the resources.
// A missing picture is a fault of the build and stops the program.
std::array<QImage, kGlyphCount> loadGlyphSet();
// The name header: "name-word", "paren-open" or "paren-close".
QImage loadHeaderPicture(const char* name);

// The built-in pictures as a sheet draws them, for drawing without the
// window's glyph store (the command line, a PDF of many sheets). Loaded once;
// every call hands out the same images, so a document stores each once.
SheetPictures builtInPictures();

} // namespace printing
