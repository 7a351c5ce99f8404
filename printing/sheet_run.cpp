#include "sheet_run.h"

namespace printing {

QString RunResult::message() const {
    if (!failure)
        return {};
    if (sheetWithoutCopy == 0)
        return failure->message;
    return QStringLiteral(
               "%1枚目は、児童用のシートは印刷に送りましたが、先生用の控え（答えつき）を送れませんでした。\n")
               .arg(sheetWithoutCopy) +
           failure->message;
}

QByteArray runJobName(const QString& caption, SheetNumber job, bool teacherCopy) {
    const int copies = teacherCopy ? 2 : 1;
    const int copy = (job.index - 1) % copies;
    return jobName(caption, {(job.index - 1) / copies + 1, job.count / copies}, copy == 1);
}

RunResult sendSheets(const std::vector<generation::Sheet>& sheets, const SheetOptions& pupil, bool teacherCopy,
                     const SendCopy& send, const RunHooks& hooks) {
    RunResult result;
    const std::vector<SheetOptions> copies = copiesOfSheet(pupil, teacherCopy);
    const int count = static_cast<int>(sheets.size());
    const int jobs = count * static_cast<int>(copies.size());
    for (int index = 1; index <= count; ++index) {
        if (hooks.beforeSheet && !hooks.beforeSheet(index, count)) {
            result.cancelled = true;
            return result;
        }
        const generation::Table table = sheets[static_cast<std::size_t>(index - 1)].table();
        for (std::size_t copy = 0; copy < copies.size(); ++copy) {
            const SheetNumber job{result.jobsSent + 1, jobs};
            PrintResult sent = send(table, copies[copy], job);
            // Only a later copy of a sheet can leave an earlier one alone.
            while (!sent.ok && copy > 0 && hooks.retryTeacherCopy && hooks.retryTeacherCopy(index, sent))
                sent = send(table, copies[copy], job);
            if (!sent.ok) {
                result.failure = sent;
                if (copy > 0)
                    result.sheetWithoutCopy = index;
                return result;
            }
            ++result.jobsSent;
        }
        ++result.sheetsDone;
        if (hooks.afterSheet)
            hooks.afterSheet(index, count);
    }
    return result;
}

} // namespace printing
