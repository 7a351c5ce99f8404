#pragma once

#include "sheet_painter.h"

#include <QString>

class QPrinter;

namespace generation {
class Table;
}

namespace printing {

enum class PrintStatus {
    Ok,
    NoPrinter,        // no printer installed / none chosen
    PrinterNotFound,  // the chosen printer no longer exists
    ServiceDown,      // the print service (CUPS) cannot be reached
    PrinterStopped,   // the queue is paused
    PrinterRejecting, // the queue does not accept jobs
    CannotStart,      // the job (or the output file) could not be opened
    NotSent,          // the page was drawn but the service refused the job
};

struct PrintResult {
    bool ok = false;
    PrintStatus status = PrintStatus::NotSent;
    QString message; // for the user, in Japanese; empty when ok
};

// Which sheet of a click this is (1-based) and how many the click makes.
struct SheetNumber {
    int index = 1;
    int count = 1;
};

// The file name of sheet `index` of `count` when the user chose to print to a
// file: the chosen name for a single sheet, otherwise "-index" before the
// extension ("ans.pdf" -> "ans-2.pdf"), so sheets do not overwrite each other.
QString sheetFileName(const QString& chosen, SheetNumber sheet);

// Points the printer at the named queue with that queue's default paper and
// returns whether the queue exists. QPrinter, switching printers, keeps the
// page size it had (A4 or Letter by locale) whenever the new printer supports
// it, so without this a fresh printer would not print on the queue's paper.
bool selectPrinter(QPrinter& printer, const QString& name);

// Prints one sheet as one job of one page, without a document title, on the
// given printer (the window's, as chosen in the printer set-up): reads its
// printable page in device pixels, lays the sheet out for the problem-count
// choice `itemIndex`, and draws entries 1 to columns x rows of `table`.
// Never leaves a job half sent; a printer printing to a PDF file gets its
// output file name back as it was.
PrintResult printSheet(QPrinter& printer, const generation::Table& table, int itemIndex, const SheetOptions& options,
                       const SheetPictures& pictures, SheetNumber sheet = {});

} // namespace printing
