#pragma once

// The names of the files the sheets of a click are printed to.

#include "sheet_number.h"

#include <QString>
#include <QStringList>

namespace printing {

// The file name of sheet `index` of `count` when the user chose to print to a
// file: the chosen name for a single sheet, otherwise "-index" before the
// extension ("ans.pdf" -> "ans-2.pdf"), so sheets do not overwrite each other.
QString sheetFileName(const QString& chosen, SheetNumber sheet);

// The files a click of `count` sheets writes for the chosen name, in order.
QStringList sheetFileNames(const QString& chosen, int count);

// Whether a chosen output name is a folder: it ends in a separator or an
// existing folder has that name. No sheet file can be made from it.
bool isFolderName(const QString& chosen);

} // namespace printing
