// rikomin-sheets: worksheets without the window, into a PDF, to a printer,
// or as data. Parses its options, then runs them; no window is ever shown.
#include "confirm.h"
#include "options.h"
#include "run.h"

#include "printing/headless.h"
#include "printing/output_file.h"

#include <cstdio>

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

    const auto app = printing::startHeadless(argc, argv, QStringLiteral("rikomin-sheets"));
    return cli::run(parsed.options);
}
