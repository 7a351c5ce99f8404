#pragma once

#include "canvas.h"
#include "page_layout.h"
#include "qr_code.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace generation {
class Table;
}

namespace printing {

// What the user chose for the sheet (CheckBox1 and CheckBox3 of the window).
struct SheetOptions {
    // In the order a sheet is described: {name field, answers, number, copy}.
    SheetOptions(bool nameHeader = true, bool answers = false, int sheetNumber = 0, bool teacherCopy = false)
        : nameHeader(nameHeader), answers(answers), sheetNumber(sheetNumber), teacherCopy(teacherCopy) {}

    bool nameHeader = true;
    bool answers = false;
    // The sheet's number in a run with teacher's copies (「No. 12」), so a
    // copy can be matched to its pupil's sheet; 0 prints none.
    int sheetNumber = 0;
    // The teacher's copy: headed 「先生用（答え）」.
    bool teacherCopy = false;
    // A QR code in the page's corner (the link to this sheet's check page);
    // none when null.
    std::shared_ptr<const QrCode> qrCode;
};

// What the corner mark of a sheet says: 「No. 12」, 「先生用（答え） No. 12」;
// empty for a plain sheet.
QString sheetMark(const SheetOptions& options);

// The pictures a sheet is drawn with.
struct SheetPictures {
    // Selects the picture of one glyph code and returns it; called once per
    // glyph drawn, just before it is drawn. The window passes one that sets
    // glyphCode, runs print02Click and returns the picture of its Image.
    // Returning the same QImage (same cacheKey) for the same code lets a PDF
    // embed each picture once.
    std::function<const QImage&(std::int32_t code)> selectGlyph;
    QImage nameWord;   // Image41, the word なまえ
    QImage openParen;  // Image42
    QImage closeParen; // Image43
};

// Draws one sheet: the name header (when chosen), then every problem of the
// grid, row by row, left to right, each with its answer when chosen, then
// the QR code when there is one. Reads
// table entries 1 to columns x rows only, and only multiplicand and multiplier.
void paintSheet(Canvas& canvas, const PageLayout& layout, const generation::Table& table, const SheetOptions& options,
                const SheetPictures& pictures);

} // namespace printing
