#pragma once

#include "printing/sheet_painter.h"

#include <QColor>
#include <QImage>

#include <array>
#include <vector>

namespace printing::testing {

// Solid pictures of a distinct colour per glyph code and header piece, so a
// recorded draw or a rendered pixel tells which picture was drawn. Every
// selection is logged in order.
class FakePictures {
public:
    static constexpr int kCodes = 15;

    FakePictures() {
        for (int code = 0; code < kCodes; ++code)
            glyphs_[static_cast<std::size_t>(code)] = solid(glyphColour(code), 101, 142);
        word_ = solid(QColor(40, 40, 40), 300, 100);
        open_ = solid(QColor(90, 60, 30), 35, 113);
        close_ = solid(QColor(30, 60, 90), 35, 113);
    }

    static QColor glyphColour(int code) { return QColor::fromHsv(code * 24, 255, 190); }

    SheetPictures pictures() {
        SheetPictures p;
        p.selectGlyph = [this](std::int32_t code) -> const QImage& {
            selected_.push_back(code);
            if (code < 0 || code >= kCodes)
                return empty_;
            return glyphs_[static_cast<std::size_t>(code)];
        };
        p.nameWord = word_;
        p.openParen = open_;
        p.closeParen = close_;
        return p;
    }

    // The glyph code of a picture, or -1 for anything else.
    int codeOf(qint64 cacheKey) const {
        for (int code = 0; code < kCodes; ++code)
            if (glyphs_[static_cast<std::size_t>(code)].cacheKey() == cacheKey)
                return code;
        return -1;
    }

    const std::vector<std::int32_t>& selected() const { return selected_; }
    const QImage& word() const { return word_; }
    const QImage& openParen() const { return open_; }
    const QImage& closeParen() const { return close_; }

private:
    static QImage solid(const QColor& colour, int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(colour);
        return img;
    }

    std::array<QImage, kCodes> glyphs_;
    QImage word_, open_, close_, empty_;
    std::vector<std::int32_t> selected_;
};

} // namespace printing::testing
