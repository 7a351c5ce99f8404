/*
 * Gives Qt the installed faces of a fixed list as substitutes for kUiFontFace, the face
 * printFont() asks for by name.
 */
#include "fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace printing {

void installFontSubstitutes() {
    // Proportional Japanese gothic faces first, as the requested face is one.
    static const QStringList candidates = {
        QStringLiteral("MS PGothic"),       QStringLiteral("IPAPGothic"),          QStringLiteral("IPAexGothic"),
        QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),          QStringLiteral("TakaoPGothic"),
        QStringLiteral("IPAGothic"),        QStringLiteral("Droid Sans Fallback"),
    };
    // Filled in the order of the candidates, not of the system's list, so the preferred face is
    // tried first.
    QStringList installed;
    const QStringList families = QFontDatabase::families();
    for (const QString& face : candidates) {
        if (families.contains(face, Qt::CaseInsensitive))
            installed << face;
    }
    if (!installed.isEmpty())
        QFont::insertSubstitutions(kUiFontFace, installed);
}

QFont printFont() {
    QFont font(kUiFontFace);
    // Steers Qt to a sans serif face when neither the requested one nor a substitute is found.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace printing
