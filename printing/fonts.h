#pragma once

#include <QFont>
#include <QString>

namespace printing {

// The face the window's controls and the answer key ask for.
inline const QString kUiFontFace = QStringLiteral("ＭＳ Ｐゴシック");

// Registers installed Japanese faces as stand-ins for the requested face, so
// Japanese text never comes out as empty boxes where that face is missing.
// Safe to call more than once; call after the application object exists.
void installFontSubstitutes();

// The print font: the requested face (with its stand-ins), pixel height unset.
QFont printFont();

} // namespace printing
