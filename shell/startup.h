#pragma once

#include "Unit1.h"

#include "Unit2.h"

#include <QString>

class QTranslator;

namespace shell {

// Whether a display to open windows on is set (or a platform chosen).
bool hasDisplay();

// Names, style, fonts and Qt's Japanese texts of the application, and a
// broken pipe that is an error rather than the end of the program; after
// the QApplication exists.
void configureApplication();

// Loads Qt's own Japanese texts (qtbase_ja.qm: standard buttons, the printer
// set-up dialog) from `folder` and installs them, whatever the system's
// locale. Returns the installed translator, owned by the application, or
// nullptr when the file is not there: Qt then keeps its English texts.
QTranslator* installQtJapanese(const QString& folder);
// Qt's own folder of translations (Debian: qt6-translations-l10n).
QString qtTranslationsFolder();

// The program's two windows, created in this order: the main window first
// (its creation sizes and lays it out), then the never-shown glyph store.
struct MainWindows {
    MainWindows() { form1.setGlyphStore(&form2); }
    TForm1 form1;
    const TForm2 form2;
};

} // namespace shell
