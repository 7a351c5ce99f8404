#pragma once

// One sheet as one print job: the queue checked, the page drawn, sent whole.

#include "cups_status.h"
#include "print_result.h"
#include "sheet_number.h"
#include "sheet_painter.h"

#include <QByteArray>
#include <QPrinter>
#include <QString>

#include <functional>
#include <optional>

namespace generation {
class Table;
} // namespace generation

namespace printing {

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
