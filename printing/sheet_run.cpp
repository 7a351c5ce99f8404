#include "sheet_run.h"

#include "job_name.h"

#include "generation/driver.h"

#include <memory>

namespace printing {

SheetChain::SheetChain(SheetSink& destination, bool teacherCopy, CopyOrder order, const CopyHooks& hooks)
    : sink_(&destination) {
    addCopies(teacherCopy, order, hooks);
}

SheetChain::SheetChain(SheetSink& destination, const RunSpec& run, const CopyHooks& hooks) : sink_(&destination) {
    if (run.qrBase) {
        sink_ = &codes_.emplace(
            destination,
            [base = *run.qrBase, kind = run.kind, problems = run.problems, sheets = run.sheets,
             seed = run.seed](int sheet) { return sheetCheckLink(base, *kind, problems, sheets, seed, sheet); },
            run.sheets);
    }
    addCopies(run.teacherCopy, run.copyOrder, hooks);
}

void SheetChain::addCopies(bool teacherCopy, CopyOrder order, const CopyHooks& hooks) {
    if (!teacherCopy)
        return;
    TeacherCopySink& copies = copies_.emplace(*sink_, order);
    copies.beforeCopy = hooks.beforeCopy;
    copies.afterCopy = hooks.afterCopy;
    sink_ = &copies;
}

RunOutcome runSheets(const RunSpec& run, SheetSink& destination, const RunControl& control) {
    SheetChain chain(destination, run, control.copies);
    SheetSink& sink = chain.sink();
    const auto keepGoing = [&control] { return !control.keepGoing || control.keepGoing(); };
    if (Outcome opened = sink.open({run.sheets, 1}); !opened.ok)
        return {RunEnd::OpenFailed, std::move(opened)};
    if (control.afterOpen) {
        if (Outcome started = control.afterOpen(); !started.ok)
            return {RunEnd::StartFailed, std::move(started)};
    }
    // The seed replaces only the clock: every reseed of the fill takes the
    // next seed of this source, and the rules, the repeat check and the order
    // of the sections are the window's.
    generation::Random random = generation::Random::withFixedSeed(run.seed);
    // Holds the 1000-entry table; one for the whole run, as in the window.
    auto state = std::make_unique<generation::GenerationState>();
    int number = 0;
    const generation::SheetInputs inputs{
        [&run] { return run.sheets; },
        [&run] { return run.itemIndex; },
        [&] {
            return keepGoing() && sink.addPage({state->ProblemTable, run.sheet, ++number});
        },
    };
    generation::runSheets(*run.kind, inputs, random, *state);
    if (!keepGoing())
        return {RunEnd::Stopped, sink.abandon()};
    Outcome finished = sink.finish();
    // Stopped while the copies kept for the end went out.
    if (chain.copiesCancelled())
        return {RunEnd::CopiesCancelled, std::move(finished)};
    return {RunEnd::Finished, std::move(finished)};
}

QString documentTitle(const generation::Kind& kind, int problems) {
    return QStringLiteral("%1 %2題").arg(captionOf(kind)).arg(problems);
}

} // namespace printing
