#pragma once

#include "canvas.h"

#include <QFont>

class QPainter;

namespace printing {

// The canvas over a QPainter that is already active on a printer, PDF writer
// or image; coordinates are the painter's (device pixels of the page).
// Text is in the print font; pen and text keep the painter's colour.
class QPainterCanvas final : public Canvas {
public:
    explicit QPainterCanvas(QPainter& painter) : painter_(painter) {}

    void stretchDraw(const QRect& rect, const QImage& picture) override;
    void textOut(int x, int y, const QString& text, int fontHeight) override;
    int textWidth(const QString& text, int fontHeight) const override;
    void line(int x1, int y1, int x2, int y2, int penWidth) override;
    void fillRect(const QRectF& rect) override;

private:
    // The print font sized so its character cell is cellHeight device pixels.
    QFont fontWithCellHeight(int cellHeight) const;

    QPainter& painter_;
};

} // namespace printing
