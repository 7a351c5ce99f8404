#include "print_job.h"

#include "output_file.h"
#include "page_layout.h"
#include "qpainter_canvas.h"
#include "sheet_document.h"

#include "generation/kinds.h"
#include "generation/problem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include <exception>
#include <memory>
#include <optional>

namespace printing {

namespace {

const QString kSetupHint = QStringLiteral("「印刷設定」でプリンターを選んでください。");

// The options chosen on the set-up dialog's own page (odd or even pages,
// the queue's PPD options, ...) are not in QPrinter's API: Qt's CUPS print
// engine keeps them under the engine property PPK_CupsOptions, 0xfe00, as
// name, value, name, value, ... (QCUPSSupport, private header qcups_p.h).
// The key is internal to Qt. It has had this value since Qt 4's PostScript
// engine and through Qt 5 and 6; this program was checked against it on
// Qt 6.4 (Debian 12) by an end-to-end test that chooses an option in the
// dialog and finds it on the job. Any other Qt stops the build here, so that
// a changed key cannot drop the user's options unnoticed: check it there
// (the test above), then widen the range.
static_assert(QT_VERSION >= QT_VERSION_CHECK(6, 4, 0) && QT_VERSION < QT_VERSION_CHECK(6, 5, 0),
              "The set-up dialog's options are read through a Qt-internal print engine key checked on Qt 6.4 only; "
              "verify it on this Qt (the end-to-end window test of the set-up dialog's options) and widen the range");
constexpr auto kCupsOptionsProperty = QPrintEngine::PrintEnginePropertyKey(0xfe00);

QStringList dialogOptions(const QPrinter& printer) {
    return printer.printEngine()->property(kCupsOptionsProperty).toStringList();
}

void setDialogOptions(QPrinter& printer, const QStringList& options) {
    // Qt reads the list in pairs.
    if (options.size() % 2 == 0)
        printer.printEngine()->setProperty(kCupsOptionsProperty, options);
}

PrintResult failure(PrintStatus status, const QString& what) {
    return {false, status, what + QLatin1Char('\n') + kSetupHint, what, kSetupHint};
}

// A failure the printer set-up cannot mend.
PrintResult plainFailure(PrintStatus status, const QString& what) {
    return {false, status, what, what, {}};
}

QString withDetail(const QString& text, const QString& detail) {
    return detail.isEmpty() ? text : text + QStringLiteral("（") + detail + QStringLiteral("）");
}

PrintResult noAnswer() {
    return plainFailure(PrintStatus::NoAnswer,
                        QStringLiteral("印刷サービス（CUPS）が応答しません。接続はできましたが、%1 秒待っても返事があり"
                                       "ませんでした。しばらく待ってから、もう一度印刷してください。")
                            .arg(budgetSeconds(serverBudgetMs())));
}

// The job went out whole and the service took the document, but its answer
// did not come: sending it again could print the sheet twice.
PrintResult maybeSent(const QString& printerName) {
    return plainFailure(
        PrintStatus::MaybeSent,
        QStringLiteral("印刷サービス（CUPS）が応答しません。印刷は最後まで送りましたが、%1 秒待っても返事がありませんで"
                       "した。印刷はプリンター「%2」に届いている可能性があります。もう一度印刷する前に、プリンターの印"
                       "刷待ちの一覧（lpstat -o %2）を確かめてください。")
            .arg(budgetSeconds(serverBudgetMs()))
            .arg(printerName));
}

PrintResult noPrinter() {
    return failure(PrintStatus::NoPrinter, QStringLiteral("プリンターが見つかりません。"));
}

// Another printer chosen in the set-up cannot mend a service that is down.
PrintResult serviceDown() {
    return plainFailure(PrintStatus::ServiceDown,
                        QStringLiteral("印刷サービス（CUPS）に接続できません。印刷サービスが動"
                                       "いているか確かめてから、もう一度印刷してください。"));
}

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
    const QStringList chosen = dialogOptions(printer);
    for (qsizetype i = 0; i + 1 < chosen.size(); i += 2)
        options.emplace_back(chosen[i].toLocal8Bit(), chosen[i + 1].toLocal8Bit());
    return options;
}

PrintResult notSent(const QString& printerName, const SubmitResult& sent) {
    switch (sent.state) {
    case QueueState::NoAnswer:
        return noAnswer();
    case QueueState::NoAnswerAfterSending:
        return maybeSent(printerName);
    case QueueState::ServiceDown:
        return serviceDown();
    default:
        return failure(
            PrintStatus::NotSent,
            withDetail(QStringLiteral("プリンター「%1」に印刷を送れませんでした。").arg(printerName), sent.detail));
    }
}

// Prints to a file: the page is written as an OutputFile, so a regular file
// appears only once whole (an existing one stays until then) and a FIFO or a
// device is written in place, its write errors telling whether the page
// arrived. If `draw` throws, nothing is left behind.
PrintResult writePageFile(const QString& file, const PageSetup& setup, const std::function<void(Canvas&)>& draw) {
    OutputFile out(file);
    if (!out.open())
        return failure(PrintStatus::CannotStart,
                       withDetail(QStringLiteral("ファイル「%1」に書き込めません。").arg(file), out.errorString()));
    bool drawn = false;
    {
        SheetDocument document(out.device(), setup);
        drawn = document.addPage(draw) && document.finish();
    }
    if (!drawn) {
        out.cancel();
        return failure(PrintStatus::CannotStart, QStringLiteral("ファイル「%1」に書き込めません。").arg(file));
    }
    if (!out.failed() && out.commit())
        return PrintResult::sent();
    const bool inPlace = out.writesInPlace();
    const QString reason = out.errorString();
    out.cancel();
    if (inPlace)
        return plainFailure(PrintStatus::FileIncomplete,
                            withDetail(QStringLiteral("ファイル「%1」に書き込めません。").arg(file), reason));
    return plainFailure(PrintStatus::FileIncomplete,
                        QStringLiteral("ファイル「%1」を最後まで書き込めませんでした。ディスクの空きが足りない"
                                       "可能性があります。このファイルは残していません。")
                            .arg(file));
}

} // namespace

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
    case QueueState::NoAnswerAfterSending:
        return failure(
            PrintStatus::NotSent,
            withDetail(QStringLiteral("プリンター「%1」の状態を確かめられませんでした。").arg(name), q.detail));
    }
    return std::nullopt;
}

