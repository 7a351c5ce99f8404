#include "icons.h"

#include <QPainter>
#include <QPainterPath>

namespace shell {

namespace {
// A small palette of plain colours keeps the pictures in the spirit of a
// 16-colour icon.
const QColor kNavy(0, 0, 128);
const QColor kRed(192, 0, 0);
const QColor kGrey(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kYellow(255, 255, 0);
} // namespace

QPixmap applicationIconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, size > 16);
    p.scale(size / 32.0, size / 32.0);
    // A worksheet with a written multiplication on it.
    p.setPen(QPen(kNavy, 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 23, 29));
    p.setPen(QPen(kNavy, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 15), QPointF(14, 20)); // the multiplication sign
    p.drawLine(QPointF(14, 15), QPointF(9, 20));
    p.setPen(QPen(kGrey, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(17, 7), QPointF(23, 7)); // the numbers as pencil strokes
    p.drawLine(QPointF(18, 17.5), QPointF(23, 17.5));
    p.setPen(QPen(kRed, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 24), QPointF(24, 24)); // the rule line
    return pixmap;
}

QIcon applicationIcon() {
    QIcon icon;
    icon.addPixmap(applicationIconPixmap(32));
    icon.addPixmap(applicationIconPixmap(16));
    return icon;
}

QPixmap printerPicture() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // Paper, printer body and tray.
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5);
    p.setBrush(kSilver);
    p.drawRect(1, 6, 13, 5);
    p.setBrush(kGrey);
    p.drawRect(3, 11, 9, 2);
    p.setPen(kYellow);
    p.drawPoint(12, 8);
    // A spanner across the lower right corner.
    p.setPen(QPen(kNavy, 2));
    p.drawLine(9, 15, 14, 10);
    p.setPen(QPen(kNavy, 1));
    p.drawLine(14, 10, 15, 9);
    p.drawLine(13, 9, 15, 11);
    return pixmap;
}

} // namespace shell
