#include "startup.h"

#include <csignal>

#include "printing/fonts.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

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
    // Without the file the dialogs stay English; nothing to tell the user.
    installQtJapanese(qtTranslationsFolder());
    // A PDF saved into a pipe whose reader has gone would otherwise end the
    // program with SIGPIPE; the write fails instead (EPIPE) and is reported
    // like any other.
    std::signal(SIGPIPE, SIG_IGN);
}

QString qtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QTranslator* installQtJapanese(const QString& folder) {
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    // The exact file only: load() would otherwise fall back to "qtbase.qm".
    const QString file = folder + QStringLiteral("/qtbase_ja.qm");
    if (!QFileInfo::exists(file) || !translator->load(file))
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    return translator.release();
}

} // namespace shell