QByteArray jobName(const QString& caption, SheetNumber sheet, bool teacherCopy) {
    QString name = QStringLiteral("かけ算 %1 %2/%3").arg(caption).arg(sheet.index).arg(sheet.count);
    if (teacherCopy)
        name += QStringLiteral(" 先生用");
    return name.toUtf8();
}

QString captionOf(const generation::Kind& kind) {
    return QString::fromUtf8(kind.caption.data(), static_cast<qsizetype>(kind.caption.size()));
}

QPrinter printerWithoutService() {
    // Qt's look-up goes through libcups' default connection, which leads
    // nowhere for the time of the construction.
    const NoDefaultService noService;
    return QPrinter(QPrinter::HighResolution);
}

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

PrinterChoice choiceOf(const QPrinter& printer) {
    PrinterChoice choice;
    if (printer.outputFormat() == QPrinter::PdfFormat)
        choice.outputFile = printer.outputFileName();
    else
        choice.printerName = printer.printerName();
    choice.layout = printer.pageLayout();
    choice.copies = printer.copyCount();
    choice.collate = printer.collateCopies();
    choice.duplex = printer.duplex();
    choice.colour = printer.colorMode();
    choice.jobOptions = dialogOptions(printer);
    return choice;
}

void restoreChoice(QPrinter& printer, const PrinterChoice& choice) {
    if (!choice.outputFile.isEmpty()) {
        printer.setOutputFileName(choice.outputFile);
    } else if (!choice.printerName.isEmpty()) {
        printer.setOutputFileName(QString());
        printer.setPrinterName(choice.printerName);
    } else {
        // Nothing was chosen: no queue and no file, as at start. The file
        // name goes first: clearing it switches Qt's printer back to printing
        // on a queue, which Qt looks up itself (the service's default, else
        // its first queue; without a time limit), so the service is out of
        // reach meanwhile. Clearing the name then leaves neither.
        const NoDefaultService noService;
        printer.setOutputFileName(QString());
        printer.setPrinterName(QString());
    }
    printer.setPageLayout(choice.layout);
    printer.setCopyCount(choice.copies);
    printer.setCollateCopies(choice.collate);
    printer.setDuplex(choice.duplex);
    printer.setColorMode(choice.colour);
    if (printer.outputFormat() == QPrinter::NativeFormat)
        setDialogOptions(printer, choice.jobOptions);
}

