#include "sheet_controller.h"

#include "generation/driver.h"
#include "printing/byte_target.h"
#include "printing/cups_status.h"
#include "printing/job_name.h"
#include "printing/pdf_sink.h"
#include "printing/print_sink.h"
#include "printing/sheet_files.h"
#include "printing/sheet_run.h"
#include "printing/sheet_sink.h"

#include <QFileInfo>

#include <optional>

namespace shell {

struct SheetController::Click {
    printing::PrintServer server;
    QString caption;
    std::int32_t sheets = 0;
    std::int32_t index = 0;
    std::int32_t sent = 0;
    std::optional<printing::SheetPictures> pictures;
    std::unique_ptr<printing::SheetSink> sink;
};

namespace {

// The progress counted between the sheets of a run; `progress` may be
// replaced while the run goes on.
printing::RunHooks hooksOf(std::unique_ptr<RunProgress>& progress) {
    printing::RunHooks hooks;
    hooks.beforeSheet = [&progress](int index, int total) { return progress->before(index, total); };
    hooks.afterSheet = [&progress](int index, int) { progress->after(index); };
    return hooks;
}

} // namespace

SheetController::SheetController(RunView& view) : view_(view) {}
SheetController::~SheetController() = default;

void SheetController::runClick(generation::KindId kind, const std::function<bool()>& printSheet) {
    // No setting may change while the click runs: the window stays disabled
    // until its last sheet has gone out or the click was stopped.
    const auto hold = view_.hold();
    click_ = std::make_unique<Click>();
    click_->caption = printing::captionOf(generation::kind(kind));
    std::unique_ptr<RunProgress> progress = std::make_unique<NoProgress>();
    bool cancelled = false;
    bool failed = false; // a sheet could not be printed (the message has been shown)
    const generation::SheetInputs inputs{
        [&] {
            click_->sheets = view_.sheetCount();
            if (click_->sheets > 0 && (!confirmLargeRun(click_->sheets) || !confirmSheetFiles(click_->sheets)))
                click_->sheets = 0;
            if (click_->sheets > 1) {
                progress = view_.progress(click_->sheets);
                progress->setNote(copiesNote());
            }
            return click_->sheets;
        },
        [this] { return view_.itemIndex(); },
        [&] {
            const std::int32_t index = ++click_->index;
            if (!progress->before(index, click_->sheets)) {
                cancelled = true;
                return false;
            }
            const bool printed = printSheet();
            if (printed)
                ++click_->sent;
            else
                failed = true;
            progress->after(index);
            return printed;
        },
    };
    generation::runSheets(generation::kind(kind), inputs, random_, state_);
    progress.reset();
    if (cancelled) {
        if (click_->sink)
            click_->sink->abandon(); // the count below says what went out
        view_.showCancelled(QStringLiteral("%1枚のうち%2枚を送りました。").arg(click_->sheets).arg(click_->sent));
    } else if (!failed) {
        finishClick(*click_);
    }
    click_.reset();
}

bool SheetController::printSheet() {
    // The window takes no input while the sheet is printed; when the whole
    // click holds it, it stays so.
    const auto hold = view_.hold();
    // A sheet printed outside a click is a run of one sheet of its own.
    std::unique_ptr<Click> own;
    Click& click = click_ ? *click_ : *(own = std::make_unique<Click>());
    if (!click.sink) {
        click.pictures = view_.pictures();
        if (!click.pictures)
            return false;
        if (clickSink)
            click.sink = clickSink(view_.itemIndex(), *click.pictures, click.caption);
        else
            click.sink = std::make_unique<printing::PrintJobSink>(printer_, click.server, view_.itemIndex(),
                                                                  *click.pictures, click.caption);
        // Nothing is sent to a destination that is not ready.
        const printing::Outcome opened = click.sink->open({std::max(click.sheets, 1), 1});
        if (!opened.ok) {
            view_.showPrintError(opened.message());
            return false;
        }
    }
    // The table as the driver filled it, the settings as they stand now.
    if (!click.sink->addPage({state_.ProblemTable, view_.sheetOptions(), std::max(click.index, 1)})) {
        view_.showPrintError(click.sink->finish().message());
        return false;
    }
    // A sheet of its own is its whole run.
    return !own || finishClick(*own);
}

bool SheetController::finishClick(Click& click) {
    if (!click.sink)
        return true;
    const printing::Outcome finished = click.sink->finish();
    if (!finished.ok)
        view_.showPrintError(finished.message());
    return finished.ok;
}

std::vector<generation::Sheet> SheetController::keepSheets(generation::KindId kind, std::int32_t count) {
    return generation::keepSheets(generation::kind(kind), count, view_.itemIndex(), random_, state_);
}

bool SheetController::confirmLargeRun(int sheets) {
    return sheets <= kAskAbove || view_.askLargeRun(sheets);
}

QString SheetController::copiesNote() const {
    // Only a queue makes the copies; a file gets one.
    if (printer_.outputFormat() != QPrinter::NativeFormat || printer_.copyCount() <= 1)
        return {};
    return QStringLiteral("（各%1部）").arg(printer_.copyCount());
}

bool SheetController::printKeptSheets(const std::vector<generation::Sheet>& sheets, int itemIndex,
                                      const printing::SheetOptions& options, bool teacherCopy, const QString& caption,
                                      printing::CopyOrder order) {
    if (sheets.empty())
        return true;
    // As a click: the window takes no input (nor keeps any queued for it)
    // until the last sheet has gone out or the run was stopped; one
    // connection to the print service for the run; sheet files asked for
    // before any is replaced, numbered over all the run's jobs.
    const auto hold = view_.hold();
    const int count = static_cast<int>(sheets.size());
    if (!confirmSheetFiles(count * (teacherCopy ? 2 : 1)))
        return false;
    std::optional<printing::SheetPictures> pictures;
    if (!sendKeptCopy) {
        pictures = view_.pictures();
        if (!pictures)
            return false;
    }
    printing::PrintServer server;
    printing::PrintJobSink jobs(printer_, server, itemIndex, pictures.value_or(printing::SheetPictures{}), caption);
    if (sendKeptCopy)
        jobs.sendJob = [this, itemIndex](const generation::Table& table, const printing::SheetOptions& copy,
                                         printing::SheetNumber job) {
            return sendKeptCopy(table, itemIndex, copy, job);
        };
    jobs.retryTeacherCopy = [this](int sheet, const printing::PrintResult& failure) {
        return view_.askRetryTeacherCopy(sheet, failure.message);
    };
    std::unique_ptr<RunProgress> progress = std::make_unique<NoProgress>();
    if (count > 1) {
        progress = view_.progress(count);
        progress->setNote(copiesNote());
    }
    int copiesSent = 0;
    printing::CopyHooks copyHooks;
    if (teacherCopy && order == printing::CopyOrder::After) {
        // The copies follow all the pupils' sheets, counted again from 1.
        copyHooks.beforeCopy = [&](int index, int total) {
            if (index == 1) {
                if (total > 1 && !progress->active())
                    progress = view_.progress(total);
                progress->setNote(QStringLiteral("（先生用の控え）") + copiesNote());
            }
            return progress->before(index, total);
        };
        copyHooks.afterCopy = [&](int index, int) {
            copiesSent = index;
            progress->after(index);
        };
    }
    printing::SheetChain chain(jobs, teacherCopy, order, copyHooks);
    const printing::RunResult result = printing::sendSheets(sheets, options, chain.sink(), hooksOf(progress));
    progress.reset();
    if (result.cancelled) {
        view_.showCancelled(QStringLiteral("%1枚のうち%2枚を送りました。").arg(count).arg(result.sheetsDone));
        return false;
    }
    if (chain.copiesCancelled()) {
        view_.showCancelled(
            QStringLiteral("%1枚を送り、先生用の控えは%1枚のうち%2枚を送りました。").arg(count).arg(copiesSent));
        return false;
    }
    if (!result.outcome.ok)
        view_.showPrintError(result.outcome.message());
    return result.outcome.ok;
}

void SheetController::savePdf(const QString& path, const QString& title, const std::vector<generation::Sheet>& sheets,
                              int itemIndex, const printing::SheetOptions& options) {
    const std::optional<printing::SheetPictures> pictures = view_.pictures();
    if (!pictures)
        return;
    const printing::PageSetup setup = pageSetup();
    printing::RunResult result;
    {
        // The window takes no input meanwhile; a file of many sheets shows
        // its progress, and 中止 leaves no file (and an existing one as it was).
        const auto hold = view_.hold();
        const int count = static_cast<int>(sheets.size());
        std::unique_ptr<RunProgress> progress = std::make_unique<NoProgress>();
        if (count > 1)
            progress = view_.progress(count, QStringLiteral("PDFに保存中"));
        printing::PdfSink pdf(printing::ByteTarget::file(path), setup, itemIndex, *pictures, title);
        result = printing::sendSheets(sheets, options, pdf, hooksOf(progress));
    }
    if (!result.outcome.ok && !result.cancelled)
        view_.showSaveError(result.outcome.message());
}

void SheetController::drawPages(QPainter& painter, QPagedPaintDevice& device, QSize printable,
                                const std::vector<generation::Sheet>& sheets, int itemIndex,
                                const printing::SheetOptions& options, const printing::SheetPictures& pictures,
                                const printing::AlsoDrawOn& alsoDrawOn) {
    printing::PagedDeviceSink pages(painter, device, printable, itemIndex, pictures, alsoDrawOn);
    printing::sendSheets(sheets, options, pages);
}

printing::PageSetup SheetController::pageSetup() {
    if (printing::hasNoPrinter(printer_)) {
        // A bounded wait on the print service; without an answer, or without
        // a default, the pages stay on the default page set-up.
        const auto wait = view_.waitCursor();
        printing::PrintServer server;
        printing::adoptDefaultPrinter(printer_, server);
    }
    return printing::pageSetupOf(printer_);
}

bool SheetController::prepareSetUp() {
    // Qt's dialog lists the print service's queues and asks about them with
    // no time limit, so the service is asked first, on a bounded connection:
    // a service that took the connection and never answers is reported
    // instead of holding the window.
    const auto hold = view_.hold();
    printing::PrintServer server;
    const printing::QueueStatus found = server.defaultDestination();
    if (found.state == printing::QueueState::NoAnswer) {
        view_.showPrintError(
            QStringLiteral("印刷サービス（CUPS）が応答しません。接続はできましたが、%1 秒待っても返事が"
                           "ありませんでした。しばらく待ってから、もう一度「印刷設定」を開いてください。")
                .arg(printing::budgetSeconds(server.budgetMs())));
        return false;
    }
    if (found.state == printing::QueueState::Ready && printing::hasNoPrinter(printer_))
        printing::selectPrinter(printer_, found.detail);
    return true;
}

bool SheetController::confirmSheetFiles(int jobs) {
    if (printer_.outputFormat() != QPrinter::PdfFormat || printer_.outputFileName().isEmpty())
        return true;
    const QString chosen = printer_.outputFileName();
    if (printing::isFolderName(chosen)) {
        view_.showPrintError(
            QStringLiteral("「%1」はフォルダーです。「印刷設定」でファイルの名前を指定してください。").arg(chosen));
        return false;
    }
    QStringList existing;
    for (const QString& name : printing::sheetFileNames(chosen, jobs))
        if (QFileInfo::exists(name))
            existing << name;
    return existing.isEmpty() || view_.askReplaceFiles(existing);
}

} // namespace shell
