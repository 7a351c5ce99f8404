#pragma once

#include "byte_target.h"
#include "sheet_document.h"
#include "sheet_sink.h"
#include "tee_canvas.h"

#include <QSize>

#include <memory>

class QPagedPaintDevice;
class QPainter;

namespace printing {

// Pages of one PDF document, streamed to a ByteTarget as they come: a file
// is written whole or not at all, an existing one stays as it was until the
// new one is complete.
class PdfSink final : public SheetSink {
public:
    PdfSink(ByteTarget target, const PageSetup& setup, int itemIndex, SheetPictures pictures, QString title = {});
    ~PdfSink() override;

    Outcome open(const RunSize& size) override;
    bool addPage(const SheetPage& page) override;
    Outcome finish() override;
    Outcome abandon() override;

private:
    ByteTarget target_;
    const PageSetup setup_;
    const int itemIndex_;
    const SheetPictures pictures_;
    const QString title_;
    std::unique_ptr<SheetDocument> document_;
    bool failed_ = false;
};

// Pages drawn on a painter active on a paged device (the printer of a print
// preview) whose printable area measures `printable` device pixels, each
// exactly as the print job of its sheet; `alsoDrawOn` gets every page too.
class PagedDeviceSink final : public SheetSink {
public:
    PagedDeviceSink(QPainter& painter, QPagedPaintDevice& device, QSize printable, int itemIndex,
                    SheetPictures pictures, AlsoDrawOn alsoDrawOn = {});

    Outcome open(const RunSize& size) override;
    bool addPage(const SheetPage& page) override;
    Outcome finish() override { return Outcome::done(); }
    Outcome abandon() override { return Outcome::done(); }

private:
    QPainter& painter_;
    QPagedPaintDevice& device_;
    const QSize printable_;
    const int itemIndex_;
    const SheetPictures pictures_;
    const AlsoDrawOn alsoDrawOn_;
    int pages_ = 0;
};

} // namespace printing
