#include "print_job.h"

#include "output_file.h"
#include "page_layout.h"
#include "print_failures.h"
#include "printer_setup.h"
#include "sheet_document.h"
#include "sheet_files.h"

#include "generation/problem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <exception>
#include <memory>
#include <optional>

namespace printing {

namespace {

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
