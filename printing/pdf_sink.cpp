#include "pdf_sink.h"

#include "page_layout.h"
#include "qpainter_canvas.h"

#include <QPagedPaintDevice>
#include <QPainter>

namespace printing {

PdfSink::PdfSink(ByteTarget target, const PageSetup& setup, int itemIndex, SheetPictures pictures, QString title)
    : target_(std::move(target)), setup_(setup), itemIndex_(itemIndex), pictures_(std::move(pictures)),
      title_(std::move(title)) {}

PdfSink::~PdfSink() {
    // The document stops writing before its target is dropped.
    document_.reset();
}

Outcome PdfSink::open(const RunSize&) {
    if (!target_.open()) {
        failed_ = true;
        return Outcome::failed(target_.failure());
    }
    document_ = std::make_unique<SheetDocument>(target_.device(), setup_, title_);
    return Outcome::done();
}

bool PdfSink::addPage(const SheetPage& page) {
    if (failed_ || !document_)
        return false;
    // The PDF writer ignores a failed write (a full disk, a closed pipe); the
    // target remembers it. Drawing stops as soon as it has happened.
    if (!document_->addSheet(page.table, itemIndex_, page.options, pictures_) || target_.failed())
        failed_ = true;
    return !failed_;
}

Outcome PdfSink::finish() {
    if (!document_)
        return Outcome::failed(target_.failure());
    const bool ended = document_->finish();
    document_.reset();
    return target_.end(!failed_ && ended);
}

Outcome PdfSink::abandon() {
    // Never committed: a regular file is not written, an existing one stays.
    document_.reset();
    return Outcome::failed(target_.abandon(QStringLiteral(" PDF ")));
}

PagedDeviceSink::PagedDeviceSink(QPainter& painter, QPagedPaintDevice& device, QSize printable, int itemIndex,
                                 SheetPictures pictures, AlsoDrawOn alsoDrawOn)
    : painter_(painter), device_(device), printable_(printable), itemIndex_(itemIndex), pictures_(std::move(pictures)),
      alsoDrawOn_(std::move(alsoDrawOn)) {}

Outcome PagedDeviceSink::open(const RunSize&) {
    pages_ = 0;
    return Outcome::done();
}

bool PagedDeviceSink::addPage(const SheetPage& page) {
    if (pages_ > 0 && !device_.newPage())
        return false;
    ++pages_;
    const PageLayout layout =
        computePageLayout(printable_.width(), printable_.height(), itemIndex_, page.options.answers);
    QPainterCanvas onPage(painter_);
    Canvas* also = alsoDrawOn_ ? alsoDrawOn_(pages_) : nullptr;
    if (also) {
        TeeCanvas both(onPage, *also);
        paintSheet(both, layout, page.table, page.options, pictures_);
    } else {
        paintSheet(onPage, layout, page.table, page.options, pictures_);
    }
    return true;
}

} // namespace printing
