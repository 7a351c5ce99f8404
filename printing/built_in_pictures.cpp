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

struct Pictures {
    std::array<QImage, kGlyphCount> glyphs = loadGlyphSet();
    QImage word = loadHeaderPicture("name-word");
    QImage open = loadHeaderPicture("paren-open");
    QImage close = loadHeaderPicture("paren-close");
    QImage none; // for a code outside the set: draws nothing
};

} // namespace

std::array<QImage, kGlyphCount> loadGlyphSet() {
    std::array<QImage, kGlyphCount> set;
    for (std::size_t i = 0; i < set.size(); ++i)
        set[i] = load(QString::fromLatin1(kGlyphFiles[i]));
    return set;
}

QImage loadHeaderPicture(const char* name) {
    return load(QStringLiteral(":/glyphs/%1.png").arg(QLatin1String(name)));
}

SheetPictures builtInPictures() {
    static const Pictures pictures;
    SheetPictures p;
    p.selectGlyph = [](std::int32_t code) -> const QImage& {
        if (code < 0 || code >= kGlyphCount)
            return pictures.none;
        return pictures.glyphs[static_cast<std::size_t>(code)];
    };
    p.nameWord = pictures.word;
    p.openParen = pictures.open;
    p.closeParen = pictures.close;
    return p;
}

} // namespace printing
