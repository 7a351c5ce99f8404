/*
 * Loads the glyph and header pictures while the widget is constructed, then hands out glyphs as
 * pointers into its own storage.
 */
#include "printing/Unit2.h"

#include "built_in_pictures.h"

#include <QString>
#include <QtGlobal>

namespace printing {

TForm2::TForm2(QWidget* parent)
    : QWidget(parent), GlyphSet(loadGlyphSet()), Image41(loadHeaderPicture("name-word")),
      Image42(loadHeaderPicture("paren-open")), Image43(loadHeaderPicture("paren-close")) {
    setWindowTitle(QStringLiteral("Form2"));
}

const QImage* TForm2::glyphFor(std::int32_t code) const {
    // Codes 0 to 14 pass; -1 or 15 gives nullptr.
    if (code < 0 || code >= kGlyphCount)
        return nullptr;
    return &GlyphSet[static_cast<std::size_t>(code)];
}

} // namespace printing
