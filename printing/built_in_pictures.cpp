#include "built_in_pictures.h"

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
QImage load(const QString& path) {
    QImage image(path);
    if (image.isNull())
        qFatal("Glyph picture %s is missing from the built-in resources (is glyph_resources linked?)",
               qPrintable(path));
    return image;
}

QImage loadHeaderPicture(const char* name) {
    return load(QStringLiteral(":/glyphs/%1.png").arg(QLatin1String(name)));
}

GlyphSet loadGlyphSet() {
    GlyphSet set;
    for (std::size_t i = 0; i < set.glyphs.size(); ++i)
        set.glyphs[i] = load(QString::fromLatin1(kGlyphFiles[i]));
    set.nameWord = loadHeaderPicture("name-word");
    set.openParen = loadHeaderPicture("paren-open");
    set.closeParen = loadHeaderPicture("paren-close");
    return set;
}

} // namespace

const QImage* GlyphSet::glyphFor(std::int32_t code) const {
    if (code < 0 || code >= kGlyphCount)
        return nullptr;
    return &glyphs[static_cast<std::size_t>(code)];
}

const GlyphSet& builtInGlyphSet() {
    static const GlyphSet set = loadGlyphSet();
    return set;
}

SheetPictures builtInPictures() {
    static const QImage none; // for a code outside the set: draws nothing
    const GlyphSet& set = builtInGlyphSet();
    SheetPictures p;
    p.selectGlyph = [&set](std::int32_t code) -> const QImage& {
        const QImage* picture = set.glyphFor(code);
        return picture ? *picture : none;
    };
    p.nameWord = set.nameWord;
    p.openParen = set.openParen;
    p.closeParen = set.closeParen;
    return p;
}

} // namespace printing
