#pragma once

#include "options.h"
#include "sheet_sink.h"

#include "printing/cups_status.h"
#include "printing/print_job.h"

#include <QPrinter>

#include <vector>

namespace cli {

// Each sheet (and its teacher's copy) as a print job of its own, on the named
// or the default CUPS printer and on that printer's default paper, as the
// window prints. The first refused job ends the run.
class PrintSink : public SheetSink {
public:
    explicit PrintSink(const Options& options);
    Outcome open() override;
    bool addSheet(const generation::Table& table, int number) override;
    Outcome finish() override;
    Outcome abandon() override;

private:
    // Points the printer at the named or the default queue, once the
    // service has said, in time, that the queue takes jobs.
    Outcome ready();
    // How many jobs went out, for the closing words.
    QString count() const;

    const Options& options_;
    std::vector<printing::SheetOptions> copies_;
    printing::SheetPictures pictures_;
    // Made without asking the print service; open() points it at the queue.
    QPrinter printer_ = printing::printerWithoutService();
    // One connection to the print service for the whole run, every call on it
    // bounded in time, as a click of the window makes.
    printing::PrintServer server_;
    QString caption_;
    int jobs_ = 0;
    int sent_ = 0;
    int unconfirmed_ = 0; // sent whole, but the service did not say it took them
    QString failure_;
};

} // namespace cli
