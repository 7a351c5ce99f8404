#include "document_name.h"

#include <QRegularExpression>

namespace printing {

QString suggestedPdfName(const QString& caption, const QDate& day) {
    QString word = caption.trimmed();
    word.replace(QLatin1Char('*'), QChar(0xFF0A));
    word.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral("_"));
    // Nothing else of the captions is unsafe, but a separator never belongs in a name.
    word.replace(QLatin1Char('/'), QLatin1Char('_'));
    word.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QStringLiteral("かけ算_%1_%2.pdf").arg(word, day.toString(Qt::ISODate));
}

} // namespace printing
