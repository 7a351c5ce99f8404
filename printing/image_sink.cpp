/*
 * Counts the pages of a run and paints the one asked for into an image, through the same layout
 * and paintSheet() steps in printer pixels, with the painter scaling them down or up. finish()
 * reports failure if no picture came about.
 */
#include "image_sink.h"

#include "qpainter_canvas.h"

#include <QPainter>

#include <cmath>

namespace printing {

PageImageSink::PageImageSink(const PageSetup& setup, int itemIndex, SheetPictures pictures, int page, int width)
    : setup_(setup), itemIndex_(itemIndex), pictures_(std::move(pictures)), page_(page), width_(width) {}

Outcome PageImageSink::open(const RunSize&) {
    return Outcome::done();
}

bool PageImageSink::addPage(const SheetPage& page) {
    // Counted before comparing, so the first page is 1. Other pages return true to let the run go
    // on.
    if (++pages_ != page_)
        return true;
    // The whole paper in the printer's device pixels, then scaled to the
    // picture: the layout is computed on the same printable area as a PDF's.
    const QRect paper = setup_.layout.fullRectPixels(setup_.resolution);
    const QRect printable = setup_.layout.paintRectPixels(setup_.resolution);
    // Paper 4960 by 7016 pixels at a width of 1240 gives 0.25 and a height of 1754.
    const double scale = static_cast<double>(width_) / paper.width();
    const int height = std::max(1, static_cast<int>(std::lround(paper.height() * scale)));
    image_ = QImage(width_, height, QImage::Format_RGB32);
    image_.fill(Qt::white);
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaling comes first so that the margin offset, in printer pixels, shrinks too: 100 becomes
    // 25 at 0.25.
    painter.scale(scale, scale);
    painter.translate(printable.topLeft());
    const PageLayout layout =
        computePageLayout(printable.width(), printable.height(), itemIndex_, page.options.answers);
    QPainterCanvas canvas(painter);
    paintSheet(canvas, layout, page.table, page.options, pictures_);
    return true;
}

Outcome PageImageSink::finish() {
    // Still null when, say, page 5 of a run of 4 was asked for.
    if (image_.isNull())
        return Outcome::failed(QStringLiteral("%1ページ目はありません。").arg(page_));
    return Outcome::done();
}

} // namespace printing
