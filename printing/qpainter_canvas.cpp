#include "qpainter_canvas.h"

#include "fonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

namespace printing {

void QPainterCanvas::stretchDraw(const QRect& rect, const QImage& picture) {
    if (picture.isNull() || rect.isEmpty())
        return;
    painter_.drawImage(rect, picture);
}

void QPainterCanvas::textOut(int x, int y, const QString& text, int fontHeight) {
    // A tiny page gives a height of 0; QFont::setPixelSize would warn and keep
    // its old size, so such text is left out rather than drawn at a wrong size.
    if (fontHeight <= 0 || text.isEmpty())
        return;
    QFont font = printFont();
    font.setPixelSize(fontHeight);
    painter_.setFont(font);
    // (x, y) is the text's top-left corner; QPainter::drawText takes the
    // baseline, one ascent lower, measured on the painter's own device.
    const QFontMetrics metrics = painter_.fontMetrics();
    painter_.drawText(x, y + metrics.ascent(), text);
}

void QPainterCanvas::line(int x1, int y1, int x2, int y2, int penWidth) {
    QPen pen = painter_.pen();
    pen.setWidth(penWidth);
    painter_.setPen(pen);
    painter_.drawLine(x1, y1, x2, y2);
}

} // namespace printing
