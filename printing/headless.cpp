/*
 * Builds the application object with a platform chosen beforehand and a message filter in place
 * only during construction, then sets its name, version and fonts.
 */
#include "headless.h"

#include "fonts.h"

namespace printing {

namespace {

QtMessageHandler qtDefaultHandler = nullptr;

void withoutRuntimeFolderNotice(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    qtDefaultHandler(type, context, message);
}

} // namespace

// QGuiApplication keeps argc by reference, so argc and argv must outlive the returned object.
std::unique_ptr<QGuiApplication> startHeadless(int& argc, char** argv, const QString& name) {
    // Has to precede the constructor, which reads the variable. An empty value counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qtDefaultHandler = qInstallMessageHandler(withoutRuntimeFolderNotice);
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    // From here on messages reach the earlier handler directly again.
    qInstallMessageHandler(qtDefaultHandler);
    QGuiApplication::setApplicationName(name);
    QGuiApplication::setApplicationVersion(QStringLiteral(RIKOMIN_VERSION));
    // The answer key's face, with the installed Japanese stand-ins, as the
    // window draws it.
    installFontSubstitutes();
    return app;
}

} // namespace printing
