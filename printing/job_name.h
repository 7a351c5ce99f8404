#pragma once

// The name a print job carries in the queue.

#include "sheet_number.h"

#include <QByteArray>
#include <QString>

namespace generation {
struct Kind;
} // namespace generation

namespace printing {

// The name a print job carries in the queue, so that on a shared printer's
// list each teacher finds their own: 「かけ算 67×3 12/30」 (the kind's
// caption, then the sheet of the run and the run's sheet count), and
// 「かけ算 67×3 12/30 先生用」 for a teacher's copy. UTF-8, as IPP names are.
QByteArray jobName(const QString& caption, SheetNumber sheet, bool teacherCopy = false);

// A kind's caption ("67×3") as text.
QString captionOf(const generation::Kind& kind);

} // namespace printing
