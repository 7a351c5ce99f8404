#include "sheet_run.h"

#include "job_name.h"

#include "generation/driver.h"

#include <memory>

namespace printing {

SheetChain::SheetChain(SheetSink& destination, bool teacherCopy, CopyOrder order, const CopyHooks& hooks)
    : sink_(&destination) {
    addCopies(teacherCopy, order, hooks);
}

SheetChain::SheetChain(SheetSink& destination, const RunSpec& spec, const CopyHooks& hooks) : sink_(&destination) {
    if (spec.qrBase) {
        sink_ = &codes_.emplace(
            destination,
            [base = *spec.qrBase, kindId = spec.kind->id, problems = spec.problems, sheets = spec.sheets,
             seed = spec.seed](int sheet) { return checkPageLink(base, kindId, problems, sheets, seed, sheet); },
            spec.sheets);
    }
    addCopies(spec.teacherCopy, spec.copyOrder, hooks);
}

void SheetChain::addCopies(bool teacherCopy, CopyOrder order, const CopyHooks& hooks) {
    if (!teacherCopy)
        return;
    TeacherCopySink& copies = copies_.emplace(*sink_, order);
    copies.beforeCopy = hooks.beforeCopy;
    copies.afterCopy = hooks.afterCopy;
    sink_ = &copies;
}

RunOutcome runSheets(const RunSpec& spec, SheetSink& destination, const RunControl& control) {
    SheetChain chain(destination, spec, control.copies);
    SheetSink& sink = chain.sink();
    const auto keepGoing = [&control] { return !control.keepGoing || control.keepGoing(); };
    if (Outcome opened = sink.open({spec.sheets, 1}); !opened.ok)
        return {RunEnd::OpenFailed, std::move(opened)};
    if (control.afterOpen) {
        if (Outcome started = control.afterOpen(); !started.ok)
            return {RunEnd::StartFailed, std::move(started)};
    }
    // The seed replaces only the clock: every reseed of the fill takes the
    // next seed of this source, and the rules, the repeat check and the order
    // of the sections are the window's.
    generation::Random random = generation::Random::withFixedSeed(spec.seed);
    // Holds the 1000-entry table; one for the whole run, as in the window.
    auto state = std::make_unique<generation::GenerationState>();
    int number = 0;
    const generation::SheetInputs inputs{
        [&spec] { return spec.sheets; },
        [&spec] { return spec.itemIndex; },
        [&] {
            return keepGoing() && sink.addPage({state->ProblemTable, spec.sheet, ++number});
        },
    };
    generation::runSheets(*spec.kind, inputs, random, *state);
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
