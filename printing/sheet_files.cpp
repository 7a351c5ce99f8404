/*
 * Builds each sheet's output name by string work on the chosen name; only the folder test looks at
 * the disk.
 */
#include "sheet_files.h"

#include <QFileInfo>

namespace printing {

QString sheetFileName(const QString& chosen, SheetNumber sheet) {
    if (sheet.count <= 1 || chosen.isEmpty())
        return chosen;
    const QFileInfo info(chosen);
    const QString base = info.fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    const qsizetype cut = dot > 0 ? dot : base.size();
    const QString numbered = base.left(cut) + QLatin1Char('-') + QString::number(sheet.index) + base.mid(cut);
    // The folder part is cut from the chosen text itself, so it stays as typed: for sheet 2,
    // "out/ans.pdf" keeps "out/" and gives "out/ans-2.pdf".
    return chosen.left(chosen.size() - base.size()) + numbered;
}

QStringList sheetFileNames(const QString& chosen, int count) {
    QStringList names;
    for (int k = 1; k <= count; ++k)
        names << sheetFileName(chosen, {k, count});
    return names;
}

bool isFolderName(const QString& chosen) {
    return chosen.endsWith(QLatin1Char('/')) || QFileInfo(chosen).isDir();
}

} // namespace printing
