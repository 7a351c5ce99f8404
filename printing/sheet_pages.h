#pragma once

#include "canvas.h"
#include "sheet_document.h"
#include "sheet_painter.h"

#include "generation/sheet.h"

#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace printing {

// A canvas that passes every call on to two others, so what a page draws can
// be recorded while it is drawn.
class TeeCanvas final : public Canvas {
public:
    TeeCanvas(Canvas& first, Canvas& second) : first_(first), second_(second) {}
    void stretchDraw(const QRect& rect, const QImage& picture) override {
        first_.stretchDraw(rect, picture);
        second_.stretchDraw(rect, picture);
    }
    void textOut(int x, int y, const QString& text, int fontHeight) override {
        first_.textOut(x, y, text, fontHeight);
        second_.textOut(x, y, text, fontHeight);
    }
    void line(int x1, int y1, int x2, int y2, int penWidth) override {
        first_.line(x1, y1, x2, y2, penWidth);
        second_.line(x1, y1, x2, y2, penWidth);
    }

private:
    Canvas& first_;
    Canvas& second_;
};

// Another canvas that page `page` (1-based) is also drawn on; nullptr for none.
using AlsoDrawOn = std::function<Canvas*(int page)>;

// Draws kept sheets one per page on a painter active on a paged device (the
// printer of a print preview) whose printable area measures `printable`
// device pixels: each page exactly as the print job of its sheet.
void paintSheetPages(QPainter& painter, QPagedPaintDevice& device, QSize printable,
                     const std::vector<generation::Sheet>& sheets, int itemIndex, const SheetOptions& options,
                     const SheetPictures& pictures, const AlsoDrawOn& alsoDrawOn = {});

// Before sheet `index` (1-based) of `count` is drawn: false stops the run.
using BeforeSheet = std::function<bool(int index, int count)>;

// Writes kept sheets into one PDF file, one page each, whole or not at all.
// Stopped by `beforeSheet`, it writes nothing and the result is not ok, with
// `cancelled` set.
WriteResult writeSheetsPdf(const QString& path, const PageSetup& setup, const QString& title,
                           const std::vector<generation::Sheet>& sheets, int itemIndex, const SheetOptions& options,
                           const SheetPictures& pictures, const BeforeSheet& beforeSheet = {});

} // namespace printing
