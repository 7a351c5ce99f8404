// Kept sheets as pages: a preview's pages draw what each sheet's print job
// draws, and one PDF of three sheets decodes page by page to the problems of
// its sheet, every picture stored once; a failed write leaves nothing.
#include "cups_fixture.h"
#include "fake_pictures.h"

#include "printing/page_layout.h"
#include "printing/pdf_sink.h"
#include "printing/recording_canvas.h"
#include "printing/sheet_sink.h"

#include "generation/driver.h"
#include "generation/kinds.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <limits>
#include <memory>
#include <set>
#include <sys/resource.h>

namespace printing {
namespace {

using printing::testing::FakePictures;

// The seed is fixed and both the random source and the state start afresh in each call, so equal
// arguments give equal sheets on every run. Within one call the `count` sheets share them, which
// lets each sheet differ from the one before.
std::vector<generation::Sheet> sheetsOf(generation::KindId kind, int count, int itemIndex) {
    generation::Random random = generation::Random::withFixedSeed(20261215);
    generation::GenerationState state;
    return generation::keepSheets(generation::kind(kind), count, itemIndex, random, state);
}

// Kept sheets into one PDF file, as 「PDFに保存…」 writes them.
Outcome writeSheetsPdf(const QString& path, const PageSetup& setup, const QString& title,
                       const std::vector<generation::Sheet>& sheets, int itemIndex, const SheetOptions& options,
                       const SheetPictures& pictures) {
    PdfSink pdf(ByteTarget::file(path), setup, itemIndex, pictures, title);
    return sendSheets(sheets, options, pdf).outcome;
}

// This is the expected side of the page comparison: one sheet painted straight onto a recording
// canvas, with no sink between. The layout must be computed from the same printable size, item
// index and answers flag as the sink uses, or the recorded rectangles will not match.
std::vector<RecordingCanvas::Call> printedCalls(const generation::Sheet& sheet, QSize printable, int itemIndex,
                                                const SheetOptions& options, const SheetPictures& pictures) {
    RecordingCanvas canvas;
    paintSheet(canvas, computePageLayout(printable.width(), printable.height(), itemIndex, options.answers),
               sheet.table(), options, pictures);
    return canvas.calls();
}

TEST(SheetPages, EachPageDrawsWhatThePrintJobOfItsSheetDraws) {
    const std::vector<generation::Sheet> sheets = sheetsOf(generation::KindId::Ksssx, 3, 4);
    FakePictures fake;
    const SheetPictures pictures = fake.pictures();
    const SheetOptions options{true, true};
    const PageSetup setup = defaultPageSetup();

    // The PDF in this buffer is never read. The writer is here to give the sink a real paged
    // device with the resolution and page layout of the setup, while the drawing itself lands on
    // the recording canvases.
    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    QPdfWriter writer(&buffer);
    writer.setResolution(setup.resolution);
    writer.setPageLayout(setup.layout);
    // Held by pointer because the sink is handed the address of a canvas, and that address has to
    // stay good when the vector grows for the next page.
    std::vector<std::unique_ptr<RecordingCanvas>> pages;
    {
        // The inner block ends the painter, and with it the drawing on the writer, before the
        // recorded pages are looked at.
        QPainter painter(&writer);
        PagedDeviceSink preview(painter, writer, setup.printablePixels(), 4, pictures, [&](int page) {
            // Page numbers start at 1 and the check runs before the push, so the first call sees
            // an empty vector and expects page 1.
            EXPECT_EQ(page, static_cast<int>(pages.size()) + 1) << "pages in order";
            pages.push_back(std::make_unique<RecordingCanvas>());
            return pages.back().get();
        });
        EXPECT_TRUE(sendSheets(sheets, options, preview).outcome.ok);
    }
    ASSERT_EQ(pages.size(), sheets.size());
    for (std::size_t k = 0; k < sheets.size(); ++k) {
        const auto expected = printedCalls(sheets[k], setup.printablePixels(), 4, options, pictures);
        // Two empty recordings would also compare equal; asking for more than 90 calls makes sure
        // the match below means something.
        EXPECT_GT(expected.size(), 30u * 3);
        EXPECT_TRUE(pages[k]->calls() == expected) << "page " << k + 1;
    }
    EXPECT_FALSE(pages[0]->calls() == pages[1]->calls()) << "each page its own sheet";
}

// The glyph code whose fake colour is nearest to a rendered pixel.
int nearestCode(QRgb pixel) {
    // The distance is the sum of the three channel differences, from 0 to 765. -1 stands for no
    // match, and since it is not a glyph code, a blank or wrongly coloured pixel fails the
    // comparison in the caller.
    int best = -1;
    long bestDistance = std::numeric_limits<long>::max();
    for (int code = 0; code < FakePictures::kCodes; ++code) {
        const QColor c = FakePictures::glyphColour(code);
        const long d = std::labs(c.red() - qRed(pixel)) + std::labs(c.green() - qGreen(pixel)) +
                       std::labs(c.blue() - qBlue(pixel));
        if (d < bestDistance) {
            bestDistance = d;
            best = code;
        }
    }
    // The limit leaves room for rendering and image compression: a pixel off by 10 in each channel
    // has distance 30 and is accepted, one off by 20 in each has 60 and is not.
    return bestDistance < 60 ? best : -1;
}

TEST(SheetPdfOfKeptSheets, ThreePagesEachDecodingToItsSheetEveryPictureStoredOnce) {
    constexpr int kItemIndex = 2; // 20 problems: 4 x 5
    const std::vector<generation::Sheet> sheets = sheetsOf(generation::KindId::Kssx, 3, kItemIndex);
    ASSERT_EQ(sheets.size(), 3u);
    FakePictures fake;
    const SheetOptions options{true, true};
    const PageSetup setup = defaultPageSetup();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("かけ算_＊＊×＊_2026-12-15.pdf"));
    const Outcome written =
        writeSheetsPdf(path, setup, QStringLiteral("かけ算 **×*"), sheets, kItemIndex, options, fake.pictures());
    ASSERT_TRUE(written.ok) << written.message().toStdString();

