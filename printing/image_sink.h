#pragma once

#include "sheet_document.h"
#include "sheet_sink.h"

#include <QImage>

namespace printing {

// One page of a run as a picture of the whole paper, `width` pixels wide,
// drawn exactly as that page of a PDF on the same paper: the other pages are
// counted but not drawn.
class PageImageSink final : public SheetSink {
public:
    // `page` is 1-based, counted as the PDF counts its pages (a teacher's
    // copy is a page of its own).
    PageImageSink(const PageSetup& setup, int itemIndex, SheetPictures pictures, int page, int width);

    Outcome open(const RunSize& size) override;
    bool addPage(const SheetPage& page) override;
    Outcome finish() override;
    Outcome abandon() override { return Outcome::done(); }
    // The picture, null until its page came.
    const QImage& image() const { return image_; }

private:
    const PageSetup setup_;
    const int itemIndex_;
    const SheetPictures pictures_;
    const int page_;
    const int width_;
    int pages_ = 0;
    QImage image_;
};

} // namespace printing
