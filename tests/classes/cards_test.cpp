// The pupils' cards: ten to an A4 page, each card's QR code its pupil's own link.
#include "classes/cards.h"

#include "pdf_tools.h"

#include <gtest/gtest.h>

namespace {

using namespace classestest;

// Links as the board makes them: the service's address and a pupil token.
std::vector<QString> links(int pupils) {
    std::vector<QString> out;
    for (int n = 1; n <= pupils; ++n)
        out.push_back(
            QStringLiteral("https://school.example:8443/p/Zk3q-_%1Tb9xYw2LmN0aQ").arg(n, 3, 10, QLatin1Char('0')));
    return out;
}

TEST(Cards, TenToAPage) {
    QTemporaryDir dir;
    for (const auto& [pupils, expected] : {std::pair{1, 1}, {10, 1}, {11, 2}, {45, 5}}) {
        const QByteArray pdf = classes::cardsPdf(QStringLiteral("3年2組"), links(pupils));
        ASSERT_TRUE(pdf.startsWith("%PDF-")) << pupils;
        const QString file = saved(dir, pdf, QStringLiteral("cards-%1.pdf").arg(pupils));
        EXPECT_EQ(pageCount(file), expected) << pupils << " pupils";
        EXPECT_TRUE(pageSize(file).contains(QStringLiteral("A4"))) << pageSize(file).toStdString();
    }
}

TEST(Cards, EachCardsCodeIsItsPupilsLinkInOrder) {
    QTemporaryDir dir;
    const std::vector<QString> all = links(45);
    const QString file = saved(dir, classes::cardsPdf(QStringLiteral("3年2組"), all));
    const std::vector<QImage> rendered = pages(file, 100, dir);
    ASSERT_EQ(rendered.size(), 5u);
    // Each card cut out of its page as the cut lines mark it (10 mm margins),
    // so that zbarimg reads one code a picture, in card order.
    std::vector<QImage> cards;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const QImage& page = rendered[i / classes::kCardsPerPage];
        const int onPage = static_cast<int>(i % classes::kCardsPerPage);
        const double px = page.width() / 210.0;
        const double width = 190.0 / classes::kCardColumns * px;
        const double height = 277.0 / classes::kCardRows * px;
        cards.push_back(page.copy(static_cast<int>(10 * px + (onPage % classes::kCardColumns) * width),
                                  static_cast<int>(10 * px + (onPage / classes::kCardColumns) * height),
                                  static_cast<int>(width), static_cast<int>(height)));
    }
    QStringList expected;
    for (const QString& link : all)
        expected << link;
    EXPECT_EQ(qrCodes(cards, dir), expected);
}

TEST(Cards, ShowTheNumberTheClassAndThePupilsLine) {
    QTemporaryDir dir;
    const QString text = textOf(saved(dir, classes::cardsPdf(QStringLiteral("3年2組"), links(12))));
    EXPECT_TRUE(text.contains(QStringLiteral("3年2組"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("タブレットで よみとってね"))) << text.toStdString();
    for (const int n : {1, 10, 12})
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b%1\\s*ばん").arg(n))))
            << n << text.toStdString();
    // Page 2 has cards 11 and 12 only.
    EXPECT_EQ(text.count(QStringLiteral("よみとってね")), 12);
}

TEST(Cards, NothingForNoPupilsOrALinkTooLongForACode) {
    EXPECT_TRUE(classes::cardsPdf(QStringLiteral("3年2組"), {}).isEmpty());
    EXPECT_TRUE(classes::cardsPdf(QStringLiteral("3年2組"), {QString(5000, QLatin1Char('a'))}).isEmpty());
}

} // namespace
