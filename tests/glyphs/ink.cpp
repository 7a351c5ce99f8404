/*
 * Finds pencil strokes in pictures for the glyph tests: isInk judges one pixel by its grey level,
 * and both scans build on it.
 */
#include "ink.h"

#include <QColor>

namespace glyph_test {

bool isInk(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < kInkGrey;
}

std::optional<QRect> inkBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isInk(image, x, y))
                bounds |= QRect(x, y, 1, 1);
    if (bounds.isNull())
        return std::nullopt;
    return bounds;
}

bool hasInkIn(const QImage& image, const QRect& area) {
    // An area wholly outside clips to an empty QRect with bottom -1, so the loops don't run.
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (isInk(image, x, y))
                return true;
    return false;
}

} // namespace glyph_test
