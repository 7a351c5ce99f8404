#include "printer_choice.h"

#include "printing/print_job.h"
#include "printing/printer_setup.h"

namespace cli {

printing::Outcome choosePrinter(QPrinter& printer, printing::PrintServer& server, const QString& chosen) {
    const auto notFound = [](const QString& name) {
        return printing::Outcome::failed(
            QStringLiteral("プリンター「%1」が見つかりません。（lpstat -p で名前を確かめてください）").arg(name));
    };
    // No name: the print service's default destination, asked on the run's
    // bounded connection; with none, nothing is sent to a queue nobody chose.
    QString name = chosen;
    if (name.isEmpty()) {
        if (const auto missing = printing::adoptDefaultPrinter(printer, server)) {
            if (missing->status == printing::PrintStatus::NoPrinter)
                return printing::Outcome::failed(
                    QStringLiteral("プリンターが見つかりません。既定のプリンターがありません。--printer でプリンターの"
                                   "名前を指定してください（lpstat -p で一覧を見られます）。"));
            return printing::Outcome::failed(missing->cause);
        }
        name = printer.printerName();
    }
    // The queue is asked first on the bounded connection: a silent service
    // ends the run in time, before Qt asks it without a limit.
    if (const auto refused = printing::checkQueue(server, name)) {
        if (refused->status == printing::PrintStatus::PrinterNotFound)
            return notFound(name);
        return printing::Outcome::failed(refused->cause);
    }
    // Either way the queue's own default paper, not the one QPrinter guessed
    // from the locale.
    if (printer.printerName() == name || printing::selectPrinter(printer, name))
        return printing::Outcome::done();
    return notFound(name);
}

} // namespace cli
