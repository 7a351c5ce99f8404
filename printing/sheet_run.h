#pragma once

#include "print_job.h"
#include "sheet_painter.h"

#include "generation/sheet.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace printing {

// Sends one copy of one sheet as one print job, drawn for the run's
// problem-count choice (the window sends it to its printer with its glyph
// pictures; the command line to the printer it was given). `job` numbers the jobs of the whole run, so printing to a
// file gives every job a file of its own.
using SendCopy =
    std::function<PrintResult(const generation::Table& table, const SheetOptions& options, SheetNumber job)>;

// The queue name of job `job` of a run of kept sheets (numbered as sendSheets
// numbers them): the pupil's sheet it belongs to, as jobName writes it, with
// 先生用 on a teacher's copy.
QByteArray runJobName(const QString& caption, SheetNumber job, bool teacherCopy);

struct RunHooks {
    // Before sheet `index` (1-based) of `count`: false stops the run there (a
    // cancel). Called only between sheets, so a teacher's copy always follows
    // its pupil's sheet.
    std::function<bool(int index, int count)> beforeSheet;
    // After every copy of sheet `index` has gone out.
    std::function<void(int index, int count)> afterSheet;
    // The pupil's sheet `index` went out but its teacher's copy failed with
    // `failure`: true sends the copy again (the user fixed the printer),
    // false gives up. Without this hook the run gives up at once.
    std::function<bool(int index, const PrintResult& failure)> retryTeacherCopy;
};

struct RunResult {
    int sheetsDone = 0; // sheets every copy of which went out
    int jobsSent = 0;
    bool cancelled = false;
    // The job that failed, when one did; the run stops there.
    std::optional<PrintResult> failure;
    // The sheet whose pupil's copy went out without its teacher's copy (0: none).
    int sheetWithoutCopy = 0;

    bool ok() const { return !failure; }
    // For the user, in Japanese; empty when nothing failed.
    QString message() const;
};

// Sends kept sheets, one job per copy: for each sheet the pupil's copy as
// chosen and, with `teacherCopy`, right after it the same sheet with the
// answer key as its own job, so n sheets make n or 2n jobs, in order.
// A failure of a pupil's copy ends the run before anything of that sheet is
// sent (the print job checks the queue first). A failure of the teacher's
// copy after its pupil's sheet went out is offered for a retry and, if given
// up, named in the result.
RunResult sendSheets(const std::vector<generation::Sheet>& sheets, const SheetOptions& pupil, bool teacherCopy,
                     const SendCopy& send, const RunHooks& hooks = {});

} // namespace printing
