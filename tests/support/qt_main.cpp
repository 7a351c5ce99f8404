// The test main of every test that needs a Qt application: the offscreen
// platform with a fixed screen (1920 x 1080 at 96 dpi), the C locale, the
// Fusion style and the print font's Japanese stand-ins, so sizes and font
// metrics are the same on every machine.
#include "printing/fonts.h"

#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" OFFSCREEN_CONFIG);
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_FONT_DPI");
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rikomin"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    printing::installFontSubstitutes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
