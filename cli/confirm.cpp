#include "confirm.h"

#include "run.h"

#include <QString>

#include <cstdlib>

#include <unistd.h>

namespace cli {

namespace {

// One line from `in` without its line break; none at the end of input.
std::optional<QString> readLine(std::FILE* in) {
    char* line = nullptr;
    std::size_t capacity = 0;
    const ssize_t length = ::getline(&line, &capacity, in);
    std::optional<QString> text;
    if (length >= 0)
        text = QString::fromLocal8Bit(line, length).trimmed();
    std::free(line);
    return text;
}

// Yes as a teacher may type it: y, Y, yes, with the input method on (ｙ,
// ｙｅｓ), or はい. Anything else, an empty line included, is no.
bool isYes(const QString& answer) {
    const QString folded = answer.normalized(QString::NormalizationForm_KC).toLower();
    return folded == QLatin1String("y") || folded == QLatin1String("yes") || folded == QStringLiteral("はい");
}

void say(std::FILE* out, const QString& text) {
    std::fputs(text.toUtf8().constData(), out);
    std::fflush(out);
}

} // namespace

Terminal Terminal::standardStreams() {
    return {::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1, stdin, stderr};
}

std::optional<int> askBeforePrinting(const Options& options, const Terminal& terminal) {
    if (options.destination != Destination::Printer || options.sheets <= kSheetsPrintedWithoutAsking || options.yes)
        return std::nullopt;
    if (!terminal.present) {
        say(terminal.questions, QStringLiteral("rikomin-sheets: %1枚を超える印刷（%2枚）には確認が要りますが、答える"
                                               "端末がありません。このまま印刷してよければ --yes を付けてください。\n")
                                    .arg(kSheetsPrintedWithoutAsking)
                                    .arg(options.sheets));
        return kExitUsage;
    }
    // The copies double the paper: the question says so.
    const QString what = options.teacherCopy ? QStringLiteral("%1枚と先生用%1枚").arg(options.sheets)
                                             : QStringLiteral("%1枚").arg(options.sheets);
    say(terminal.questions, QStringLiteral("%1を印刷します。よろしいですか？ [y/N] ").arg(what));
    const std::optional<QString> answer = readLine(terminal.answers);
    if (answer && isYes(*answer))
        return std::nullopt;
    // After end of input the cursor is still on the question's line.
    say(terminal.questions,
        QStringLiteral("%1rikomin-sheets: 印刷しませんでした。\n").arg(answer ? QString() : QStringLiteral("\n")));
    return kExitFailed;
}

} // namespace cli
