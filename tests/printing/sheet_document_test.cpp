// Sheets kept as data and written into one PDF: pages, geometry, pictures
// stored once, a file written whole or not at all, and a FIFO or a device
// written in place.
#include "cups_fixture.h"
#include "fifo_reader.h"

#include "printing/built_in_pictures.h"
#include "printing/pdf_sink.h"
#include "printing/sheet_document.h"

#include "generation/driver.h"
#include "generation/kinds.h"

#include <QBuffer>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>

namespace printing {
namespace {

std::vector<generation::Sheet> threeSheets() {
    generation::Random random = generation::Random::withFixedSeed(7);
    generation::GenerationState state;
    return generation::keepSheets(generation::kind(generation::KindId::Kssx), 3, 5, random, state);
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(KeptSheets, AreTheSheetsAClickFillsAndRoundTripThroughATable) {
    const std::vector<generation::Sheet> kept = threeSheets();
    ASSERT_EQ(kept.size(), 3u);
    // The same seed through the click's own driver gives the same sheets.
    generation::Random random = generation::Random::withFixedSeed(7);
    generation::GenerationState state;
    std::vector<generation::Sheet> printed;
    const generation::SheetInputs inputs{[] { return 3; }, [] { return 5; },
                                         [&] {
                                             printed.emplace_back(state.ProblemTable);
                                             return true;
                                         }};
    generation::runSheets(generation::kind(generation::KindId::Kssx), inputs, random, state);
    EXPECT_EQ(printed, kept);
    EXPECT_NE(kept[0], kept[1]);
    const generation::Table table = kept[2].table();
    for (int position = 1; position <= generation::kMaxFilledPosition; ++position)
        EXPECT_EQ(table.at(position), state.ProblemTable.at(position)) << position;
    EXPECT_EQ(table.at(41), generation::Problem{});
}

TEST(PageSetup, DefaultIsA4LessTwelvePointMarginsAt1200Dpi) {
    EXPECT_EQ(defaultPageSetup().printablePixels(), QSize(9517, 13633));
    // A window that found no printer draws its PDF on the default page.
    QPrinter none(QPrinter::HighResolution);
    none.setPrinterName(QString());
    EXPECT_EQ(pageSetupOf(none).printablePixels(), QSize(9517, 13633));
    // A file chosen in the set-up keeps the paper chosen there.
    QPrinter toFile(QPrinter::HighResolution);
    toFile.setOutputFileName(QStringLiteral("/tmp/x.pdf"));
    toFile.setPageLayout(QPageLayout(QPageSize(QPageSize::B5), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
    EXPECT_EQ(pageSetupOf(toFile).layout.pageSize().id(), QPageSize::B5);
    EXPECT_EQ(pageSetupOf(toFile).layout.orientation(), QPageLayout::Landscape);
}

TEST(PdfSinkFile, OnePagePerSheetEachPictureStoredOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sheets.pdf"));
    PdfSink file(ByteTarget::file(path), defaultPageSetup(), 5, builtInPictures(), QStringLiteral("かけ算"));
    ASSERT_TRUE(file.open({3, 1}).ok);
    for (const generation::Sheet& sheet : threeSheets())
        ASSERT_TRUE(file.addPage({sheet.table(), {true, true}}));
    const Outcome result = file.finish();
    ASSERT_TRUE(result.ok) << result.message().toStdString();

    const auto facts = e2e::pdfFacts(path);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->pages, 3);
    EXPECT_NEAR(facts->pagePoints.width(), 595, 1);
    EXPECT_NEAR(facts->pagePoints.height(), 842, 1);
    const auto images = e2e::pdfImages(path);
    ASSERT_TRUE(images);
    // 40 problems a page draw hundreds of pictures, but the document holds
    // each of the (at most 14) distinct pictures once.
    EXPECT_GT(images->placements, 3 * 40 * 3);
    EXPECT_LE(images->objects, 14);
    EXPECT_TRUE(fileBytes(path).trimmed().endsWith("%%EOF"));
    // Nothing but the document is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("sheets.pdf")});
}

TEST(PdfSinkFile, StreamsToAnyDevice) {
    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    {
        SheetDocument document(buffer, defaultPageSetup());
        const SheetPictures pictures = builtInPictures();
        for (const generation::Sheet& sheet : threeSheets())
            ASSERT_TRUE(document.addSheet(sheet.table(), 0, {}, pictures));
        EXPECT_TRUE(document.finish());
    }
    EXPECT_TRUE(buffer.data().startsWith("%PDF-"));
    EXPECT_TRUE(buffer.data().trimmed().endsWith("%%EOF"));
    // The bytes are a whole document of one page per sheet, as a PDF reader sees it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("streamed.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(buffer.data()), buffer.data().size());
    file.close();
    const auto facts = e2e::pdfFacts(path);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->pages, 3);
}

// A target that cannot be written leaves no file, and an existing file as it was.
TEST(PdfSinkFile, FailedWriteLeavesNothingAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString missingFolder = dir.filePath(QStringLiteral("gone/sheets.pdf"));
    {
        PdfSink file(ByteTarget::file(missingFolder), defaultPageSetup(), 5, builtInPictures());
        const Outcome opened = file.open({1, 1});
        EXPECT_FALSE(opened.ok);
        EXPECT_TRUE(opened.cause.contains(QStringLiteral("gone/sheets.pdf"))) << opened.cause.toStdString();
        EXPECT_FALSE(file.finish().ok);
    }
    EXPECT_FALSE(QFile::exists(missingFolder));

    // A file kept while the new document is being written, and after the new
    // one was abandoned half-way.
    const QString existing = dir.filePath(QStringLiteral("old.pdf"));
    {
        QFile old(existing);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    {
        PdfSink file(ByteTarget::file(existing), defaultPageSetup(), 5, builtInPictures());
        ASSERT_TRUE(file.open({3, 1}).ok);
        ASSERT_TRUE(file.addPage({threeSheets()[0].table(), {}}));
        EXPECT_EQ(fileBytes(existing), QByteArray("old contents"));
    }
    EXPECT_EQ(fileBytes(existing), QByteArray("old contents"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.pdf")});
}

// A disk that fills up half-way through the document: the process may
// write no file beyond 20 KB (as root too, unlike folder permissions), so
// the writes of the PDF fail the way they fail on a full disk.
TEST(PdfSinkFile, DiskFullHalfWayLeavesNoFileAndReportsIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.pdf"));
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 20000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Outcome result;
    {
        PdfSink file(ByteTarget::file(path), defaultPageSetup(), 5, builtInPictures());
        if (file.open({3, 1}).ok) {
            for (const generation::Sheet& sheet : threeSheets())
                file.addPage({sheet.table(), {true, true}});
        }
        result = file.finish();
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message().contains(QStringLiteral("full.pdf"))) << result.message().toStdString();
    // The system's own reason (EFBIG), not Qt's "Unknown error" of a short write.
    EXPECT_TRUE(result.message().endsWith(QStringLiteral("（%1）").arg(qt_error_string(EFBIG))))
        << result.message().toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// A FIFO as the target: the reader at its other end gets the whole document,
// and the FIFO stays a FIFO (it is not replaced by a regular file).
TEST(PdfSinkFile, AFifoGetsTheWholeDocumentAndStaysAFifo) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("sheets.pdf"));
    const QString got = dir.filePath(QStringLiteral("got.pdf"));
    testing::FifoReader reader(fifo, got);
    ASSERT_TRUE(reader.ready());
    Outcome result;
    {
        PdfSink file(ByteTarget::file(fifo), defaultPageSetup(), 5, builtInPictures(), QStringLiteral("かけ算"));
        ASSERT_TRUE(file.open({3, 1}).ok);
        for (const generation::Sheet& sheet : threeSheets())
            ASSERT_TRUE(file.addPage({sheet.table(), {true, true}}));
        result = file.finish();
    }
    EXPECT_TRUE(result.ok) << result.message().toStdString();
    ASSERT_TRUE(reader.finished()) << "the writer closed the FIFO";
    EXPECT_TRUE(testing::isFifo(fifo));
    const auto facts = e2e::pdfFacts(got);
    ASSERT_TRUE(facts) << "the reader got a PDF";
    EXPECT_EQ(facts->pages, 3);
    EXPECT_EQ(facts->title, QStringLiteral("かけ算"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("got.pdf"), QStringLiteral("sheets.pdf")}))
        << "no temporary file";
}

// A device that takes nothing: the write fails with the device's reason and
// the device stays. A node of our own comes first; the system's /dev/full
// is tried only if that one was kept.
TEST(PdfSinkFile, AFullDeviceFailsWithItsReasonAndStays) {
    QTemporaryDir dir;
    QStringList devices;
    if (testing::makeFullDevice(dir.filePath(QStringLiteral("full"))))
        devices << dir.filePath(QStringLiteral("full"));
    devices << QStringLiteral("/dev/full");
    for (const QString& device : devices) {
        SCOPED_TRACE(device.toStdString());
        Outcome result;
        {
            PdfSink file(ByteTarget::file(device), defaultPageSetup(), 5, builtInPictures());
            ASSERT_TRUE(file.open({3, 1}).ok);
            for (const generation::Sheet& sheet : threeSheets()) {
                if (!file.addPage({sheet.table(), {true, true}}))
                    break;
            }
            result = file.finish();
        }
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message(),
                  QStringLiteral("ファイル「%1」に書き込めません。（%2）").arg(device, qt_error_string(ENOSPC)));
        ASSERT_TRUE(testing::isCharacterDevice(device)) << "the device stays";
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << "no temporary file";
    EXPECT_EQ(QDir(QStringLiteral("/dev")).entryList({QStringLiteral("full.*")}, QDir::Files | QDir::Hidden),
              QStringList())
        << "no temporary file";
}

} // namespace
} // namespace printing
