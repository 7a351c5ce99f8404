// The built-in pictures themselves: size, ground, ink and placement.

#include "ink.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

using glyph_test::inkBounds;
using glyph_test::isInk;

enum class Role { Digit, Sign, Header };

struct Picture {
    const char* path;
    int width;
    int height;
    Role role;
};

void PrintTo(const Picture& p, std::ostream* os) {
    *os << p.path;
}

// "digit_0" for ":/glyphs/digit-0.png".
std::string caseName(const ::testing::TestParamInfo<Picture>& info) {
    std::string name = QString::fromLatin1(info.param.path)
                           .section(QLatin1Char('/'), -1)
                           .section(QLatin1Char('.'), 0, 0)
                           .toStdString();
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

constexpr int kGlyphWidth = 101;
constexpr int kGlyphHeight = 142;

constexpr std::array<Picture, 18> kPictures{{
    {":/glyphs/digit-0.png", kGlyphWidth, kGlyphHeight, Role::Digit},
    {":/glyphs/digit-1.png", kGlyphWidth, kGlyphHeight, Role::Digit},
    {":/glyphs/digit-2.png", kGlyphWidth, kGlyphHeight, Role::Digit},
    {":/glyphs/digit-3.png", kGlyphWidth, kGlyphHeight, Role::Digit},
    {":/glyphs/digit-4.png", kGlyphWidth, kGlyphHeight, Role::Digit},
    {":/glyphs/digit-5.png", kGlyphWidth, kGlyphHeight, Role::Digit},
    {":/glyphs/digit-6.png", kGlyphWidth, kGlyphHeight, Role::Digit},
    {":/glyphs/digit-7.png", kGlyphWidth, kGlyphHeight, Role::Digit},
    {":/glyphs/digit-8.png", kGlyphWidth, kGlyphHeight, Role::Digit},
    {":/glyphs/digit-9.png", kGlyphWidth, kGlyphHeight, Role::Digit},
    {":/glyphs/sign-equals.png", kGlyphWidth, kGlyphHeight, Role::Sign},
    {":/glyphs/sign-plus.png", kGlyphWidth, kGlyphHeight, Role::Sign},
    {":/glyphs/sign-minus.png", kGlyphWidth, kGlyphHeight, Role::Sign},
    {":/glyphs/sign-times.png", kGlyphWidth, kGlyphHeight, Role::Sign},
    {":/glyphs/sign-divide.png", kGlyphWidth, kGlyphHeight, Role::Sign},
    {":/glyphs/name-word.png", 300, 100, Role::Header},
    {":/glyphs/paren-open.png", 35, 113, Role::Header},
    {":/glyphs/paren-close.png", 35, 113, Role::Header},
}};

QImage load(const Picture& p) {
    return QImage(QString::fromLatin1(p.path));
}

// Twice the vertical middle of a picture's ink, in pixels (kept doubled so
// it stays a whole number).
int doubledInkMiddle(const QImage& image) {
    const QRect ink = *inkBounds(image);
    return ink.top() + ink.bottom();
}

class EveryPicture : public ::testing::TestWithParam<Picture> {};

TEST_P(EveryPicture, IsBuiltInAtItsSizeOnAnOpaqueWhiteGround) {
    const QImage image = load(GetParam());
    ASSERT_FALSE(image.isNull()) << "not in the built-in resources";
    EXPECT_EQ(image.size(), QSize(GetParam().width, GetParam().height));
    // Printed onto white paper: any transparency or tint would show.
    EXPECT_FALSE(image.hasAlphaChannel());
    EXPECT_TRUE(image.allGray());
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
        EXPECT_EQ(image.pixel(corner), qRgb(255, 255, 255)) << "corner " << corner.x() << "," << corner.y();
}

TEST_P(EveryPicture, IsDrawnInDarkGreyPencil) {
    const QImage image = load(GetParam());
    ASSERT_FALSE(image.isNull());
    std::vector<int> ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isInk(image, x, y))
                ink.push_back(qGray(image.pixel(x, y)));
    // Real strokes, not a speck: at least 2 % of the picture.
    ASSERT_GT(ink.size(), static_cast<std::size_t>(image.width() * image.height() / 50));
    std::sort(ink.begin(), ink.end());
    // The darkest graphite is clearly dark, the typical stroke pixel is a
    // grey and not a solid black fill.
    EXPECT_LE(ink.front(), 100);
    const int median = ink[ink.size() / 2];
    EXPECT_GE(median, 30);
    EXPECT_LE(median, 130);
    // Pencil on paper is uneven: the stroke pixels are not one flat grey.
    EXPECT_GE(ink[ink.size() * 9 / 10] - ink[ink.size() / 10], 15);
}

TEST_P(EveryPicture, KeepsItsInkClearOfTheEdges) {
    const QImage image = load(GetParam());
    ASSERT_FALSE(image.isNull());
    const auto ink = inkBounds(image);
    ASSERT_TRUE(ink.has_value());
    // Stretched side by side on the page, ink on an edge would touch the
    // neighbouring glyph.
    EXPECT_TRUE(image.rect().adjusted(2, 2, -2, -2).contains(*ink))
        << "ink bounds " << ink->x() << "," << ink->y() << " " << ink->width() << "x" << ink->height();
}

INSTANTIATE_TEST_SUITE_P(Glyphs, EveryPicture, ::testing::ValuesIn(kPictures), caseName);

class EachDigit : public ::testing::TestWithParam<Picture> {};

TEST_P(EachDigit, StandsUprightInTheMiddleAtFourFifthsOfTheHeight) {
    const QImage image = load(GetParam());
    ASSERT_FALSE(image.isNull());
    const QRect ink = *inkBounds(image);
    const double share = static_cast<double>(ink.height()) / image.height();
    EXPECT_GE(share, 0.70);
    EXPECT_LE(share, 0.90);
    // Centred within 3 pixels each way (compared doubled).
    EXPECT_NEAR(ink.top() + ink.bottom(), image.height() - 1, 6);
    EXPECT_NEAR(ink.left() + ink.right(), image.width() - 1, 6);
    // Upright: taller than wide.
    EXPECT_GT(ink.height(), ink.width());
}

std::vector<Picture> withRole(Role role) {
    std::vector<Picture> out;
    std::copy_if(kPictures.begin(), kPictures.end(), std::back_inserter(out),
                 [role](const Picture& p) { return p.role == role; });
    return out;
}

INSTANTIATE_TEST_SUITE_P(Glyphs, EachDigit, ::testing::ValuesIn(withRole(Role::Digit)), caseName);

class EachSign : public ::testing::TestWithParam<Picture> {};

TEST_P(EachSign, LinesUpWithTheDigitsMiddle) {
    int digitsMiddle = 0; // doubled, summed over the digits
    const auto digits = withRole(Role::Digit);
    for (const Picture& d : digits)
        digitsMiddle += doubledInkMiddle(load(d));
    const double middle = digitsMiddle / (2.0 * static_cast<double>(digits.size()));

    const QImage image = load(GetParam());
    ASSERT_FALSE(image.isNull());
    const QRect ink = *inkBounds(image);
    EXPECT_NEAR((ink.top() + ink.bottom()) / 2.0, middle, 3.0);
    EXPECT_NEAR((ink.left() + ink.right()) / 2.0, (image.width() - 1) / 2.0, 3.0);
    // A sign stands between the digits' top and bottom, not above or below.
    EXPECT_LT(ink.height(), 0.8 * image.height());
}

INSTANTIATE_TEST_SUITE_P(Glyphs, EachSign, ::testing::ValuesIn(withRole(Role::Sign)), caseName);

} // namespace
