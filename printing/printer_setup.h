#pragma once

// The window's printer: made without the print service, pointed at a queue,
// its set-up kept and put back, the default queue found when it is needed.

#include "cups_status.h"
#include "print_result.h"

#include <QPageLayout>
#include <QPrinter>
#include <QString>
#include <QStringList>

#include <optional>

namespace printing {

// A printer object made without asking the print service. Qt's own look-up
// at construction has no time limit (a service that takes the connection and
// never answers holds it for minutes) and, with no default destination, takes
// the first queue it lists. This one starts with no printer and no file
// (hasNoPrinter); adoptDefaultPrinter finds the default on a bounded
// connection when it is needed.
QPrinter printerWithoutService();

// Points the printer at the named queue with that queue's default paper and
// returns whether the queue exists. QPrinter, switching printers, keeps the
// page size it had (A4 or Letter by locale) whenever the new printer supports
// it, so without this a fresh printer would not print on the queue's paper.
bool selectPrinter(QPrinter& printer, const QString& name);

// What the printer set-up dialog may change on a printer: where the sheets
// go (a queue, a file, or nothing chosen yet), the page, and the job options.
struct PrinterChoice {
    QString printerName;
    QString outputFile;
    QPageLayout layout;
    int copies = 1;
    bool collate = true;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    QPrinter::ColorMode colour = QPrinter::Color;
    QStringList jobOptions; // the dialog's own options page (name, value, ...)
};
PrinterChoice choiceOf(const QPrinter& printer);
// Puts a printer back as it was (after a dialog that was cancelled).
void restoreChoice(QPrinter& printer, const PrinterChoice& choice);

// The job options Qt's CUPS engine sends with a job on this printer, in its
// order: the paper, copies, sides, orientation, then the set-up dialog's own.
JobOptions jobOptions(const QPrinter& printer);

// Whether the printer has neither a printer nor an output file: none was
// chosen and none was found when it was made (Qt then falls back to PDF
// output without a file).
bool hasNoPrinter(const QPrinter& printer);

// For a printer without a printer (hasNoPrinter): looks the default
// destination up on the server's bounded connection and points the printer
// at it, with its default paper, so a print service or printer that came up
// after start is found. A printer or file the user chose is never replaced.
// Returns the failure to show when the service is down or does not answer, or
// has no default destination (nothing is then sent anywhere); nullopt when
// the printer is ready to use.
std::optional<PrintResult> adoptDefaultPrinter(QPrinter& printer, PrintServer& server);

} // namespace printing
