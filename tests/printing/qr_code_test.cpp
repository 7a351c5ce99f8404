// The QR code of a sheet: the link it carries for every page of a run, and
// where it lands on real pages (built-in pictures, every grid, every paper),
// clear of everything else the page draws.
#include "printing/built_in_pictures.h"
#include "printing/image_sink.h"
#include "printing/page_layout.h"
#include "printing/qr_sink.h"
#include "printing/sheet_document.h"

#include "generation/driver.h"
#include "generation/kinds.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>

#include <gtest/gtest.h>

#include <optional>

namespace printing {
namespace {

std::vector<generation::Sheet> sheetsOf(generation::KindId kind, int count, int itemIndex) {
    generation::Random random = generation::Random::withFixedSeed(20261215);
    generation::GenerationState state;
    return generation::keepSheets(generation::kind(kind), count, itemIndex, random, state);
}

TEST(QrLink, ServiceAddresses) {
    const struct {
        const char* given;
        std::optional<QString> base;
    } cases[] = {
        {"http://192.168.1.10:8080", QStringLiteral("http://192.168.1.10:8080")},
        {"https://school.example/rikomin/", QStringLiteral("https://school.example/rikomin")},
        {"  http://host// ", QStringLiteral("http://host")},
        {"http://[::1]:8080", QStringLiteral("http://[::1]:8080")},
        {"", std::nullopt},
        {"school.example", std::nullopt},           // no scheme
        {"ftp://school.example", std::nullopt},     // not the web
        {"javascript:alert(1)", std::nullopt},      //
        {"http://", std::nullopt},                  // no host
        {"http://host/?a=1", std::nullopt},         // a query would break the link's own
        {"http://host/#top", std::nullopt},         //
        {"http://user:secret@host", std::nullopt},  // a password printed on paper
        {"http://host/a b", std::nullopt},          // a blank
        {"http://host/\"><script>", std::nullopt},  //
        {"http://host/\xe3\x81\x8b", std::nullopt}, // to be escaped first
    };
    for (const auto& c : cases)
        EXPECT_EQ(linkBase(QString::fromUtf8(c.given)), c.base) << c.given;
    const QString longest = QStringLiteral("http://h/") + QString(kMaxLinkBaseLength - 9, QLatin1Char('a'));
    EXPECT_EQ(linkBase(longest), longest);
    EXPECT_EQ(linkBase(longest + QLatin1Char('a')), std::nullopt);
}

TEST(QrLink, CheckPageOfOneSheet) {
    EXPECT_EQ(checkPageLink(QStringLiteral("https://s.example/r"), "342x3", 40, 12, 18446744073709551615ULL, 7),
              QStringLiteral("https://s.example/r/practice?kind=342x3&problems=40&sheets=12"
                             "&seed=18446744073709551615&sheet=7&check=1"));
}

// What reached the destination: each page's sheet, copy flag and code.
class RecordingSink final : public SheetSink {
public:
    struct Page {
        int sheet;
        bool teacherCopy;
        QByteArray code;
    };
    bool opened = false;
    std::vector<Page> pages;

