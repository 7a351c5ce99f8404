#pragma once

#include <QImage>
#include <QRect>

#include <optional>

namespace glyph_test {

// A pixel counts as ink when its grey level (0 black .. 255 white) is below
// this: the soft pencil edges fade out above it.
inline constexpr int kInkGrey = 160;

bool isInk(const QImage& image, int x, int y);

// The smallest rectangle holding every ink pixel, or nothing for a blank picture.
std::optional<QRect> inkBounds(const QImage& image);

// Whether any pixel of `area` (clipped to the picture) is ink.
bool hasInkIn(const QImage& image, const QRect& area);

} // namespace glyph_test
