/*
 * Turns each page into one job and keeps a running tally that finish and summary later put into
 * words. open must come first, since job numbers, titles and the summary's total are taken from
 * the size it stores. addPage records the first failure in failure_, and from then on refuses
 * pages and makes finish report that cause.
 */
#include "print_sink.h"

#include "job_name.h"
#include "print_job.h"
#include "printer_setup.h"

namespace printing {

PrintJobSink::PrintJobSink(QPrinter& printer, PrintServer& server, int itemIndex, SheetPictures pictures,
                           QString caption)
    : printer_(printer), server_(server), itemIndex_(itemIndex), pictures_(std::move(pictures)),
      caption_(std::move(caption)) {}

Outcome PrintJobSink::open(const RunSize& size) {
    size_ = size;
    return Outcome::done();
}

bool PrintJobSink::addPage(const SheetPage& page) {
    if (failure_)
        return false;
    // Counted once per page, outside sendOnce, so a retried copy keeps its job number.
    const SheetNumber job{++pages_, size_.pages()};
    const QByteArray title =
        caption_.isEmpty() ? QByteArray() : jobName(caption_, {page.sheet, size_.sheets}, page.teacherCopy);
    auto sendOnce = [&] {
        if (sendJob)
            return sendJob(page.table, page.options, job);
        // Inside the retried step, so a default printer that appears between attempts is picked
        // up.
        if (auto missing = adoptDefaultPrinter(printer_, server_))
            return *missing;
        return printSheet(printer_, page.table, itemIndex_, page.options, pictures_, job, &server_, title);
    };
    PrintResult result = sendOnce();
    // Only a teacher's copy has a sheet of its own out already.
    while (!result.ok && page.teacherCopy && retryTeacherCopy && retryTeacherCopy(page.sheet, result))
        result = sendOnce();
    // MaybeSent counts as sent yet still ends the run below: if job 12 of 30 ends so, summary
    // gives 12 of 30 sent, 1 unconfirmed.
    if (result.ok || result.status == PrintStatus::MaybeSent) {
        // A job that may be queued is never counted as not sent.
        ++sent_;
        if (!result.ok)
            ++unconfirmed_;
    }
    if (result.ok)
        return true;
    failure_ = result;
    if (page.teacherCopy)
        sheetWithoutCopy_ = page.sheet;
    return false;
}

Outcome PrintJobSink::finish() {
    if (!failure_)
        return Outcome::done();
    QString cause = failure_->cause;
    // 0 means no copy failed, which relies on sheets being numbered from 1.
    if (sheetWithoutCopy_ > 0)
        cause = QStringLiteral("%1枚目は、児童用のシートは印刷に送りましたが、先生用の控え（答えつき）を送れませんでし"
                               "た。\n")
                    .arg(sheetWithoutCopy_) +
                cause;
    return Outcome::failed(cause, failure_->hint);
}

Outcome PrintJobSink::abandon() {
    return Outcome::failed(QStringLiteral("中断しました。"));
}

QString PrintJobSink::summary() const {
    QString text = QStringLiteral("%1件の印刷のうち%2件を送りました。").arg(size_.pages()).arg(sent_);
    if (unconfirmed_ > 0)
        text += QStringLiteral("（うち%1件は、届いたかどうか確かめられていません）").arg(unconfirmed_);
    return text;
}

} // namespace printing
