/*
 * Puts kept sheets on paper one per page, by two routes. For a paged device it computes one layout
 * and calls paintSheet on the caller's painter, sheet after sheet. For a PDF it hands the tables
 * to a SheetPdfFile, which must be opened first and takes its final place only through commit().
 */
#include "sheet_pages.h"

#include "page_layout.h"
#include "qpainter_canvas.h"

#include <QPagedPaintDevice>
#include <QPainter>

namespace printing {

void paintSheetPages(QPainter& painter, QPagedPaintDevice& device, QSize printable,
                     const std::vector<generation::Sheet>& sheets, int itemIndex, const SheetOptions& options,
                     const SheetPictures& pictures, const AlsoDrawOn& alsoDrawOn) {
    const PageLayout layout = computePageLayout(printable.width(), printable.height(), itemIndex, options.answers);
    int page = 0;
    for (const generation::Sheet& sheet : sheets) {
        // The painter is already on the device's first page, so a new page is asked for from the
        // second sheet on; if that fails, the remaining sheets are not drawn.
        if (page > 0 && !device.newPage())
            return;
        ++page;
        QPainterCanvas onPage(painter);
        Canvas* also = alsoDrawOn ? alsoDrawOn(page) : nullptr;
        if (also) {
            TeeCanvas both(onPage, *also);
            paintSheet(both, layout, sheet.table(), options, pictures);
        } else {
            paintSheet(onPage, layout, sheet.table(), options, pictures);
        }
    }
}

WriteResult writeSheetsPdf(const QString& path, const PageSetup& setup, const QString& title,
                           const std::vector<generation::Sheet>& sheets, int itemIndex, const SheetOptions& options,
                           const SheetPictures& pictures, const BeforeSheet& beforeSheet) {
    SheetPdfFile file(path, setup, title);
    if (WriteResult opened = file.open(); !opened.ok)
        return opened;
    const int count = static_cast<int>(sheets.size());
    // Goes up only when beforeSheet is set, because the increment sits behind that test; nothing
    // else reads it.
    int index = 0;
    for (const generation::Sheet& sheet : sheets) {
        // Never committed: the file is not written, an existing one stays.
        if (beforeSheet && !beforeSheet(++index, count))
            return {false, QStringLiteral("中止しました。ファイル「%1」は書き込んでいません。").arg(path), true};
        // A failure is remembered; commit() reports it and removes the temporary file.
        if (!file.addSheet(sheet.table(), itemIndex, options, pictures))
            break;
    }
    return file.commit();
}

} // namespace printing
