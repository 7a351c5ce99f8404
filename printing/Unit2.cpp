#include "printing/Unit2.h"

#include <QString>
#include <QtGlobal>

namespace printing {

namespace {

// Resource paths, in glyph code order (see glyphs/CMakeLists.txt).
constexpr std::array<const char*, kGlyphCount> kGlyphFiles{
    ":/glyphs/digit-0.png",    ":/glyphs/digit-1.png",    ":/glyphs/digit-2.png",     ":/glyphs/digit-3.png",
    ":/glyphs/digit-4.png",    ":/glyphs/digit-5.png",    ":/glyphs/digit-6.png",     ":/glyphs/digit-7.png",
    ":/glyphs/digit-8.png",    ":/glyphs/digit-9.png",    ":/glyphs/sign-equals.png", ":/glyphs/sign-plus.png",
    ":/glyphs/sign-minus.png", ":/glyphs/sign-times.png", ":/glyphs/sign-divide.png",
};

// The pictures are compiled in, so a missing one is a fault of the build,
// not something the user could mend: stop at once rather than print blanks.
QImage load(const char* path) {
    QImage image(QString::fromLatin1(path));
    if (image.isNull())
        qFatal("Glyph picture %s is missing from the built-in resources (is glyph_resources linked?)", path);
    return image;
}

std::array<QImage, kGlyphCount> loadGlyphSet() {
    std::array<QImage, kGlyphCount> set;
    for (std::size_t i = 0; i < set.size(); ++i)
        set[i] = load(kGlyphFiles[i]);
    return set;
}

} // namespace

TForm2::TForm2(QWidget* parent)
    : QWidget(parent), GlyphSet(loadGlyphSet()), Image41(load(":/glyphs/name-word.png")),
      Image42(load(":/glyphs/paren-open.png")), Image43(load(":/glyphs/paren-close.png")) {
    setWindowTitle(QStringLiteral("Form2"));
}

const QImage* TForm2::glyphFor(std::int32_t code) const {
    if (code < 0 || code >= kGlyphCount)
        return nullptr;
    return &GlyphSet[static_cast<std::size_t>(code)];
}

} // namespace printing