    const auto facts = e2e::pdfFacts(path);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->pages, 3);
    EXPECT_EQ(facts->title, QStringLiteral("かけ算 **×*"));

    // The test plans the same layout as the painter should have used, then looks in the rendered
    // page where each glyph ought to be.
    const QSize printable = setup.printablePixels();
    const PageLayout layout = computePageLayout(printable.width(), printable.height(), kItemIndex, options.answers);
    // Glyph boxes are measured from the corner of the printable area, but the rendered image shows
    // the whole page, so the offset of this rectangle has to be added to each box.
    const QRect paint = setup.layout.paintRectPixels(setup.resolution);
    constexpr int kDpi = 150;
    // Turns printer pixels into image pixels. At a setup resolution of 600, for instance, the
    // factor is 0.25 and a point at 2400 is found at 600.
    const double scale = double(kDpi) / setup.resolution;
    std::set<int> codesUsed;
    int placements = 0;
    for (int page = 1; page <= 3; ++page) {
        const QImage image = e2e::renderPage(path, kDpi, page);
        ASSERT_FALSE(image.isNull()) << "page " << page;
        const generation::Table table = sheets[static_cast<std::size_t>(page - 1)].table();
        placements += 3; // the name header
        for (int row = 1; row <= layout.grid.rows; ++row) {
            for (int column = 1; column <= layout.grid.columns; ++column) {
                // The layout decides which table entry belongs to a cell, so the lookup goes
                // through it rather than through a running counter.
                const generation::Problem& p = table.at(entryForCell(layout, row, column));
                const ProblemDrawing d =
                    planProblem(layout, cellOrigin(layout, row, column), p.multiplicand, p.multiplier);
                // Only the first `digitCount` elements of `digits` belong to this problem. The
                // sign is kept apart from them and is added so that it is checked and counted too.
                std::vector<GlyphPlacement> glyphs(d.digits.begin(), d.digits.begin() + d.digitCount);
                glyphs.push_back(d.sign);
                for (const GlyphPlacement& g : glyphs) {
                    const Box box = glyphBox(layout, g.at.x, g.at.y);
                    // Sampling the middle of the box keeps clear of its edges, where scaling
                    // blends the glyph with its surroundings.
                    const QPoint centre(int(std::lround((paint.x() + box.x + box.width / 2.0) * scale)),
                                        int(std::lround((paint.y() + box.y + box.height / 2.0) * scale)));
                    EXPECT_EQ(nearestCode(image.pixel(centre)), g.code)
                        << "page " << page << ", problem " << p.multiplicand << "x" << p.multiplier << " at row " << row
                        << ", column " << column;
                    // The set keeps each code once while `placements` grows with every drawing: a
                    // digit drawn 40 times adds 40 there and 1 here. The two image checks at the
                    // end rest on this difference.
                    codesUsed.insert(g.code);
                    ++placements;
                }
            }
        }
    }
    const auto images = e2e::pdfImages(path);
    ASSERT_TRUE(images);
    EXPECT_EQ(images->placements, placements);
    // The three added to the distinct codes are the header pictures, which are shared by all three
    // pages as well.
    EXPECT_EQ(images->objects, static_cast<int>(codesUsed.size()) + 3) << "each picture stored once in the file";
}

// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with non-empty content only.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the sheets while the process may write no file beyond 3 KB, the
// way writes fail on a full disk (as root too, unlike folder permissions).
Outcome writeOnFullDisk(const QString& path) {
    // The old limits are read first because they are put back at the end. The limit holds for the
    // whole process, so other file writes made before then are cut off too.
    struct rlimit before {};
    ::getrlimit(RLIMIT_FSIZE, &before);
    // By default this signal ends the process when a write passes the limit. With it ignored, the
    // write returns an error, which is what the code under test has to handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Just the soft limit is lowered. The hard limit stays as it was, so an ordinary user's
    // process may raise the soft one again afterwards.
    small.rlim_cur = 3000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    FakePictures fake;
    const Outcome result = writeSheetsPdf(path, defaultPageSetup(), {}, sheetsOf(generation::KindId::K333x2, 3, 5), 5,
                                          {true, true}, fake.pictures());
    ::setrlimit(RLIMIT_FSIZE, &before);
    // The handler comes back only after the limit has been lifted, so no write can meet the small
    // limit with the default action in force.
    std::signal(SIGXFSZ, oldHandler);
    return result;
}

TEST(SheetPdfOfKeptSheets, FailedWriteLeavesNoFileAndAnExistingFileUntouched) {
    QTemporaryDir dir;
    FakePictures fake;
    // A folder that is gone.
    const QString missing = dir.filePath(QStringLiteral("gone/sheets.pdf"));
    const Outcome gone = writeSheetsPdf(missing, defaultPageSetup(), {}, sheetsOf(generation::KindId::K33x2, 2, 0), 0,
                                        {}, fake.pictures());
    EXPECT_FALSE(gone.ok);
    EXPECT_TRUE(gone.message().contains(QStringLiteral("gone/sheets.pdf"))) << gone.message().toStdString();
    EXPECT_FALSE(QFile::exists(missing));

    // A full disk, with no file there before and with one.
    const QString fresh = dir.filePath(QStringLiteral("fresh.pdf"));
    const Outcome full = writeOnFullDisk(fresh);
    EXPECT_FALSE(full.ok);
    EXPECT_TRUE(full.message().contains(QStringLiteral("fresh.pdf"))) << full.message().toStdString();
    EXPECT_FALSE(QFile::exists(fresh));

    const QString existing = dir.filePath(QStringLiteral("old.pdf"));
    {
        // The block closes the file, so its bytes are on disk before the failing write starts.
        QFile old(existing);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the sheets of last week");
    }
    EXPECT_FALSE(writeOnFullDisk(existing).ok);
    EXPECT_EQ(fileBytes(existing), QByteArray("the sheets of last week"));
    // All three failed writes aimed at this folder or below it, so one listing checks for
    // leftovers from each.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.pdf")}) << "no temporary left";
}

} // namespace
} // namespace printing
