// The QPainter canvas: answer text in a Japanese face at the asked pixel
// height with its top-left corner where asked; pictures and lines land on the
// device where asked.
#include "printing/fonts.h"
#include "printing/qpainter_canvas.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace printing {
namespace {

QRect inkBounds(const QImage& img) {
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                r = r.united(QRect(x, y, 1, 1));
    return r;
}

QImage blankPage() {
    QImage page(400, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    return page;
}

TEST(QPainterCanvas, AnswerDigitsInAJapaneseFaceAtTheGivenHeight) {
    struct Case {
        const char* why;
        int height;
    };
    const Case cases[] = {{"68: the worked example's answer height", 68}, {"small print, 12 px", 12}};
    for (const Case& c : cases) {
        QImage page = blankPage();
        QPainter painter(&page);
        QPainterCanvas canvas(painter);
        canvas.textOut(20, 30, QStringLiteral("8991"), c.height);
        const QFont used = painter.font();
        const QFontInfo info(used);
        painter.end();

        // The height is the character cell, ascent and descent together, as
        // large as fits.
        const QFontMetrics metrics(used, &page);
        EXPECT_LE(metrics.height(), c.height) << c.why;
        EXPECT_GE(metrics.height(), c.height - 2) << c.why;
        const QString family = info.family();
        EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese))
            << c.why << ": resolved to " << family.toStdString();
        // The text hangs below (x, y): its ink starts at or right of x, at or
        // below y, and stays within one character cell of height h.
        const QRect ink = inkBounds(page);
        ASSERT_TRUE(ink.isValid()) << c.why;
        EXPECT_GE(ink.left(), 20) << c.why;
        EXPECT_LT(ink.left(), 20 + c.height / 2) << c.why;
        EXPECT_GE(ink.top(), 30) << c.why;
        EXPECT_LE(ink.bottom(), 30 + c.height) << c.why;
        EXPECT_GT(ink.height(), c.height / 2) << c.why << ": digits fill most of the cell";
    }
}

TEST(QPainterCanvas, NoTextAtHeightZeroOrBelow) {
    for (int height : {0, -5}) {
        QImage page = blankPage();
        QPainter painter(&page);
        QPainterCanvas canvas(painter);
        canvas.textOut(20, 30, QStringLiteral("8991"), height);
        painter.end();
        EXPECT_FALSE(inkBounds(page).isValid()) << height;
    }
}

TEST(QPainterCanvas, StretchDrawFillsTheRectangleAndLineHasItsWidth) {
    QImage page = blankPage();
    QImage glyph(101, 142, QImage::Format_RGB32);
    glyph.fill(Qt::black);
    QPainter painter(&page);
    QPainterCanvas canvas(painter);
    canvas.stretchDraw(QRect(10, 20, 30, 40), glyph);
    canvas.line(100, 150, 300, 150, 2);
    painter.end();
    // The picture, stretched from 101 x 142, covers exactly its rectangle.
    QImage left = page.copy(0, 0, 90, 200);
    EXPECT_EQ(inkBounds(left), QRect(10, 20, 30, 40));
    const QRect line = inkBounds(page.copy(90, 0, 310, 200)).translated(90, 0);
    // The pen's square cap may reach one pixel past each end.
    EXPECT_NEAR(line.left(), 100, 1);
    EXPECT_NEAR(line.right(), 300, 1);
    EXPECT_EQ(line.height(), 2) << "pen width 2";
}

} // namespace
} // namespace printing
