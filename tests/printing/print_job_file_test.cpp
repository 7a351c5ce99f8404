// Sheets printed to a PDF file: a file cut short (a full disk) is reported
// by name and not left behind; a page whose
// drawing stops early leaves no file, and the printer prints on afterwards.
// A FIFO or a device is written in place and stays.
#include "fake_pictures.h"
#include "fault_seams.h"
#include "fifo_reader.h"

#include "printing/page_layout.h"
#include "printing/print_job.h"

#include "generation/problem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrinter>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace printing {
namespace {

using testing::FakePictures;
using testing::FileSizeLimit;
using testing::ThrowingCanvas;

generation::Table someProblems() {
    generation::Table t;
    for (int k = 1; k <= 10; ++k)
        t.at(k) = {10 + 7 * k, 2 + k % 8, 1};
    return t;
}

class PdfFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        printer.setOutputFormat(QPrinter::PdfFormat);
    }
    // Prints one sheet into `name` and returns the result.
    PrintResult print(const QString& name, SheetNumber sheet = {}) {
        printer.setOutputFileName(name);
        return printSheet(printer, table, 0, {true, true}, fake.pictures(), sheet);
    }
    QByteArray wholeSheet() {
        const QString path = dir.filePath(QStringLiteral("whole.pdf"));
        const PrintResult r = print(path);
        EXPECT_TRUE(r.ok) << r.message.toStdString();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    QTemporaryDir dir;
    QPrinter printer{QPrinter::HighResolution};
    FakePictures fake;
    const generation::Table table = someProblems();
};

TEST_F(PdfFile, AFullDiskGivesAMessageNamingTheFileAndLeavesNoFile) {
    const qint64 wholeSize = wholeSheet().size();
    // /dev/full takes the file open and fails every write.
    const PrintResult full = print(QStringLiteral("/dev/full"));
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.status, PrintStatus::FileIncomplete);
    EXPECT_TRUE(full.message.contains(QStringLiteral("「/dev/full」"))) << full.message.toStdString();
    EXPECT_TRUE(full.message.contains(QStringLiteral("（%1）").arg(qt_error_string(ENOSPC))))
        << "the device's own reason: " << full.message.toStdString();
    struct stat device {};
    ASSERT_EQ(::stat("/dev/full", &device), 0) << "the device stays";
    EXPECT_TRUE(S_ISCHR(device.st_mode));

    // A regular file on a disk that fills up partway: removed, not left cut short.
    struct Case {
        const char* why;
        SheetNumber sheet;
        const char* written;
    };
    for (const Case& c : {Case{"a one-sheet file", {1, 1}, "voll.pdf"}, Case{"sheet 2 of 3", {2, 3}, "voll-2.pdf"}}) {
        const QString chosen = dir.filePath(QStringLiteral("voll.pdf"));
        const QString written = dir.filePath(QString::fromUtf8(c.written));
        PrintResult r;
        {
            const FileSizeLimit limit(static_cast<rlim_t>(wholeSize / 2));
            r = print(chosen, c.sheet);
        }
        EXPECT_FALSE(r.ok) << c.why;
        EXPECT_EQ(r.status, PrintStatus::FileIncomplete) << c.why;
        EXPECT_TRUE(r.message.contains(QStringLiteral("「%1」").arg(written))) << r.message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(written)) << c.why << ": no file cut short is left";
        EXPECT_EQ(printer.outputFileName(), chosen) << c.why << ": the chosen name is given back";
    }
    // With room again the same printer writes whole files.
    const PrintResult again = print(dir.filePath(QStringLiteral("again.pdf")));
    EXPECT_TRUE(again.ok) << again.message.toStdString();
    EXPECT_TRUE(testing::isWholePdf(dir.filePath(QStringLiteral("again.pdf"))));
}

// A FIFO chosen as the file: it cannot be read back to see whether the page
// is whole, so it is neither refused as cut short nor removed; the reader
// gets the whole page and the FIFO stays.
TEST_F(PdfFile, AFifoGetsTheWholePageAndStays) {
    const QString fifo = dir.filePath(QStringLiteral("sheet.pdf"));
    const QString got = dir.filePath(QStringLiteral("got.pdf"));
    testing::FifoReader reader(fifo, got);
    ASSERT_TRUE(reader.ready());
    const PrintResult r = print(fifo);
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    ASSERT_TRUE(reader.finished()) << "the page was written and the FIFO closed";
    EXPECT_TRUE(testing::isFifo(fifo));
    EXPECT_TRUE(testing::isWholePdf(got));
    EXPECT_EQ(QFileInfo(got).size(), wholeSheet().size()) << "the same page as into a file";
}

TEST_F(PdfFile, AHalfDrawnPageLeavesNoFileAndThePrinterPrintsOnAfterwards) {
    const QString chosen = dir.filePath(QStringLiteral("half.pdf"));
    printer.setOutputFileName(chosen);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const PageLayout layout = computePageLayout(page.width(), page.height(), 0, false);
    PrintServer server;
    struct Case {
        const char* why;
        SheetNumber sheet;
        int throwAt;
    };
    for (const Case& c : {Case{"the first picture", {1, 1}, 1}, Case{"a glyph of the second problem", {1, 1}, 9},
                          Case{"sheet 2 of 2, halfway", {2, 2}, 40}}) {
        int drawn = -1;
        EXPECT_THROW(printPage(
                         printer, server,
                         [&](Canvas& canvas) {
                             ThrowingCanvas throwing(canvas, c.throwAt);
                             try {
                                 paintSheet(throwing, layout, table, {true, false}, fake.pictures());
                             } catch (...) {
                                 drawn = static_cast<int>(throwing.drawn().calls().size());
                                 throw;
                             }
                         },
                         c.sheet),
                     std::runtime_error)
            << c.why;
        EXPECT_EQ(drawn, c.throwAt - 1) << c.why << ": the page was stopped partway";
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << c.why << ": no file is left";
        EXPECT_EQ(printer.outputFileName(), chosen) << c.why;
    }

    // The glyph selection failing inside the window's print routine: the
    // sheet is aborted and reported.
    SheetPictures failing = fake.pictures();
    int selected = 0;
    failing.selectGlyph = [&, select = failing.selectGlyph](std::int32_t code) -> const QImage& {
        if (++selected == 5)
            throw std::runtime_error("no picture");
        return select(code);
    };
    const PrintResult aborted = printSheet(printer, table, 0, {true, false}, failing);
    EXPECT_FALSE(aborted.ok);
    EXPECT_EQ(aborted.status, PrintStatus::Aborted);
    EXPECT_FALSE(aborted.message.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(chosen));

    // The same printer then prints a whole sheet.
    const PrintResult next = printSheet(printer, table, 0, {true, false}, fake.pictures());
    EXPECT_TRUE(next.ok) << next.message.toStdString();
    EXPECT_TRUE(testing::isWholePdf(chosen));
}

} // namespace
} // namespace printing
