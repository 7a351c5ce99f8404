#include "print_job.h"

#include "cups_status.h"
#include "page_layout.h"
#include "qpainter_canvas.h"

#include "generation/problem.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <optional>

namespace printing {

namespace {

const QString kSetupHint = QStringLiteral("「印刷設定」でプリンターを選んでください。");

PrintResult failure(PrintStatus status, const QString& what) {
    return {false, status, what + QLatin1Char('\n') + kSetupHint};
}

QString withDetail(const QString& text, const QString& detail) {
    return detail.isEmpty() ? text : text + QStringLiteral("（") + detail + QStringLiteral("）");
}

// Points a printer that prints to a file at this sheet's own file for the
// length of one job, and gives it back its chosen name on every path.
class OutputFileScope {
public:
    OutputFileScope(QPrinter& printer, SheetNumber sheet) : printer_(printer), chosen_(printer.outputFileName()) {
        const QString name = sheetFileName(chosen_, sheet);
        if (name != chosen_)
            printer_.setOutputFileName(name);
    }
    ~OutputFileScope() {
        if (printer_.outputFileName() != chosen_)
            printer_.setOutputFileName(chosen_);
    }
    OutputFileScope(const OutputFileScope&) = delete;
    OutputFileScope& operator=(const OutputFileScope&) = delete;

private:
    QPrinter& printer_;
    const QString chosen_;
};

// Ends the painter (and with it the job) if the drawing is left early.
class PaintScope {
public:
    explicit PaintScope(QPrinter& printer) { started_ = painter_.begin(&printer); }
    ~PaintScope() {
        if (painter_.isActive())
            painter_.end();
    }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

    bool started() const { return started_; }
    QPainter& painter() { return painter_; }
    bool end() { return painter_.end(); }

private:
    QPainter painter_;
    bool started_ = false;
};

// Checks a queue before anything is sent, so a refusal leaves no job behind.
std::optional<PrintResult> checkQueue(const QString& name) {
    const QueueStatus q = queryQueue(name);
    switch (q.state) {
    case QueueState::Ready:
    case QueueState::Unknown:
        return std::nullopt;
    case QueueState::NotFound:
        return failure(
            PrintStatus::PrinterNotFound,
            QStringLiteral("プリンター「%1」が見つかりません。取り外されたか、名前が変わった可能性があります。")
                .arg(name));
    case QueueState::ServiceDown:
        return failure(PrintStatus::ServiceDown, QStringLiteral("印刷サービス（CUPS）に接続できません。印刷サービスが動"
                                                                "いているか確かめてから、もう一度印刷してください。"));
    case QueueState::Stopped:
        return failure(
            PrintStatus::PrinterStopped,
            withDetail(
                QStringLiteral("プリンター「%1」は停止中です。プリンターを再開するか、別のプリンターを使ってください。")
                    .arg(name),
                q.detail));
    case QueueState::Rejecting:
        return failure(PrintStatus::PrinterRejecting,
                       withDetail(QStringLiteral("プリンター「%1」は印刷を受け付けていません。").arg(name), q.detail));
    }
    return std::nullopt;
}

} // namespace

QString sheetFileName(const QString& chosen, SheetNumber sheet) {
    if (sheet.count <= 1 || chosen.isEmpty())
        return chosen;
    const QFileInfo info(chosen);
    const QString base = info.fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    const qsizetype cut = dot > 0 ? dot : base.size();
    const QString numbered = base.left(cut) + QLatin1Char('-') + QString::number(sheet.index) + base.mid(cut);
    return chosen.left(chosen.size() - base.size()) + numbered;
}

bool selectPrinter(QPrinter& printer, const QString& name) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        return false;
    printer.setPrinterName(name);
    const QPageSize paper = info.defaultPageSize();
    if (paper.isValid())
        printer.setPageSize(paper);
    return printer.printerName() == name;
}

PrintResult printSheet(QPrinter& printer, const generation::Table& table, int itemIndex, const SheetOptions& options,
                       const SheetPictures& pictures, SheetNumber sheet) {
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    if (toFile && printer.outputFileName().isEmpty()) {
        // Qt falls back to PDF output without a file when it finds no printer.
        return failure(PrintStatus::NoPrinter, QStringLiteral("プリンターが見つかりません。"));
    }
    if (!toFile) {
        if (printer.printerName().isEmpty() || !printer.isValid())
            return failure(PrintStatus::NoPrinter, QStringLiteral("プリンターが見つかりません。"));
        if (auto refused = checkQueue(printer.printerName()))
            return *refused;
    }

    OutputFileScope file(printer, sheet);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const PageLayout layout = computePageLayout(page.width(), page.height(), itemIndex, options.answers);
    // The job carries no document title.
    printer.setDocName(QString());

    PaintScope job(printer);
    if (!job.started()) {
        if (toFile)
            return failure(PrintStatus::CannotStart,
                           QStringLiteral("ファイル「%1」に書き込めません。").arg(printer.outputFileName()));
        return failure(PrintStatus::CannotStart,
                       QStringLiteral("プリンター「%1」で印刷を始められませんでした。").arg(printer.printerName()));
    }
    QPainterCanvas canvas(job.painter());
    paintSheet(canvas, layout, table, options, pictures);
    if (!job.end())
        return failure(PrintStatus::NotSent, QStringLiteral("印刷を最後まで送れませんでした。"));
    if (!toFile) {
        if (const QString why = lastSubmitError(); !why.isEmpty())
            return failure(
                PrintStatus::NotSent,
                withDetail(QStringLiteral("プリンター「%1」に印刷を送れませんでした。").arg(printer.printerName()),
                           why));
    }
    return {true, PrintStatus::Ok, {}};
}

} // namespace printing
