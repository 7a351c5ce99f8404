/*
 * Moves sheets into a destination under one protocol: open, addPage for each page, then finish or
 * abandon. TeacherCopySink is a sink that wraps another, so sendSheets can feed it like a plain
 * one. Its copies go out at once or wait in kept_ until finish.
 */
#include "sheet_sink.h"

namespace printing {

TeacherCopySink::TeacherCopySink(SheetSink& inner, CopyOrder order) : inner_(inner), order_(order) {}

// Builds fresh options, so a QR code in the pupil's options is not taken over; in SheetChain the
// code sink lies behind this one and receives the copy as a page of its own.
SheetOptions TeacherCopySink::copyOf(const SheetOptions& pupil, int sheet) {
    return {pupil.nameHeader, true, sheet, true};
}

Outcome TeacherCopySink::open(const RunSize& size) {
    kept_.clear();
    cancelled_ = false;
    // The inner sink is told of the copies in advance: 3 sheets of 1 page become 6 pages.
    return inner_.open({size.sheets, size.pagesPerSheet * 2});
}

bool TeacherCopySink::addPage(const SheetPage& page) {
    SheetOptions pupil = page.options;
    pupil.sheetNumber = page.sheet;
    if (!inner_.addPage({page.table, pupil, page.sheet, page.teacherCopy}))
        return false;
    if (order_ == CopyOrder::After) {
        // The page only refers to its table, which runSheets refills for the next sheet, so the
        // problems are stored as a Sheet.
        kept_.push_back({generation::Sheet(page.table), page.options, page.sheet});
        return true;
    }
    return inner_.addPage({page.table, copyOf(page.options, page.sheet), page.sheet, true});
}

Outcome TeacherCopySink::finish() {
    const int count = static_cast<int>(kept_.size());
    for (int index = 1; index <= count; ++index) {
        if (beforeCopy && !beforeCopy(index, count)) {
            cancelled_ = true;
            kept_.clear();
            return inner_.abandon();
        }
        const Kept& copy = kept_[static_cast<std::size_t>(index - 1)];
        if (!inner_.addPage({copy.sheet.table(), copyOf(copy.options, copy.number), copy.number, true}))
            break;
        if (afterCopy)
            afterCopy(index, count);
    }
    kept_.clear();
    return inner_.finish();
}

Outcome TeacherCopySink::abandon() {
    kept_.clear();
    return inner_.abandon();
}

RunResult sendSheets(const std::vector<generation::Sheet>& sheets, const SheetOptions& options, SheetSink& sink,
                     const RunHooks& hooks) {
    RunResult result;
    const int count = static_cast<int>(sheets.size());
    result.outcome = sink.open({count, 1});
    if (!result.outcome.ok)
        return result;
    for (int index = 1; index <= count; ++index) {
        if (hooks.beforeSheet && !hooks.beforeSheet(index, count)) {
            result.cancelled = true;
            result.outcome = sink.abandon();
            return result;
        }
        // SheetPage holds a reference, so the table needs a named local that outlives the addPage
        // call.
        const generation::Table table = sheets[static_cast<std::size_t>(index - 1)].table();
        if (!sink.addPage({table, options, index}))
            break;
        ++result.sheetsDone;
        if (hooks.afterSheet)
            hooks.afterSheet(index, count);
    }
    // Also reached after a refused page, as finish gives the reason; sheetsDone then leaves that
    // sheet out.
    result.outcome = sink.finish();
    return result;
}

} // namespace printing
