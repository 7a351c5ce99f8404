#pragma once

#include "canvas.h"
#include "sheet_painter.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSize>
#include <QString>

#include <functional>

class QIODevice;
class QPrinter;

namespace generation {
class Table;
}

namespace printing {

// The page a sheet is drawn on: paper, orientation and margins, and the
// resolution whose device pixels the layout is computed in. The printable
// area (paper less margins) is what a printer reports as its page.
struct PageSetup {
    QPageLayout layout;
    int resolution = 1200;

    // Width and height of the printable area in device pixels.
    QSize printablePixels() const { return layout.paintRectPixels(resolution).size(); }
};

// A4 portrait with 12 pt margins at 1200 dpi: 9517 x 13633 device pixels.
PageSetup defaultPageSetup();
// The page the printer would print a sheet on; the default page when no
// printer is chosen (no printer name).
PageSetup pageSetupOf(const QPrinter& printer);

// A PDF document of sheets, one page each, streamed to a device that is open
// for writing: each sheet is drawn as it comes and not kept. Pictures drawn
// on several pages are stored once in the document.
class SheetDocument {
public:
    SheetDocument(QIODevice& device, const PageSetup& setup, const QString& title = {});
    ~SheetDocument();
    SheetDocument(const SheetDocument&) = delete;
    SheetDocument& operator=(const SheetDocument&) = delete;

    // Draws on a new page with `draw`; false when the document could not be
    // started (nothing more can be added then). If `draw` throws, the page is
    // left unfinished and the exception goes on; the document is then of no
    // use but can be destroyed.
    bool addPage(const std::function<void(Canvas&)>& draw);
    // Draws the sheet on a new page, as addPage.
    bool addSheet(const generation::Table& table, int itemIndex, const SheetOptions& options,
                  const SheetPictures& pictures);
    // Ends the document and writes its trailer; false when it could not be
    // ended. Whether the device took every byte is the device's to say.
    bool finish();

private:
    PageSetup setup_;
    QPdfWriter writer_;
    QPainter painter_;
    int pages_ = 0;
    bool failed_ = false;
};

} // namespace printing