    Outcome open(const RunSize&) override {
        opened = true;
        return Outcome::done();
    }
    bool addPage(const SheetPage& page) override {
        pages.push_back({page.sheet, page.teacherCopy, page.options.qrCode ? page.options.qrCode->text() : ""});
        return true;
    }
    Outcome finish() override { return Outcome::done(); }
    Outcome abandon() override { return Outcome::failed(QStringLiteral("abandoned")); }
};

TEST(QrCodeSink, EveryPageCarriesItsSheetsLinkTeachersCopiesToo) {
    const auto sheets = sheetsOf(generation::KindId::K67x3, 3, 0);
    for (const CopyOrder order : {CopyOrder::Interleaved, CopyOrder::After}) {
        RecordingSink destination;
        QrCodeSink codes(
            destination, [](int sheet) { return QStringLiteral("http://h/practice?sheet=%1").arg(sheet); }, 3);
        TeacherCopySink copies(codes, order);
        ASSERT_TRUE(sendSheets(sheets, SheetOptions{}, copies).outcome.ok);
        ASSERT_EQ(destination.pages.size(), 6u);
        for (const RecordingSink::Page& page : destination.pages)
            EXPECT_EQ(page.code, "http://h/practice?sheet=" + QByteArray::number(page.sheet))
                << page.sheet << (page.teacherCopy ? " copy" : "");
        EXPECT_EQ(destination.pages[order == CopyOrder::After ? 3 : 1].sheet, 1);
        EXPECT_TRUE(destination.pages[order == CopyOrder::After ? 3 : 1].teacherCopy);
    }
}

TEST(QrCodeSink, ALinkTooLongForAnyCodeOpensNothing) {
    RecordingSink destination;
    QrCodeSink codes(
        destination, [](int) { return QString(4000, QLatin1Char('a')); }, 1);
    const Outcome opened = codes.open({1, 1});
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(opened.cause, QStringLiteral("QRコードに入れるアドレスが長すぎます。"));
    EXPECT_FALSE(destination.opened);
}

PageSetup setupOf(QPageSize::PageSizeId paper) {
    return {QPageLayout(QPageSize(paper), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12), QPageLayout::Point),
            defaultPageSetup().resolution};
}

QImage pageImage(const std::vector<generation::Sheet>& sheets, QPageSize::PageSizeId paper, int itemIndex, bool answers,
                 const QString& link) {
    PageImageSink image(setupOf(paper), itemIndex, builtInPictures(), 1, 1000);
    std::optional<QrCodeSink> codes;
    if (!link.isEmpty())
        codes.emplace(
            image, [&link](int) { return link; }, 1);
    SheetSink& sink = codes ? static_cast<SheetSink&>(*codes) : image;
    EXPECT_TRUE(sendSheets({sheets.front()}, SheetOptions(true, answers), sink).outcome.ok);
    return image.image();
}

bool inked(QRgb pixel) {
    return qGray(pixel) < 250;
}

// The code is drawn in the page's bottom-right corner, as a square, and the
// page without it has no ink at all where it and its quiet zone go; its
// caption is drawn beside it, legible, within its own rectangle, where the page
// without the code has no ink either.
TEST(QrOnThePage, ClearOfProblemsNameAndAnswersOnEveryGridAndPaper) {
    const QString link = QStringLiteral("https://school.example/rikomin/practice?kind=342x3&problems=40&sheets=40"
                                        "&seed=18446744073709551615&sheet=40&check=1");
    const auto code = QrCode::encode(link.toUtf8());
    ASSERT_TRUE(code);
    for (const auto kind : {generation::KindId::K342x3, generation::KindId::K67x3}) {
        for (int itemIndex = 0; itemIndex < 6; ++itemIndex) {
            const auto sheets = sheetsOf(kind, 1, itemIndex);
            for (const auto paper : {QPageSize::A4, QPageSize::JisB5, QPageSize::A3, QPageSize::Letter}) {
                for (const bool answers : {false, true}) {
                    const auto where = ::testing::Message()
                                       << generation::kind(kind).id << " choice " << itemIndex << " paper "
                                       << QPageSize::key(paper).toStdString() << (answers ? " answers" : "");
                    const QImage plain = pageImage(sheets, paper, itemIndex, answers, {});
                    const QImage coded = pageImage(sheets, paper, itemIndex, answers, link);
                    ASSERT_EQ(plain.size(), coded.size());
                    // The caption's rectangle, from device pixels to the preview's.
                    const PageSetup setup = setupOf(paper);
                    const QRect printable = setup.layout.paintRectPixels(setup.resolution);
                    const PageLayout layout =
                        computePageLayout(printable.width(), printable.height(), itemIndex, answers);
                    const QrPlacement at = qrPlacement(layout, answers, code->sizeWithQuietZone());
                    ASSERT_TRUE(at.hasCaption()) << where;
                    const Box& c = at.caption;
                    EXPECT_TRUE(c.x >= 0 && c.y >= 0 && c.x + c.width <= layout.pageWidth &&
                                c.y + c.height <= layout.pageHeight)
                        << where;
                    EXPECT_GE(c.height * 72.0 / setup.resolution, 7.0) << where; // points on the paper
                    const double scale = plain.width() / double(setup.layout.fullRectPixels(setup.resolution).width());
                    const QRect caption = QRectF((printable.x() + c.x) * scale, (printable.y() + c.y) * scale,
                                                 c.width * scale, c.height * scale)
                                              .toAlignedRect()
                                              .adjusted(-1, -1, 1, 1);
                    // Where the two differ: the code's dark modules, and the
                    // caption inside its rectangle.
                    QRect drawn;
                    QRect captionDrawn;
                    for (int y = 0; y < plain.height(); ++y) {
                        for (int x = 0; x < plain.width(); ++x) {
                            if (plain.pixel(x, y) != coded.pixel(x, y))
                                (caption.contains(x, y) ? captionDrawn : drawn) |= QRect(x, y, 1, 1);
                        }
                    }
                    ASSERT_FALSE(drawn.isEmpty()) << where;
                    EXPECT_GE(captionDrawn.height(), 5) << where;
                    // A square (the finder patterns mark three corners).
                    EXPECT_LE(std::abs(drawn.width() - drawn.height()), 2) << where;
                    const double module = drawn.width() / static_cast<double>(code->size());
                    EXPECT_GE(module, 2.0) << where; // readable at this preview's 1000 pixels
                    // In the corner: within 12 pt and the quiet zone of the paper's edges.
                    const double margin = 12.0 / 72.0 * 1000 / QPageSize(paper).size(QPageSize::Inch).width();
                    EXPECT_LE(plain.width() - 1 - drawn.right(), margin + 4 * module + 2) << where;
                    EXPECT_LE(plain.height() - 1 - drawn.bottom(), margin + 4 * module + 2) << where;
                    const int quiet = static_cast<int>(4 * module);
                    const QRect clear = drawn.adjusted(-quiet, -quiet, quiet, quiet) & plain.rect();
                    EXPECT_FALSE(captionDrawn.intersects(clear)) << where;
                    // Beside the code, read with it: it ends within a character
                    // of the quiet zone, whatever the print font's widths.
                    EXPECT_LE(c.x + c.width, at.left) << where;
                    EXPECT_LE(drawn.left() - captionDrawn.right(), quiet + c.height * scale) << where;
                    for (const QRect& empty : {clear, caption & plain.rect()}) {
                        int ink = 0;
                        for (int y = empty.top(); y <= empty.bottom(); ++y) {
                            for (int x = empty.left(); x <= empty.right(); ++x)
                                ink += inked(plain.pixel(x, y)) ? 1 : 0;
                        }
                        EXPECT_EQ(ink, 0) << where;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace printing
