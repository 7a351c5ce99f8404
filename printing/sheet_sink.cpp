#include "sheet_sink.h"

namespace printing {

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
        const generation::Table table = sheets[static_cast<std::size_t>(index - 1)].table();
        if (!sink.addPage({table, options, index}))
            break;
        ++result.sheetsDone;
        if (hooks.afterSheet)
            hooks.afterSheet(index, count);
    }
    result.outcome = sink.finish();
    return result;
}

} // namespace printing
