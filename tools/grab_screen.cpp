// Saves an X window as a PNG, as the X server really shows it. Used by
// tools/window-screenshot for the picture in docs/.
//   grab_screen <out.png> <window-id> [focus]
// With "focus" it first gives the window the keyboard focus and waits a
// moment, so the window shows its focused control: without a window manager
// nothing else would.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "focus") != 0)) {
        std::fputs("usage: grab_screen <out.png> <window-id> [focus]\n", stderr);
        return 2;
    }
    const auto window = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
    if (argc == 4) {
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            std::fputs("grab_screen: cannot open the display\n", stderr);
            return 1;
        }
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        XCloseDisplay(display);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 700) {
            QGuiApplication::processEvents();
            QThread::msleep(20);
        }
    }
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "grab_screen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
