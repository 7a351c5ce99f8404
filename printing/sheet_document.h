#pragma once

#include "output_file.h"
#include "sheet_painter.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSize>
#include <QString>

#include <memory>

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

// Draws one sheet on a painter that is active on a page whose printable area
// measures `printable` device pixels, exactly as a print job of that sheet.
void paintSheetPage(QPainter& painter, QSize printable, const generation::Table& table, int itemIndex,
                    const SheetOptions& options, const SheetPictures& pictures);

// A PDF document of sheets, one page each, streamed to a device that is open
// for writing: each sheet is drawn as it comes and not kept. Pictures drawn
// on several pages are stored once in the document.
class SheetDocument {
public:
    SheetDocument(QIODevice& device, const PageSetup& setup, const QString& title = {});
    ~SheetDocument();
    SheetDocument(const SheetDocument&) = delete;
    SheetDocument& operator=(const SheetDocument&) = delete;

    // Draws the sheet on a new page; false when the document could not be
    // started (nothing more can be added then).
    bool addSheet(const generation::Table& table, int itemIndex, const SheetOptions& options,
                  const SheetPictures& pictures);
    // Ends the document and writes its trailer; false when it could not be
    // ended. Whether the device took every byte is the device's to say.
    bool finish();
    int pageCount() const { return pages_; }

private:
    PageSetup setup_;
    QPdfWriter writer_;
    QPainter painter_;
    int pages_ = 0;
    bool failed_ = false;
};

struct WriteResult {
    bool ok = false;
    QString message;        // for the user, in Japanese, naming the file; empty when ok
    bool cancelled = false; // stopped by the user: nothing to report as a fault
};

// A PDF file of sheets, written as an OutputFile: a regular file whole or
// not at all (the pages go to a temporary file beside the target, which
// replaces the target only once the document is complete); a FIFO or a
// device in place, its write errors telling whether the document arrived.
// Destroyed without commit(), it leaves a regular target as it was and
// removes the temporary file.
class SheetPdfFile {
public:
    SheetPdfFile(const QString& path, const PageSetup& setup, const QString& title = {});
    ~SheetPdfFile();
    SheetPdfFile(const SheetPdfFile&) = delete;
    SheetPdfFile& operator=(const SheetPdfFile&) = delete;

    // Creates the temporary file (or opens a FIFO or device); fails when the
    // folder is missing or not writable.
    WriteResult open();
    // False once anything has failed; commit() then reports why.
    bool addSheet(const generation::Table& table, int itemIndex, const SheetOptions& options,
                  const SheetPictures& pictures);
    // Ends the document and replaces the target with it.
    WriteResult commit();
    int pageCount() const { return document_ ? document_->pageCount() : 0; }
    // Whether the pages go straight into the target (a FIFO or a device), so
    // what was sent cannot be taken back; known once open() was called.
    bool writesInPlace() const { return file_.writesInPlace(); }

private:
    WriteResult failure(const QString& reason) const;

    QString path_;
    PageSetup setup_;
    QString title_;
    OutputFile file_;
    std::unique_ptr<SheetDocument> document_;
    bool failed_ = false;
};

} // namespace printing
