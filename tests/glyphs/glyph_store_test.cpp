// The glyph store: what it loads and which picture each glyph code selects.

#include "ink.h"
#include "shell/Unit2.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using shell::TForm2;

QImage resource(const char* path) {
    return QImage(QString::fromLatin1(path));
}

// Glyph code order as the worksheet printer uses it.
struct CodeCase {
    std::int32_t code;
    const char* path;
};

constexpr CodeCase kCodes[] = {
    {0, ":/glyphs/digit-0.png"},     {1, ":/glyphs/digit-1.png"},      {2, ":/glyphs/digit-2.png"},
    {3, ":/glyphs/digit-3.png"},     {4, ":/glyphs/digit-4.png"},      {5, ":/glyphs/digit-5.png"},
    {6, ":/glyphs/digit-6.png"},     {7, ":/glyphs/digit-7.png"},      {8, ":/glyphs/digit-8.png"},
    {9, ":/glyphs/digit-9.png"},     {10, ":/glyphs/sign-equals.png"}, {11, ":/glyphs/sign-plus.png"},
    {12, ":/glyphs/sign-minus.png"}, {13, ":/glyphs/sign-times.png"},  {14, ":/glyphs/sign-divide.png"},
};

TEST(GlyphStore, SelectsThePictureOfEachCode) {
    const TForm2 form;
    for (const CodeCase& c : kCodes) {
        SCOPED_TRACE(c.path);
        const QImage* picture = form.glyphFor(c.code);
        ASSERT_NE(picture, nullptr);
        // The store's own copy, not a fresh one per call.
        EXPECT_EQ(picture, &form.GlyphSet.at(static_cast<std::size_t>(c.code)));
        EXPECT_EQ(*picture, resource(c.path));
    }
}

TEST(GlyphStore, SelectsNothingForCodesOutsideTheSet) {
    const TForm2 form;
    for (const std::int32_t code :
         {-1, 15, 16, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}) {
        EXPECT_EQ(form.glyphFor(code), nullptr) << "code " << code;
    }
}

TEST(GlyphStore, HoldsTheNameHeaderPictures) {
    const TForm2 form;
    EXPECT_EQ(form.Image41, resource(":/glyphs/name-word.png"));
    EXPECT_EQ(form.Image42, resource(":/glyphs/paren-open.png"));
    EXPECT_EQ(form.Image43, resource(":/glyphs/paren-close.png"));
    EXPECT_FALSE(form.Image41.isNull());
    // Opening and closing parentheses are different pictures.
    EXPECT_NE(form.Image42, form.Image43);
}

TEST(GlyphStore, IsAWindowThatIsNeverShown) {
    const TForm2 form;
    EXPECT_TRUE(form.isWindow());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Form2"));
}

// Telling marks of a glyph's shape: whether there is ink near a point given
// as fractions of the glyph's ink bounds (0,0 its top left, 1,1 its bottom
// right). They tell the zero from the other digits, and the cross of the
// multiplication sign from the upright cross of the plus.
struct Probe {
    double fx;
    double fy;
    bool ink;
};

struct ShapeCase {
    std::int32_t code;
    const char* shape;
    std::vector<Probe> probes;
};

const std::vector<ShapeCase> kShapes{
    {0,
     "a ring: ink all round, blank in the middle",
     {{0.5, 0.5, false}, {0.03, 0.5, true}, {0.97, 0.5, true}, {0.5, 0.03, true}, {0.5, 0.97, true}}},
    {13,
     "a diagonal cross",
     {{0.5, 0.5, true},
      {0.1, 0.1, true},
      {0.9, 0.1, true},
      {0.1, 0.9, true},
      {0.9, 0.9, true},
      {0.5, 0.05, false},
      {0.05, 0.5, false}}},
    {11,
     "an upright cross",
     {{0.5, 0.5, true}, {0.5, 0.05, true}, {0.05, 0.5, true}, {0.1, 0.1, false}, {0.9, 0.9, false}}},
    {14,
     "a bar with a dot above and below",
     {{0.5, 0.5, true}, {0.05, 0.5, true}, {0.5, 0.05, true}, {0.5, 0.95, true}, {0.5, 0.3, false}, {0.1, 0.1, false}}},
    {10, "two bars", {{0.5, 0.1, true}, {0.5, 0.9, true}, {0.5, 0.5, false}}},
};

TEST(GlyphStore, EachCodeShowsItsGlyph) {
    const TForm2 form;
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << ", " << c.shape);
        const QImage* picture = form.glyphFor(c.code);
        ASSERT_NE(picture, nullptr);
        const auto ink = glyph_test::inkBounds(*picture);
        ASSERT_TRUE(ink.has_value());
        for (const Probe& p : c.probes) {
            const QPoint at(ink->left() + static_cast<int>(p.fx * (ink->width() - 1) + 0.5),
                            ink->top() + static_cast<int>(p.fy * (ink->height() - 1) + 0.5));
            // A 5 x 5 pixel spot, so a stroke's exact edge does not matter.
            EXPECT_EQ(glyph_test::hasInkIn(*picture, QRect(at - QPoint(2, 2), QSize(5, 5))), p.ink)
                << "at " << p.fx << "," << p.fy;
        }
    }
}

} // namespace
