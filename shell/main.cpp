#include "startup.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    // Qt aborts when it finds no display to open a window on; say what is
    // missing instead.
    if (!shell::hasDisplay()) {
        std::fputs("rikomin needs a graphical display, and none is set (DISPLAY is empty).\n"
                   "Start it on a desktop, or under a virtual display such as Xvfb:\n"
                   "  Xvfb :99 & DISPLAY=:99 rikomin\n",
                   stderr);
        return 2;
    }
    QApplication app(argc, argv);
    shell::configureApplication();
    shell::MainWindows windows;
    windows.form1.show();
    return app.exec();
}
