/*
 * Copies the built-in pictures into const members at construction and looks glyphs up by code.
 */
#include "Unit2.h"

#include <QString>

namespace shell {

TForm2::TForm2(QWidget* parent)
    : QWidget(parent), GlyphSet(printing::builtInGlyphSet().glyphs), Image41(printing::builtInGlyphSet().nameWord),
      Image42(printing::builtInGlyphSet().openParen), Image43(printing::builtInGlyphSet().closeParen) {
    setWindowTitle(QStringLiteral("Form2"));
}

const QImage* TForm2::glyphFor(std::int32_t code) const {
    if (code < 0 || code >= printing::kGlyphCount)
        return nullptr;
    // Points into this object's own array, so it must not outlive the form.
    return &GlyphSet[static_cast<std::size_t>(code)];
}

} // namespace shell