bool hasNoPrinter(const QPrinter& printer) {
    return printer.printerName().isEmpty() && printer.outputFileName().isEmpty();
}

std::optional<PrintResult> adoptDefaultPrinter(QPrinter& printer, PrintServer& server) {
    if (!hasNoPrinter(printer))
        return std::nullopt;
    const QueueStatus found = server.defaultDestination();
    switch (found.state) {
    case QueueState::NoAnswer:
        return noAnswer();
    case QueueState::ServiceDown:
        return serviceDown();
    case QueueState::Ready:
        // Qt asks the service about the queue itself; it has just answered.
        if (selectPrinter(printer, found.detail))
            return std::nullopt;
        [[fallthrough]];
    default:
        // No default destination: nothing goes to a queue nobody chose.
        return noPrinter();
    }
}

PrintResult printPage(QPrinter& printer, PrintServer& server, const std::function<void(Canvas&)>& draw,
                      SheetNumber sheet, const QByteArray& title) {
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    if (toFile && printer.outputFileName().isEmpty()) {
        // Qt falls back to PDF output without a file when it finds no printer.
        return noPrinter();
    }
    if (toFile && isFolderName(printer.outputFileName()))
        return failure(
            PrintStatus::CannotStart,
            QStringLiteral("「%1」はフォルダーです。ファイルの名前を指定してください。").arg(printer.outputFileName()));
    if (!toFile) {
        if (printer.printerName().isEmpty())
            return noPrinter();
        // The service is asked first: a queue Qt no longer sees may be one of
        // a service that is down, which says so.
        if (auto refused = checkQueue(server, printer.printerName()))
            return *refused;
        if (!printer.isValid())
            return noPrinter();
    }

    // A fresh document for every job: Qt's PDF engine keeps the error of one
    // failed write and writes nothing more ever after, which would spoil the
    // window's printer for good after one full disk. Qt's own PDF and CUPS
    // engines cannot abort a job, and the CUPS engine sends whatever it has
    // when the painter ends; ours is a page that can be thrown away.
    const PageSetup setup{printer.pageLayout(), printer.resolution()};
    if (toFile)
        return writePageFile(sheetFileName(printer.outputFileName(), sheet), setup, draw);

    // A page for a queue goes to a spool file of ours (removed when done,
    // sent or not), sent only when every byte of it was written.
    QTemporaryFile spool(QDir(QDir::tempPath()).filePath(QStringLiteral("rikomin-XXXXXX.pdf")));
    if (!spool.open())
        return plainFailure(PrintStatus::CannotStart, QStringLiteral("一時フォルダー「%1」に印刷データを書けません。")
                                                          .arg(QDir::toNativeSeparators(QDir::tempPath())));
    {
        SheetDocument document(spool, setup);
        if (!document.addPage(draw))
            return failure(PrintStatus::CannotStart,
                           QStringLiteral("プリンター「%1」で印刷を始められませんでした。").arg(printer.printerName()));
        document.finish();
    }
    if (!spool.flush() || spool.error() != QFileDevice::NoError)
        return plainFailure(PrintStatus::FileIncomplete,
                            QStringLiteral("一時フォルダー「%1」に印刷データを最後まで書き込めませんでした。ディスクの"
                                           "空きが足りない可能性があります。このシートは送っていません。")
                                .arg(QDir::toNativeSeparators(QDir::tempPath())));
    const SubmitResult sent = server.submitFile(printer.printerName(), spool.fileName(), title, jobOptions(printer));
    if (sent.state != QueueState::Ready)
        return notSent(printer.printerName(), sent);
    return PrintResult::sent();
}

PrintResult printSheet(QPrinter& printer, const generation::Table& table, int itemIndex, const SheetOptions& options,
                       const SheetPictures& pictures, SheetNumber sheet, PrintServer* server, const QByteArray& title) {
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
            printer, *server, [&](Canvas& canvas) { paintSheet(canvas, layout, table, options, pictures); }, sheet,
            title);
    } catch (const std::exception& e) {
        return plainFailure(PrintStatus::Aborted,
                            withDetail(QStringLiteral("シートを描いている途中で問題が起きたため、このシートは送らずに"
                                                      "取りやめました。"),
                                       QString::fromLocal8Bit(e.what())));
    }
}

} // namespace printing
