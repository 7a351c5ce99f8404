#include "print_job.h"

#include "page_layout.h"
#include "qpainter_canvas.h"

#include "generation/problem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include <exception>
#include <optional>

namespace printing {

namespace {

const QString kSetupHint = QStringLiteral("「印刷設定」でプリンターを選んでください。");

// Qt's CUPS engine keeps the options chosen on its dialog's option page
// under this engine property (a list of name, value, name, value, ...).
constexpr auto kCupsOptionsProperty = QPrintEngine::PrintEnginePropertyKey(0xfe00);

PrintResult failure(PrintStatus status, const QString& what) {
    return {false, status, what + QLatin1Char('\n') + kSetupHint};
}

// A failure the printer set-up cannot mend.
PrintResult plainFailure(PrintStatus status, const QString& what) {
    return {false, status, what};
}

QString withDetail(const QString& text, const QString& detail) {
    return detail.isEmpty() ? text : text + QStringLiteral("（") + detail + QStringLiteral("）");
}

PrintResult noAnswer() {
    return plainFailure(PrintStatus::NoAnswer,
                        QStringLiteral("印刷サービス（CUPS）が応答しません。接続はできましたが、%1 秒待っても返事があり"
                                       "ませんでした。しばらく待ってから、もう一度印刷してください。")
                            .arg(kServerBudgetMs / 1000));
}

PrintResult serviceDown() {
    return failure(PrintStatus::ServiceDown, QStringLiteral("印刷サービス（CUPS）に接続できません。印刷サービスが動"
                                                            "いているか確かめてから、もう一度印刷してください。"));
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

// Lets a printer's engine write the job into a spool file of ours instead of
// handing it to the server itself when it ends: Qt's CUPS engine drops write
// errors and the result of its submission, and has no abort. The engine
// property is set directly, since QPrinter::setOutputFileName would switch a
// ".pdf" name to PDF output and drop the printer.
class SpoolScope {
public:
    explicit SpoolScope(QPrinter& printer)
        : engine_(*printer.printEngine()), before_(engine_.property(QPrintEngine::PPK_OutputFileName)),
          file_(QDir(QDir::tempPath()).filePath(QStringLiteral("rikomin-XXXXXX.spool"))) {
        if (file_.open()) {
            file_.close(); // the engine opens it by name; the name stays ours until we go
            engine_.setProperty(QPrintEngine::PPK_OutputFileName, file_.fileName());
        }
    }
    ~SpoolScope() { engine_.setProperty(QPrintEngine::PPK_OutputFileName, before_); }
    SpoolScope(const SpoolScope&) = delete;
    SpoolScope& operator=(const SpoolScope&) = delete;

    bool ready() const { return !file_.fileName().isEmpty() && QFileInfo::exists(file_.fileName()); }
    QString path() const { return file_.fileName(); }

private:
    QPrintEngine& engine_;
    const QVariant before_;
    QTemporaryFile file_; // removed when the scope ends, sent or not
};

// The painter on one job. end() finishes the page; leaving the scope without
// it (the drawing threw) aborts the job and removes what was written.
class PageJob {
public:
    PageJob(QPrinter& printer, QString output) : printer_(printer), output_(std::move(output)) {
        started_ = painter_.begin(&printer);
    }
    ~PageJob() {
        if (!painter_.isActive())
            return;
        // Qt's PDF and CUPS engines cannot abort (abort() returns false), so
        // the page is closed into the output, which is then thrown away: a
        // spool file is never sent, a sheet file is removed.
        printer_.abort();
        if (painter_.isActive())
            painter_.end();
        discard(output_);
    }
    PageJob(const PageJob&) = delete;
    PageJob& operator=(const PageJob&) = delete;

    bool started() const { return started_; }
    QPainter& painter() { return painter_; }
    bool end() { return painter_.end(); }

    // Removes an output file, never anything but a regular file (a device
    // such as /dev/full stays).
    static void discard(const QString& path) {
        if (!path.isEmpty() && QFileInfo(path).isFile())
            QFile::remove(path);
    }

private:
    QPrinter& printer_;
    const QString output_;
    QPainter painter_;
    bool started_ = false;
};

// The job options Qt's CUPS engine sends with a job, in its order.
JobOptions jobOptions(const QPrinter& printer) {
    JobOptions options;
    const QPageLayout page = printer.pageLayout();
    options.emplace_back("media", page.pageSize().key().toLocal8Bit());
    if (printer.copyCount() > 1) {
        options.emplace_back("copies", QByteArray::number(printer.copyCount()));
        if (printer.collateCopies())
            options.emplace_back("Collate", "True");
    }
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        options.emplace_back("sides", "one-sided");
        break;
    case QPrinter::DuplexAuto:
        options.emplace_back("sides", page.orientation() == QPageLayout::Portrait ? "two-sided-long-edge"
                                                                                  : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide:
        options.emplace_back("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        options.emplace_back("sides", "two-sided-short-edge");
        break;
    }
    if (page.orientation() == QPageLayout::Landscape)
        options.emplace_back("landscape", "");
    const QStringList chosen = printer.printEngine()->property(kCupsOptionsProperty).toStringList();
    for (qsizetype i = 0; i + 1 < chosen.size(); i += 2)
        options.emplace_back(chosen[i].toLocal8Bit(), chosen[i + 1].toLocal8Bit());
    return options;
}

// Checks a queue before anything is sent, so a refusal leaves no job behind.
std::optional<PrintResult> checkQueue(PrintServer& server, const QString& name) {
    const QueueStatus q = server.queryQueue(name);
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
        return serviceDown();
    case QueueState::NoAnswer:
        return noAnswer();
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
    case QueueState::Failed:
        return failure(
            PrintStatus::NotSent,
            withDetail(QStringLiteral("プリンター「%1」の状態を確かめられませんでした。").arg(name), q.detail));
    }
    return std::nullopt;
}

PrintResult notSent(const QString& printerName, const SubmitResult& sent) {
    switch (sent.state) {
    case QueueState::NoAnswer:
        return noAnswer();
    case QueueState::ServiceDown:
        return serviceDown();
    default:
        return failure(
            PrintStatus::NotSent,
            withDetail(QStringLiteral("プリンター「%1」に印刷を送れませんでした。").arg(printerName), sent.detail));
    }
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

QStringList sheetFileNames(const QString& chosen, int count) {
    QStringList names;
    for (int k = 1; k <= count; ++k)
        names << sheetFileName(chosen, {k, count});
    return names;
}

bool isFolderName(const QString& chosen) {
    return chosen.endsWith(QLatin1Char('/')) || QFileInfo(chosen).isDir();
}

bool isCompletePdf(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The trailer: "startxref", the offset of the cross-reference table, "%%EOF".
    constexpr qint64 kTail = 1024;
    const qint64 size = file.size();
    file.seek(std::max<qint64>(0, size - kTail));
    const QByteArray tail = file.readAll().trimmed();
    if (!tail.endsWith("%%EOF"))
        return false;
    const qsizetype at = tail.lastIndexOf("startxref");
    if (at < 0)
        return false;
    bool ok = false;
    const qint64 xref = tail.mid(at + 9, tail.size() - 5 - (at + 9)).trimmed().toLongLong(&ok);
    if (!ok || xref <= 0 || xref >= size)
        return false;
    file.seek(xref);
    return file.read(4) == "xref";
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

bool hasNoPrinter(const QPrinter& printer) {
    return printer.printerName().isEmpty() && printer.outputFileName().isEmpty();
}

std::optional<PrintResult> adoptDefaultPrinter(QPrinter& printer, PrintServer& server) {
    if (!hasNoPrinter(printer) || !PrintServer::available())
        return std::nullopt;
    const QueueStatus found = server.defaultDestination();
    if (found.state == QueueState::NoAnswer)
        return noAnswer();
    if (found.state == QueueState::Ready)
        selectPrinter(printer, found.detail);
    return std::nullopt;
}

PrintResult printPage(QPrinter& printer, PrintServer& server, const std::function<void(Canvas&)>& draw,
                      SheetNumber sheet) {
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    if (toFile && printer.outputFileName().isEmpty()) {
        // Qt falls back to PDF output without a file when it finds no printer.
        return failure(PrintStatus::NoPrinter, QStringLiteral("プリンターが見つかりません。"));
    }
    if (toFile && isFolderName(printer.outputFileName()))
        return failure(
            PrintStatus::CannotStart,
            QStringLiteral("「%1」はフォルダーです。ファイルの名前を指定してください。").arg(printer.outputFileName()));
    if (!toFile) {
        if (printer.printerName().isEmpty() || !printer.isValid())
            return failure(PrintStatus::NoPrinter, QStringLiteral("プリンターが見つかりません。"));
        if (auto refused = checkQueue(server, printer.printerName()))
            return *refused;
    }

    OutputFileScope file(printer, sheet);
    std::optional<SpoolScope> spool;
    if (!toFile && PrintServer::available()) {
        spool.emplace(printer);
        if (!spool->ready())
            return plainFailure(PrintStatus::CannotStart,
                                QStringLiteral("一時フォルダー「%1」に印刷データを書けません。")
                                    .arg(QDir::toNativeSeparators(QDir::tempPath())));
    }
    const QString output = toFile ? printer.outputFileName() : spool ? spool->path() : QString();
    // The job carries no document title.
    printer.setDocName(QString());

    PageJob job(printer, toFile ? output : QString());
    if (!job.started()) {
        if (toFile)
            return failure(PrintStatus::CannotStart, QStringLiteral("ファイル「%1」に書き込めません。").arg(output));
        return failure(PrintStatus::CannotStart,
                       QStringLiteral("プリンター「%1」で印刷を始められませんでした。").arg(printer.printerName()));
    }
    QPainterCanvas canvas(job.painter());
    draw(canvas);
    if (!job.end())
        return failure(PrintStatus::NotSent, QStringLiteral("印刷を最後まで送れませんでした。"));

    if (!output.isEmpty() && !isCompletePdf(output)) {
        PageJob::discard(output);
        if (toFile)
            return plainFailure(PrintStatus::FileIncomplete,
                                QStringLiteral("ファイル「%1」を最後まで書き込めませんでした。ディスクの空きが足りない"
                                               "可能性があります。このファイルは残していません。")
                                    .arg(output));
        return plainFailure(PrintStatus::FileIncomplete,
                            QStringLiteral("一時フォルダー「%1」に印刷データを最後まで書き込めませんでした。ディスクの"
                                           "空きが足りない可能性があります。このシートは送っていません。")
                                .arg(QDir::toNativeSeparators(QDir::tempPath())));
    }
    if (spool) {
        const SubmitResult sent = server.submitFile(printer.printerName(), spool->path(),
                                                    printer.docName().toLocal8Bit(), jobOptions(printer));
        if (sent.state != QueueState::Ready)
            return notSent(printer.printerName(), sent);
    }
    return {true, PrintStatus::Ok, {}};
}

PrintResult printSheet(QPrinter& printer, const generation::Table& table, int itemIndex, const SheetOptions& options,
                       const SheetPictures& pictures, SheetNumber sheet, PrintServer* server) {
    // A session of its own starts with a fresh budget; a click's session is
    // renewed by the click for each sheet.
    std::optional<PrintServer> own;
    if (!server)
        server = &own.emplace();
    // The page is read before the job starts.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const PageLayout layout = computePageLayout(page.width(), page.height(), itemIndex, options.answers);
    try {
        return printPage(
            printer, *server, [&](Canvas& canvas) { paintSheet(canvas, layout, table, options, pictures); }, sheet);
    } catch (const std::exception& e) {
        return plainFailure(PrintStatus::Aborted,
                            withDetail(QStringLiteral("シートを描いている途中で問題が起きたため、このシートは送らずに"
                                                      "取りやめました。"),
                                       QString::fromLocal8Bit(e.what())));
    }
}

} // namespace printing
