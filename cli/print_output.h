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
    const Options& options_;
    std::vector<printing::SheetOptions> copies_;
    printing::SheetPictures pictures_;
    QPrinter printer_{QPrinter::HighResolution};
    // One connection to the print service for the whole run, every call on it
    // bounded in time, as a click of the window makes.
    printing::PrintServer server_;
    int jobs_ = 0;
    int sent_ = 0;
    QString failure_;
};

} // namespace cli
