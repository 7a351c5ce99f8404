#pragma once

#include "cups_status.h"
#include "sheet_painter.h"

#include <QByteArray>
#include <QPageLayout>
#include <QPrinter>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace generation {
class Table;
struct Kind;
} // namespace generation

namespace printing {

enum class PrintStatus {
    Ok,
    NoPrinter,        // no printer installed / none chosen
    PrinterNotFound,  // the chosen printer no longer exists
    ServiceDown,      // the print service (CUPS) cannot be reached
    NoAnswer,         // the print service took the connection but did not answer in time
    PrinterStopped,   // the queue is paused
    PrinterRejecting, // the queue does not accept jobs
    CannotStart,      // the job (or the output file) could not be opened
    NotSent,          // the page was drawn but the service refused the job
    FileIncomplete,   // the output file (or the spool file) was cut short, e.g. a full disk
    Aborted,          // the drawing ended early; the job was dropped, nothing sent
    MaybeSent,        // the job went out whole but the service did not answer: it may be queued
};

struct PrintResult {
    bool ok = false;
    PrintStatus status = PrintStatus::NotSent;
    QString message; // for the window's user, in Japanese: the cause, then any hint; empty when ok
    QString cause;   // what went wrong, in Japanese, for any caller
    QString hint;    // the window's advice (its printer set-up); empty when that cannot mend it

    // A job that went out.
    static PrintResult sent() { return {true, PrintStatus::Ok, {}, {}, {}}; }
};

// Which sheet of a click this is (1-based) and how many the click makes.
struct SheetNumber {
    int index = 1;
    int count = 1;
};

// The name a print job carries in the queue, so that on a shared printer's
// list each teacher finds their own: 「かけ算 67×3 12/30」 (the kind's
// caption, then the sheet of the run and the run's sheet count), and
// 「かけ算 67×3 12/30 先生用」 for a teacher's copy. UTF-8, as IPP names are.
QByteArray jobName(const QString& caption, SheetNumber sheet, bool teacherCopy = false);

// A kind's caption ("67×3") as text.
QString captionOf(const generation::Kind& kind);

// A printer object made without asking the print service. Qt's own look-up
// at construction has no time limit (a service that takes the connection and
// never answers holds it for minutes) and, with no default destination, takes
// the first queue it lists. This one starts with no printer and no file
// (hasNoPrinter); adoptDefaultPrinter finds the default on a bounded
// connection when it is needed.
QPrinter printerWithoutService();

// The file name of sheet `index` of `count` when the user chose to print to a
// file: the chosen name for a single sheet, otherwise "-index" before the
// extension ("ans.pdf" -> "ans-2.pdf"), so sheets do not overwrite each other.
QString sheetFileName(const QString& chosen, SheetNumber sheet);

// The files a click of `count` sheets writes for the chosen name, in order.
QStringList sheetFileNames(const QString& chosen, int count);

// Whether a chosen output name is a folder: it ends in a separator or an
// existing folder has that name. No sheet file can be made from it.
bool isFolderName(const QString& chosen);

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

// One job of one page on the printer, drawn by `draw` on a canvas over the
// printer's page (device pixels of its printable area). The queue is checked
// first, so a refusal leaves no job behind. The page is drawn into a PDF of
// its own laid out as the printer's page; for a queue that PDF is a spool file
// of ours, checked whole and then sent on the server's connection with the
// job options Qt would send; printing to a file writes sheetFileName(...),
// checked whole (a FIFO or a device, which cannot be read back, is written in
// place and judged by its write errors). The printer itself is only read. If `draw` throws, the job is
// aborted: nothing is sent, no file is left, and the exception goes on to the
// caller.
PrintResult printPage(QPrinter& printer, PrintServer& server, const std::function<void(Canvas&)>& draw,
                      SheetNumber sheet = {}, const QByteArray& title = {});

// Asks the service about a queue before anything is sent, so a refusal
// leaves no job behind: nullopt when it takes jobs (or cannot be asked in
// this build), otherwise the failure to show, in the window's words.
std::optional<PrintResult> checkQueue(PrintServer& server, const QString& name);

// Prints one sheet as one job of one page, without a document title, on the
// given printer (the window's, as chosen in the printer set-up): reads its
// printable page in device pixels, lays the sheet out for the problem-count
// choice `itemIndex`, and draws entries 1 to columns x rows of `table`.
// Never leaves a job half sent (printPage); drawing that fails with an
// exception gives the result Aborted. Without a server session of the click,
// the sheet has one of its own. `title` names the job in the queue (jobName).
PrintResult printSheet(QPrinter& printer, const generation::Table& table, int itemIndex, const SheetOptions& options,
                       const SheetPictures& pictures, SheetNumber sheet = {}, PrintServer* server = nullptr,
                       const QByteArray& title = {});

} // namespace printing
