#pragma once

#include "run_view.h"

#include "generation/kinds.h"
#include "generation/problem.h"
#include "generation/random.h"
#include "generation/sheet.h"
#include "printing/print_job.h"
#include "printing/printer_setup.h"
#include "printing/sheet_document.h"
#include "printing/sheet_painter.h"
#include "printing/sheet_sink.h"
#include "printing/tee_canvas.h"

#include <QPrinter>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace printing {
class PrintJobSink;
class PrintServer;
} // namespace printing

namespace shell {

// Everything behind the window's clicks and menu items: the printer the
// sheets go to, the random source and the generation state, and each run,
// from the window's hold and the connection to the print service to the
// progress, the questions and the messages. The window only shows it.
class SheetController {
public:
    explicit SheetController(RunView& view);
    ~SheetController();
    SheetController(const SheetController&) = delete;
    SheetController& operator=(const SheetController&) = delete;

    // The printer every sheet goes to; changed only by the set-up dialog. It
    // starts with no printer: the print service's default destination is
    // looked up, on a bounded connection, when a sheet needs a printer.
    QPrinter& printer() { return printer_; }
    // The window's settings and its ways of asking and telling, as the runs use them.
    RunView& view() { return view_; }
    generation::Random& random() { return random_; }
    generation::GenerationState& state() { return state_; }

    // A click of a kind button: the driver makes 枚数 sheets of the kind and
    // hands each to `printSheet` (the window's worksheet printer, which calls
    // printSheet() below). Sheet files are asked for first; several sheets
    // show their progress, whose cancel takes effect between sheets.
    void runClick(generation::KindId kind, const std::function<bool()>& printSheet);
    // Prints the sheet now in the problem table: the running click's next
    // sheet, or a run of its own. False when it could not be printed (the
    // message has been shown), which ends the click.
    bool printSheet();

    // The most sheets a print run makes without asking first: a class's worth.
    static constexpr int kAskAbove = 40;
    // Before a print run of `sheets` sheets: above kAskAbove the user is
    // asked whether so many are meant. False: nothing is to be made.
    bool confirmLargeRun(int sheets);

    // Sheets made with the current settings exactly as a click would make them.
    std::vector<generation::Sheet> keepSheets(generation::KindId kind, std::int32_t count);
    // Prints sheets already made as a click does, one job per page (with
    // `teacherCopy` each sheet's copy with the answers too, in `order`).
    // False when stopped or failed (after the message).
    bool printKeptSheets(const std::vector<generation::Sheet>& sheets, int itemIndex,
                         const printing::SheetOptions& options, bool teacherCopy, const QString& caption,
                         printing::CopyOrder order = printing::CopyOrder::Interleaved);
    // Writes sheets already made into one PDF file, with progress; a cancel
    // or a failure writes nothing (an existing file stays). A failure is told.
    void savePdf(const QString& path, const QString& title, const std::vector<generation::Sheet>& sheets, int itemIndex,
                 const printing::SheetOptions& options);
    // Draws sheets already made on the pages of a preview's printer.
    void drawPages(QPainter& painter, QPagedPaintDevice& device, QSize printable,
                   const std::vector<generation::Sheet>& sheets, int itemIndex, const printing::SheetOptions& options,
                   const printing::SheetPictures& pictures, const printing::AlsoDrawOn& alsoDrawOn = {});
    // The page sheets are drawn on: the printer's, after looking up the
    // default destination (bounded in time) when none is chosen yet.
    printing::PageSetup pageSetup();
    // Before the printer set-up dialog: asks the print service, in time,
    // for its default destination and opens the dialog on it when nothing is
    // chosen yet. False, after a message, when the service does not answer.
    bool prepareSetUp();

    // One job of printKeptSheets; unset, the real job. Tests put a recorder
    // or a fault in front of it.
    std::function<printing::PrintResult(const generation::Table& table, int itemIndex,
                                        const printing::SheetOptions& options, printing::SheetNumber job)>
        sendKeptCopy;
    // Where a click's sheets go; unset, one print job per sheet on the
    // printer. Tests put another destination in its place.
    std::function<std::unique_ptr<printing::SheetSink>(int itemIndex, const printing::SheetPictures& pictures,
                                                       const QString& caption)>
        clickSink;

private:
    // Before a run that prints `jobs` pages to a file: refuses a folder name
    // and asks once before any existing sheet file is replaced.
    bool confirmSheetFiles(int jobs);
    // What the progress says after its count while the printer makes
    // several copies of every sheet: 「（各3部）」; empty otherwise.
    QString copiesNote() const;

    RunView& view_;
    QPrinter printer_ = printing::printerWithoutService();
    generation::Random random_;
    generation::GenerationState state_;

    // The running click: its connection, kind caption and sheet count; the
    // sink is made for its first sheet.
    struct Click;
    std::unique_ptr<Click> click_;
    // Ends a click whose every sheet was handed over: only now does its
    // destination say whether everything arrived. False after the message.
    bool finishClick(Click& click);
};

} // namespace shell
