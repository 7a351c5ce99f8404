#include "qpainter_canvas.h"

#include "fonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace printing {

void QPainterCanvas::stretchDraw(const QRect& rect, const QImage& picture) {
    if (picture.isNull() || rect.isEmpty())
        return;
    painter_.drawImage(rect, picture);
}

QFont QPainterCanvas::fontWithCellHeight(int cellHeight) const {
    // The height asked for is the character cell (ascent + descent), while a
    // pixel size sets the em; Japanese faces have cells taller than their em
    // (IPA P Gothic: 73 px at 68 px), so the em shrinks until the cell fits.
    QFont font = printFont();
    int pixels = cellHeight;
    font.setPixelSize(pixels);
    const int measured = QFontMetrics(font, painter_.device()).height();
    if (measured > cellHeight) {
        pixels = std::max(1, static_cast<int>(static_cast<long long>(cellHeight) * cellHeight / measured));
        font.setPixelSize(pixels);
        while (pixels > 1 && QFontMetrics(font, painter_.device()).height() > cellHeight)
            font.setPixelSize(--pixels);
    }
    return font;
}

void QPainterCanvas::textOut(int x, int y, const QString& text, int fontHeight) {
    // A tiny page gives a height of 0; QFont::setPixelSize would warn and keep
    // its old size, so such text is left out rather than drawn at a wrong size.
    if (fontHeight <= 0 || text.isEmpty())
        return;
    painter_.setFont(fontWithCellHeight(fontHeight));
    // (x, y) is the text's top-left corner; QPainter::drawText takes the
    // baseline, one ascent lower, measured on the painter's own device.
    const QFontMetrics metrics = painter_.fontMetrics();
    painter_.drawText(x, y + metrics.ascent(), text);
}

int QPainterCanvas::textWidth(const QString& text, int fontHeight) const {
    if (fontHeight <= 0 || text.isEmpty())
        return 0;
    const int measured = QFontMetrics(fontWithCellHeight(fontHeight), painter_.device()).horizontalAdvance(text);
    return static_cast<int>(std::min<qint64>(measured, qint64{text.size()} * fontHeight));
}

void QPainterCanvas::line(int x1, int y1, int x2, int y2, int penWidth) {
    QPen pen = painter_.pen();
    pen.setWidth(penWidth);
    painter_.setPen(pen);
    painter_.drawLine(x1, y1, x2, y2);
}

void QPainterCanvas::fillRect(const QRectF& rect) {
    // Without smoothing: modules that meet leave no light seam between them.
    const bool smooth = painter_.testRenderHint(QPainter::Antialiasing);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.fillRect(rect, painter_.pen().color());
    painter_.setRenderHint(QPainter::Antialiasing, smooth);
}

} // namespace printing
