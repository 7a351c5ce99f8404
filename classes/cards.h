#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace classes {

// Cards per A4 page: two across, five down.
inline constexpr int kCardColumns = 2;
inline constexpr int kCardRows = 5;
inline constexpr int kCardsPerPage = kCardColumns * kCardRows;

// The pupils' cards to print and cut apart: A4 portrait, ten a page in
// pupil order, dashed cut lines between them. Each card has the 出席番号
// (large), the class name, the QR code of links[i] (pupil i + 1's own link)
// and 「タブレットで よみとってね」. Needs a QGuiApplication (the print font);
// empty if there are no links or a link is too long for a QR code.
QByteArray cardsPdf(const QString& className, const std::vector<QString>& links);

} // namespace classes
