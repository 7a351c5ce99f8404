#pragma once

#include "canvas.h"

#include <QImage>
#include <QLine>
#include <QRect>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <climits>
#include <vector>

namespace printing {

// A canvas that only remembers what was drawn, in order, for tests and for
// checks of a layout without a printer.
class RecordingCanvas final : public Canvas {
public:
    enum class Kind { Picture, Text, Line, Fill };
    struct Call {
        Kind kind = Kind::Picture;
        QRect rect;          // Picture: target rectangle
        QRectF area;         // Fill
        qint64 pictureKey{}; // Picture: QImage::cacheKey() of the picture drawn
        QString text;        // Text
        QPoint at;           // Text: top-left corner
        int fontHeight = 0;  // Text
        QLine segment;       // Line
        int penWidth = 0;    // Line

        friend bool operator==(const Call&, const Call&) = default;
    };

    void stretchDraw(const QRect& rect, const QImage& picture) override {
        Call c;
        c.kind = Kind::Picture;
        c.rect = rect;
        c.pictureKey = picture.cacheKey();
        calls_.push_back(c);
    }
    void textOut(int x, int y, const QString& text, int fontHeight) override {
        Call c;
        c.kind = Kind::Text;
        c.at = {x, y};
        c.text = text;
        c.fontHeight = fontHeight;
        calls_.push_back(c);
    }
    // The widest the text can be: a character cell's height a character.
    int textWidth(const QString& text, int fontHeight) const override {
        return static_cast<int>(std::min<qint64>(qint64{text.size()} * fontHeight, INT_MAX));
    }
    void line(int x1, int y1, int x2, int y2, int penWidth) override {
        Call c;
        c.kind = Kind::Line;
        c.segment = {x1, y1, x2, y2};
        c.penWidth = penWidth;
        calls_.push_back(c);
    }

    void fillRect(const QRectF& rect) override {
        Call c;
        c.kind = Kind::Fill;
        c.area = rect;
        calls_.push_back(c);
    }

    const std::vector<Call>& calls() const { return calls_; }

private:
    std::vector<Call> calls_;
};

} // namespace printing
