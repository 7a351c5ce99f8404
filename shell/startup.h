#pragma once

#include "Unit1.h"

#include "printing/Unit2.h"

namespace shell {

// Whether a display to open windows on is set (or a platform chosen).
bool hasDisplay();

// Names, style and fonts of the application; after the QApplication exists.
void configureApplication();

// The program's two windows, created in this order: the main window first
// (its creation sizes and lays it out), then the never-shown glyph store.
struct MainWindows {
    MainWindows() { form1.setGlyphStore(&form2); }
    TForm1 form1;
    const printing::TForm2 form2;
};

} // namespace shell
