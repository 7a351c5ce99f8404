#include "print_output.h"

#include "printing/built_in_pictures.h"
#include "printing/cups_status.h"

namespace cli {

namespace {

// The cause, without the window's advice to use its printer set-up button.
QString causeOf(const printing::PrintResult& result) {
    return result.cause;
}

} // namespace

PrintSink::PrintSink(const Options& options)
    : options_(options), copies_(printing::copiesOfSheet(options.sheet, options.teacherCopy)),
      pictures_(printing::builtInPictures()), caption_(printing::captionOf(*options.kind)),
      jobs_(options.sheets * static_cast<int>(copies_.size())) {}

Outcome PrintSink::open() {
    Outcome opened = ready();
    if (!opened.ok)
        opened.message += QLatin1Char('\n') + count();
    return opened;
}

Outcome PrintSink::ready() {
    // No name: the print service's default destination, asked on the run's
    // bounded connection; with none, nothing is sent to a queue nobody chose.
    QString name = options_.printer;
    if (name.isEmpty()) {
        if (const auto missing = printing::adoptDefaultPrinter(printer_, server_)) {
            if (missing->status == printing::PrintStatus::NoPrinter)
                return {false, QStringLiteral("プリンターが見つかりません。既定のプリンターがありません。--printer で"
                                              "プリンターの名前を指定してください（lpstat -p で一覧を見られます）。")};
            return {false, causeOf(*missing)};
        }
        name = printer_.printerName();
    }
    // The queue is asked first on the bounded connection: a silent service
    // ends the run in time, before Qt asks it without a limit.
    if (const auto refused = printing::checkQueue(server_, name)) {
        if (refused->status == printing::PrintStatus::PrinterNotFound)
            return {
                false,
                QStringLiteral("プリンター「%1」が見つかりません。（lpstat -p で名前を確かめてください）").arg(name)};
        return {false, causeOf(*refused)};
    }
    // Either way the queue's own default paper, not the one QPrinter guessed
    // from the locale.
    if (printer_.printerName() == name || printing::selectPrinter(printer_, name))
        return {true, {}};
    return {false,
            QStringLiteral("プリンター「%1」が見つかりません。（lpstat -p で名前を確かめてください）").arg(name)};
}

bool PrintSink::addSheet(const generation::Table& table, int number) {
    for (std::size_t copy = 0; copy < copies_.size(); ++copy) {
        const QByteArray title = printing::jobName(caption_, {number, options_.sheets}, copy > 0);
        const printing::PrintResult result = printing::printSheet(printer_, table, options_.itemIndex, copies_[copy],
                                                                  pictures_, {sent_ + 1, jobs_}, &server_, title);
        if (result.status == printing::PrintStatus::MaybeSent) {
            // Never counted as not sent: it may well be in the queue.
            ++sent_;
            ++unconfirmed_;
        }
        if (!result.ok) {
            failure_ = causeOf(result);
            return false;
        }
        ++sent_;
    }
    return true;
}

QString PrintSink::count() const {
    QString text = QStringLiteral("%1件の印刷のうち%2件を送りました。").arg(jobs_).arg(sent_);
    if (unconfirmed_ > 0)
        text += QStringLiteral("（うち%1件は、届いたかどうか確かめられていません）").arg(unconfirmed_);
    return text;
}

Outcome PrintSink::finish() {
    if (failure_.isEmpty())
        return {true, {}};
    return {false, failure_ + QLatin1Char('\n') + count()};
}

Outcome PrintSink::abandon() {
    return {false, QStringLiteral("中断しました。") + count()};
}

} // namespace cli
