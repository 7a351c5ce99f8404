#pragma once

#include "cups_status.h"
#include "print_result.h"
#include "sheet_number.h"
#include "sheet_painter.h"
#include "sheet_sink.h"

#include <QPrinter>
#include <QString>

#include <functional>
#include <optional>

namespace printing {

// Every page as a print job of its own on a printer as the user chose it (a
// queue, or a file per job numbered over the run), all on one connection to
// the print service, each request with its own time budget. With no printer
// chosen, the service's default destination is looked up before each job, so
// a printer that came up after start is found. The first job that fails ends
// the run, except a teacher's copy, which may be offered again: its pupil's
// sheet is out already.
class PrintJobSink final : public SheetSink {
public:
    // `caption` names the jobs in the queue (jobName); empty gives them no name.
    PrintJobSink(QPrinter& printer, PrintServer& server, int itemIndex, SheetPictures pictures, QString caption = {});

    // The teacher's copy of sheet `sheet` failed with `failure` after its
    // pupil's sheet went out: true sends it again (the user mended the
    // printer), false gives up. Unset, the run gives up at once.
    std::function<bool(int sheet, const PrintResult& failure)> retryTeacherCopy;
    // Sends one job; by default printSheet on the printer. Tests put a
    // recorder or a fault in front of it.
    std::function<PrintResult(const generation::Table& table, const SheetOptions& options, SheetNumber job)> sendJob;

    Outcome open(const RunSize& size) override;
    bool addPage(const SheetPage& page) override;
    Outcome finish() override;
    Outcome abandon() override;

    // The job that failed, when one did.
    const std::optional<PrintResult>& failure() const { return failure_; }
    // How many jobs went out, for the closing words: 「30件の印刷のうち12件を送りました。」
    QString summary() const;

private:
    QPrinter& printer_;
    PrintServer& server_;
    const int itemIndex_;
    const SheetPictures pictures_;
    const QString caption_;
    RunSize size_;
    int pages_ = 0;
    int sent_ = 0;
    int unconfirmed_ = 0; // sent whole, but the service did not say it took them
    int sheetWithoutCopy_ = 0;
    std::optional<PrintResult> failure_;
};

} // namespace printing
