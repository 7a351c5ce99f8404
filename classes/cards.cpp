#include "cards.h"

#include "printing/fonts.h"
#include "printing/qr_code.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <optional>

namespace classes {

namespace {

constexpr int kDpi = 300;

double mm(double millimetres) {
    return millimetres * kDpi / 25.4;
}

QFont fontOf(double heightMm) {
    QFont font = printing::printFont();
    font.setPixelSize(static_cast<int>(mm(heightMm)));
    return font;
}

// The dark modules, each run of neighbours in a row as one rectangle, the
// quiet zone left white around them; `side`: the whole code with its quiet
// zone, in device pixels.
void drawQr(QPainter& painter, const printing::QrCode& code, QPointF topLeft, double side) {
    const double module = side / code.sizeWithQuietZone();
    const double left = topLeft.x() + printing::QrCode::kQuietZone * module;
    const double top = topLeft.y() + printing::QrCode::kQuietZone * module;
    code.forEachDarkRun([&](int x, int y, int length) {
        painter.fillRect(QRectF(left + x * module, top + y * module, length * module, module), Qt::black);
    });
}

// One card in `box` (device pixels): the class and the number at the left,
// the code at the right, the pupils' line under both.
void drawCard(QPainter& painter, const QRectF& box, const QString& className, int number,
              const printing::QrCode& code) {
    const double pad = mm(4);
    const double line = mm(7);
    const double side = box.height() - 2 * pad - line;
    const QRectF qr(box.right() - pad - side, box.top() + pad, side, side);
    drawQr(painter, code, qr.topLeft(), side);

    const QRectF text(box.left() + pad + mm(2), box.top() + pad, qr.left() - box.left() - pad - mm(2), side);
    painter.setPen(Qt::black);
    painter.setFont(fontOf(5.5));
    const QString name = QFontMetricsF(painter.font()).elidedText(className, Qt::ElideRight, text.width());
    painter.drawText(QRectF(text.left(), text.top() + mm(2), text.width(), mm(8)), Qt::AlignLeft | Qt::AlignVCenter,
                     name);

    // The number as large as the card allows, 「ばん」 after it.
    painter.setFont(fontOf(20));
    const QString digits = QString::number(number);
    const double digitsWidth = QFontMetricsF(painter.font()).horizontalAdvance(digits);
    const QRectF numberBox(text.left(), text.top() + mm(11), text.width(), mm(24));
    painter.drawText(numberBox, Qt::AlignLeft | Qt::AlignVCenter, digits);
    painter.setFont(fontOf(5.5));
    painter.drawText(QRectF(text.left() + digitsWidth + mm(2), numberBox.top(), mm(15), numberBox.height() - mm(3)),
                     Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("ばん"));

    painter.setFont(fontOf(4.5));
    painter.drawText(QRectF(box.left() + pad, box.bottom() - pad - line, box.width() - 2 * pad, line),
                     Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("タブレットで よみとってね"));
}

} // namespace

QByteArray cardsPdf(const QString& className, const std::vector<QString>& links) {
    if (links.empty())
        return {};
    std::vector<printing::QrCode> codes;
    codes.reserve(links.size());
    for (const QString& link : links) {
        std::optional<printing::QrCode> code = printing::QrCode::encode(link.toUtf8());
        if (!code)
            return {};
        codes.push_back(std::move(*code));
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kDpi);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setTitle(QStringLiteral("%1 出席番号カード").arg(className));
        writer.setCreator(QStringLiteral("Rikomin"));
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        // A4 less 10 mm all round, which every printer prints.
        const QRectF area(mm(10), mm(10), mm(210 - 20), mm(297 - 20));
        const double width = area.width() / kCardColumns;
        const double height = area.height() / kCardRows;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const int onPage = static_cast<int>(i % kCardsPerPage);
            if (i > 0 && onPage == 0)
                writer.newPage();
            const QRectF box(area.left() + (onPage % kCardColumns) * width,
                             area.top() + (onPage / kCardColumns) * height, width, height);
            drawCard(painter, box, className, static_cast<int>(i) + 1, codes[i]);
            // The cut lines: dashed, grey, round every card (shared edges drawn twice).
            painter.setPen(QPen(Qt::gray, mm(0.3), Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(box);
        }
        painter.end();
    }
    return bytes;
}

} // namespace classes
