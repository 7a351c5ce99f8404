#include "startup.h"

#include "printing/fonts.h"

#include <QApplication>

namespace shell {

bool hasDisplay() {
    // QT_QPA_PLATFORM set by the user (offscreen, vnc, ...) is honoured.
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void configureApplication() {
    // The name a task bar or desktop entry shows; the window caption is set
    // on its own, and no display name is set, so Qt appends nothing to it.
    QApplication::setApplicationName(QStringLiteral("Rikomin"));
    QGuiApplication::setDesktopFileName(QStringLiteral("rikomin"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    printing::installFontSubstitutes();
}

} // namespace shell
