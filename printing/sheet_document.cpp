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
    const PageLayout layout = computePageLayout(setup_.printablePixels().width(), setup_.printablePixels().height(),
                                                itemIndex, options.answers);
    return addPage([&](Canvas& canvas) { paintSheet(canvas, layout, table, options, pictures); });
}

bool SheetDocument::addPage(const std::function<void(Canvas&)>& draw) {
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
    QPainterCanvas canvas(painter_);
    draw(canvas);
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

} // namespace printing
