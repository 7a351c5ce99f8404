#include "Unit1.h"

#include "printing/Unit2.h"
#include "printing/fonts.h"

#include <QApplication>
#include <cstdio>

namespace {

// Qt aborts when it finds no display to open a window on; say what is missing
// instead. QT_QPA_PLATFORM set by the user (offscreen, vnc, ...) is honoured.
bool hasDisplay() {
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char* argv[]) {
    if (!hasDisplay()) {
        std::fputs("rikomin needs a graphical display, and none is set (DISPLAY is empty).\n"
                   "Start it on a desktop, or under a virtual display such as Xvfb:\n"
                   "  Xvfb :99 & DISPLAY=:99 rikomin\n",
                   stderr);
        return 2;
    }
    QApplication app(argc, argv);
    // The name a task bar or desktop entry shows; the window caption is set
    // on its own and must not get this name appended.
    QApplication::setApplicationName(QStringLiteral("Rikomin"));
    QGuiApplication::setDesktopFileName(QStringLiteral("rikomin"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    printing::installFontSubstitutes();

    shell::TForm1 form1;
    const printing::TForm2 form2; // the glyph store, never shown
    form1.setGlyphStore(&form2);
    form1.show();
    return app.exec();
}
