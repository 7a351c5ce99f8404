// GoogleTest main for tests that need a Qt application: offscreen platform,
// fixed DPI, the print font's Japanese stand-ins registered.
#include "printing/fonts.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    printing::installFontSubstitutes();
    return RUN_ALL_TESTS();
}
