#include "print_output.h"

#include "printing/built_in_pictures.h"
#include "printing/cups_status.h"

namespace cli {

namespace {

// The cause, without the window's advice to use its printer set-up button.
QString causeOf(const printing::PrintResult& result) {
    return result.message.section(QLatin1Char('\n'), 0, 0);
}

} // namespace

PrintSink::PrintSink(const Options& options)
    : options_(options), copies_(printing::copiesOfSheet(options.sheet, options.teacherCopy)),
      pictures_(printing::builtInPictures()), jobs_(options.sheets * static_cast<int>(copies_.size())) {}

Outcome PrintSink::open() {
    // No name: the default printer, as the window starts with. Either way the
    // queue's own default paper, not the one QPrinter guessed from the locale.
    const QString name = options_.printer.isEmpty() ? printer_.printerName() : options_.printer;
    if (name.isEmpty())
        return {true, {}}; // no printer at all: the first job says so in the window's words
    if (printing::selectPrinter(printer_, name))
        return {true, {}};
    // Qt knows no such queue: either the service is not there to ask, or the
    // name is wrong.
    server_.startSheet();
    if (const auto refused = printing::checkQueue(server_, name);
        refused && refused->status != printing::PrintStatus::PrinterNotFound)
        return {false, causeOf(*refused)};
    return {false,
            QStringLiteral("プリンター「%1」が見つかりません。（lpstat -p で名前を確かめてください）").arg(name)};
}

bool PrintSink::addSheet(const generation::Table& table, int) {
    for (const printing::SheetOptions& copy : copies_) {
        server_.startSheet();
        const printing::PrintResult result =
            printing::printSheet(printer_, table, options_.itemIndex, copy, pictures_, {sent_ + 1, jobs_}, &server_);
        if (!result.ok) {
            failure_ = causeOf(result);
            return false;
        }
        ++sent_;
    }
    return true;
}

Outcome PrintSink::finish() {
    if (failure_.isEmpty())
        return {true, {}};
    return {false, failure_ + QStringLiteral("\n%1件の印刷のうち%2件を送りました。").arg(jobs_).arg(sent_)};
}

Outcome PrintSink::abandon() {
    return {false, QStringLiteral("中断しました。%1件の印刷のうち%2件を送りました。").arg(jobs_).arg(sent_)};
}

} // namespace cli
