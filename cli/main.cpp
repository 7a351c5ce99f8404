// rikomin-sheets: worksheets without the window, into a PDF, to a printer,
// or as data. Parses its options, then runs them; no window is ever shown.
#include "confirm.h"
#include "options.h"
#include "run.h"

#include "printing/fonts.h"
#include "printing/output_file.h"

#include <QGuiApplication>

#include <cstdio>

namespace {

QtMessageHandler qtDefaultHandler = nullptr;

// Started from cron or ssh there is no session, and Qt says at start-up that
// it has no runtime folder, which the offscreen platform never uses. Only
// that notice is held back; every other message goes out as before.
void withoutRuntimeFolderNotice(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    qtDefaultHandler(type, context, message);
}

} // namespace

int main(int argc, char* argv[]) {
    // Help, version, the kind list and usage errors need no application: they
    // are answered before Qt loads a platform. The arguments are decoded as
    // file names: a name that is not UTF-8 (Latin-1 "caf\xE9.pdf") must still
    // name the same file when it is written, which QString::fromLocal8Bit and
    // QFile::decodeName, turning such bytes into U+FFFD, would not allow.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << printing::decodeFileName(QByteArray(argv[i]));
    const cli::ParseResult parsed = cli::parseArguments(arguments);
    switch (parsed.action) {
    case cli::ParseResult::Action::Help:
    case cli::ParseResult::Action::Version:
    case cli::ParseResult::Action::ListKinds:
        std::printf("%s\n", parsed.text.toUtf8().constData());
        return std::fflush(stdout) == 0 ? cli::kExitDone : cli::kExitFailed;
    case cli::ParseResult::Action::UsageError:
        // A value quoted back is given in the bytes it came in.
        std::fprintf(stderr, "%s\n", printing::encodeFileName(parsed.text).constData());
        return cli::kExitUsage;
    case cli::ParseResult::Action::Run:
        break;
    }
    // A large print run is asked about before anything is made or sent, and
    // before the signals are caught: Ctrl+C at the question just ends it.
    if (const std::optional<int> stop = cli::askBeforePrinting(parsed.options, cli::Terminal::standardStreams()))
        return *stop;

    // Nothing is shown, so no display is needed: draw offscreen unless told
    // otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qtDefaultHandler = qInstallMessageHandler(withoutRuntimeFolderNotice);
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(qtDefaultHandler);
    QGuiApplication::setApplicationName(QStringLiteral("rikomin-sheets"));
    QGuiApplication::setApplicationVersion(QStringLiteral(RIKOMIN_VERSION));
    // The answer key's face, with the installed Japanese stand-ins, as the
    // window draws it.
    printing::installFontSubstitutes();
    return cli::run(parsed.options);
}
