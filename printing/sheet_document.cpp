#include "sheet_document.h"

#include "page_layout.h"
#include "qpainter_canvas.h"

#include <QDir>
#include <QMarginsF>
#include <QPageSize>
#include <QPrinter>

namespace printing {

PageSetup defaultPageSetup() {
    return {QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12), QPageLayout::Point),
            1200};
}

PageSetup pageSetupOf(const QPrinter& printer) {
    // No queue and no file chosen: Qt found no printer and fell back to PDF
    // output on its own default page, which is not ours.
    if (printer.printerName().isEmpty() && printer.outputFileName().isEmpty())
        return defaultPageSetup();
    return {printer.pageLayout(), printer.resolution()};
}

void paintSheetPage(QPainter& painter, QSize printable, const generation::Table& table, int itemIndex,
                    const SheetOptions& options, const SheetPictures& pictures) {
    const PageLayout layout = computePageLayout(printable.width(), printable.height(), itemIndex, options.answers);
    QPainterCanvas canvas(painter);
    paintSheet(canvas, layout, table, options, pictures);
}

SheetDocument::SheetDocument(QIODevice& device, const PageSetup& setup, const QString& title)
    : setup_(setup), writer_(&device) {
    writer_.setResolution(setup.resolution);
    writer_.setPageLayout(setup.layout);
    writer_.setTitle(title);
    writer_.setCreator(QStringLiteral("Rikomin"));
}

SheetDocument::~SheetDocument() {
    if (painter_.isActive())
        painter_.end();
}

bool SheetDocument::addSheet(const generation::Table& table, int itemIndex, const SheetOptions& options,
                             const SheetPictures& pictures) {
    if (failed_)
        return false;
    if (pages_ == 0) {
        if (!painter_.begin(&writer_)) {
            failed_ = true;
            return false;
        }
    } else if (!writer_.newPage()) {
        failed_ = true;
        return false;
    }
    paintSheetPage(painter_, setup_.printablePixels(), table, itemIndex, options, pictures);
    ++pages_;
    return true;
}

bool SheetDocument::finish() {
    if (failed_)
        return false;
    // A document of no sheets still gets its one (empty) page, so it is a
    // valid PDF.
    if (!painter_.isActive() && !painter_.begin(&writer_))
        return false;
    return painter_.end();
}

SheetPdfFile::SheetPdfFile(const QString& path, const PageSetup& setup, const QString& title)
    : path_(path), setup_(setup), title_(title), file_(path) {}

SheetPdfFile::~SheetPdfFile() {
    // The document must stop writing before the file is dropped.
    document_.reset();
    file_.cancel();
}

WriteResult SheetPdfFile::failure(const QString& reason) const {
    QString message = QStringLiteral("ファイル「%1」に書き込めません。").arg(QDir::toNativeSeparators(path_));
    if (!reason.isEmpty())
        message += QStringLiteral("（") + reason + QStringLiteral("）");
    return {false, message};
}

WriteResult SheetPdfFile::open() {
    if (!file_.open()) {
        failed_ = true;
        return failure(file_.errorString());
    }
    document_ = std::make_unique<SheetDocument>(file_.device(), setup_, title_);
    return {true, {}};
}

bool SheetPdfFile::addSheet(const generation::Table& table, int itemIndex, const SheetOptions& options,
                            const SheetPictures& pictures) {
    if (failed_ || !document_)
        return false;
    // The PDF writer ignores a failed write (a full disk); the file remembers
    // it. Stop drawing as soon as it has happened.
    if (!document_->addSheet(table, itemIndex, options, pictures) || file_.failed())
        failed_ = true;
    return !failed_;
}

WriteResult SheetPdfFile::commit() {
    if (!document_)
        return failure(file_.errorString());
    const bool ended = document_->finish();
    document_.reset();
    if (failed_ || !ended || file_.failed()) {
        const QString reason = file_.errorString();
        file_.cancel(); // removes the temporary file; the target stays
        return failure(reason);
    }
    if (!file_.commit())
        return failure(file_.errorString());
    return {true, {}};
}

} // namespace printing
