// Writes the window's icon as PNG files for the desktop's icon theme:
//   make_icons <output-dir>   ->  rikomin-16.png, rikomin-32.png, rikomin-48.png
// Run by the build, so the installed icon is the very picture the window shows.
#include "shell/icons.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: make_icons <output-dir>\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int size : {16, 32, 48}) {
        const QString path = out.filePath(QStringLiteral("rikomin-%1.png").arg(size));
        if (!shell::applicationIconPixmap(size).save(path, "PNG")) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
