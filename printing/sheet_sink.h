#pragma once

#include "sheet_painter.h"

#include "generation/sheet.h"

#include <QString>

#include <functional>
#include <vector>

namespace generation {
class Table;
}

namespace printing {

// One page for a destination: the sheet's problems, drawn as `options` say.
struct SheetPage {
    const generation::Table& table;
    SheetOptions options;
    int sheet = 1;            // the sheet of the run it belongs to (1-based)
    bool teacherCopy = false; // the teacher's copy of that sheet
};

// How many sheets a run makes and how many pages each of them becomes.
struct RunSize {
    int sheets = 1;
    int pagesPerSheet = 1;
    int pages() const { return sheets * pagesPerSheet; }
};

// How a destination ended, for the user (Japanese): done, or why not.
struct Outcome {
    bool ok = true;
    QString cause; // what went wrong; empty when ok
    QString hint;  // the window's advice (its printer set-up); empty when that cannot mend it

    static Outcome done() { return {}; }
    static Outcome failed(const QString& cause, const QString& hint = {}) { return {false, cause, hint}; }
    // The cause, then the hint on a line of its own.
    QString message() const { return hint.isEmpty() ? cause : cause + QLatin1Char('\n') + hint; }
};

// One destination of sheets: a print queue, a PDF, a preview, data. The
// driver hands it each page as its sheet is filled; nothing is kept between
// sheets, so a run of any length stays small.
class SheetSink {
public:
    virtual ~SheetSink() = default;
    // Gets the destination ready before the first sheet is filled.
    virtual Outcome open(const RunSize& size) = 0;
    // Takes one page; false stops the run (finish() then says why).
    virtual bool addPage(const SheetPage& page) = 0;
    // Ends the output; only now is it known whether everything arrived.
    virtual Outcome finish() = 0;
    // The run was stopped part-way (a cancel): drops what is unfinished (a
    // file is not written at all) and says what was and was not done.
    virtual Outcome abandon() = 0;
};

// Where the teacher's copies go in a run: each right after its pupil's
// sheet, or all of them after all the pupils' sheets.
enum class CopyOrder { Interleaved, After };

// A sink that sends each sheet to another with its teacher's copy: the same
// sheet with the answer key, headed 「先生用（答え）」. Both carry the sheet's
// number (「No. 12」), so a copy can be matched to its pupil's sheet. With
// CopyOrder::After the copies are kept (the problems only) and sent when
// the run finishes.
class TeacherCopySink final : public SheetSink {
public:
    explicit TeacherCopySink(SheetSink& inner, CopyOrder order = CopyOrder::Interleaved);

    // With CopyOrder::After, before copy `index` (1-based) of `count` is
    // sent: false stops there (a cancel; cancelled() then says so).
    std::function<bool(int index, int count)> beforeCopy;
    // After copy `index` of `count` went out.
    std::function<void(int index, int count)> afterCopy;
    bool cancelled() const { return cancelled_; }

    Outcome open(const RunSize& size) override;
    bool addPage(const SheetPage& page) override;
    Outcome finish() override;
    Outcome abandon() override;

private:
    static SheetOptions copyOf(const SheetOptions& pupil, int sheet);

    SheetSink& inner_;
    const CopyOrder order_;
    struct Kept {
        generation::Sheet sheet;
        SheetOptions options;
        int number = 0;
    };
    std::vector<Kept> kept_;
    bool cancelled_ = false;
};

// Between the sheets of a run.
struct RunHooks {
    // Before sheet `index` (1-based) of `count`: false stops the run there
    // (a cancel). Only between sheets, so a teacher's copy always follows its
    // pupil's sheet.
    std::function<bool(int index, int count)> beforeSheet;
    // After every page of sheet `index` went out.
    std::function<void(int index, int count)> afterSheet;
};

struct RunResult {
    Outcome outcome;
    int sheetsDone = 0;
    bool cancelled = false;
};

// Hands sheets already made to a sink, in order, each as `options` say:
// open, every sheet, then finish (or abandon after a cancel).
RunResult sendSheets(const std::vector<generation::Sheet>& sheets, const SheetOptions& options, SheetSink& sink,
                     const RunHooks& hooks = {});

} // namespace printing
