/*
 * Builds the queue name of a job from caption and sheet numbers, and converts captions to QString.
 */
#include "job_name.h"

#include "generation/kinds.h"

namespace printing {

QByteArray jobName(const QString& caption, SheetNumber sheet, bool teacherCopy) {
    QString name = QStringLiteral("かけ算 %1 %2/%3").arg(caption).arg(sheet.index).arg(sheet.count);
    if (teacherCopy)
        name += QStringLiteral(" 先生用");
    return name.toUtf8();
}

// The size is passed along, so no terminating null is needed.
QString captionOf(const generation::Kind& kind) {
    return QString::fromUtf8(kind.caption.data(), static_cast<qsizetype>(kind.caption.size()));
}

} // namespace printing
