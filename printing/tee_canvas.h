#pragma once

// Drawing a page on a second canvas as well: the tee and the hook that names it.

#include "canvas.h"

#include <functional>

namespace printing {

// A canvas that passes every call on to two others, so what a page draws can
// be recorded while it is drawn.
class TeeCanvas final : public Canvas {
public:
    TeeCanvas(Canvas& first, Canvas& second) : first_(first), second_(second) {}
    void stretchDraw(const QRect& rect, const QImage& picture) override {
        first_.stretchDraw(rect, picture);
        second_.stretchDraw(rect, picture);
    }
    void textOut(int x, int y, const QString& text, int fontHeight) override {
        first_.textOut(x, y, text, fontHeight);
        second_.textOut(x, y, text, fontHeight);
    }
    int textWidth(const QString& text, int fontHeight) const override { return first_.textWidth(text, fontHeight); }
    void line(int x1, int y1, int x2, int y2, int penWidth) override {
        first_.line(x1, y1, x2, y2, penWidth);
        second_.line(x1, y1, x2, y2, penWidth);
    }
    void fillRect(const QRectF& rect) override {
        first_.fillRect(rect);
        second_.fillRect(rect);
    }

private:
    Canvas& first_;
    Canvas& second_;
};

// Another canvas that page `page` (1-based) is also drawn on; nullptr for none.
using AlsoDrawOn = std::function<Canvas*(int page)>;

} // namespace printing
