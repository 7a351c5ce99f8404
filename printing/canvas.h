#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>

namespace printing {

// The drawing calls a sheet needs, so one paint routine serves the printer,
// a PDF, a PNG preview and a recording canvas in the tests.
class Canvas {
public:
    virtual ~Canvas() = default;
    // Draws the whole picture scaled (independently in x and y) to fill rect.
    virtual void stretchDraw(const QRect& rect, const QImage& picture) = 0;
    // Writes text with its top-left corner at (x, y), in the print font at the
    // given character-cell height in device pixels.
    virtual void textOut(int x, int y, const QString& text, int fontHeight) = 0;
    // How wide textOut would write the text, in device pixels; never more
    // than one fontHeight a character.
    virtual int textWidth(const QString& text, int fontHeight) const = 0;
    // A straight line from (x1, y1) to (x2, y2) with the given pen width.
    virtual void line(int x1, int y1, int x2, int y2, int penWidth) = 0;
    // A solid rectangle in the pen's colour (the modules of a QR code).
    virtual void fillRect(const QRectF& rect) = 0;
};

} // namespace printing
