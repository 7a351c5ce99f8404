#pragma once

#include <QDate>
#include <QString>

namespace printing {

// The file name a PDF of a kind's sheets is offered under:
// "かけ算_<caption>_<yyyy-MM-dd>.pdf". Characters a file name must not or
// should better not hold are replaced: '*' by the full-width '＊' (the
// captions "3*×*", "***×*"), blanks by '_', so the name stays one word.
QString suggestedPdfName(const QString& caption, const QDate& day);

} // namespace printing
