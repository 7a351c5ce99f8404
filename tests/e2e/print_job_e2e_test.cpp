// One sheet, one job: printing through Qt to the private CUPS queue, and the
// ways a job is refused. Run under with-cups.sh.
#include "cups_fixture.h"
#include "fake_pictures.h"
#include "fault_seams.h"

#include "printing/page_layout.h"
#include "printing/print_job.h"
#include "printing/printer_setup.h"

#include "generation/problem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using printing::PrintStatus;
using printing::testing::FakePictures;

// Base for the tests that need the private queue. A skip raised in SetUp keeps GoogleTest from
// running the test body, so a run outside the wrapper neither fails nor prints to a real printer
// of the machine.
class CupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (e2e::queueName().isEmpty())
            GTEST_SKIP() << "needs the private CUPS server: run under tests/e2e/with-cups.sh";
    }
};

// The table counts its cells from 1, so problems[0] goes to cell 1 and problems[4] to cell 5.
// Cells past the list keep what a default Table holds.
generation::Table tableOf(const std::vector<generation::Problem>& problems) {
    generation::Table t;
    for (std::size_t i = 0; i < problems.size(); ++i)
        t.at(static_cast<int>(i) + 1) = problems[i];
    return t;
}

// The rendered pixel nearest in colour to one of the glyph colours; -1 for
// white, -2 for anything else.
int glyphAt(const QImage& page, QPoint p) {
    // Near-white is settled first, so paper with a slight tint is reported as blank and not
    // matched against the glyph colours.
    const QColor c = page.pixelColor(p);
    if (c.red() > 230 && c.green() > 230 && c.blue() > 230)
        return -1;
    // A code wins by squared RGB distance, which must be under 3600. A pixel off by 20 in each
    // channel scores 1200 and can match; one off by 40 in each scores 4800 and leaves -2. With
    // equal distances the lower code stays, because the comparison is strict.
    int best = -2;
    int bestDistance = 60 * 60; // JPEG in the PDF shifts colours a little
    for (int code = 0; code < FakePictures::kCodes; ++code) {
        const QColor g = FakePictures::glyphColour(code);
        const int dr = c.red() - g.red(), dg = c.green() - g.green(), db = c.blue() - g.blue();
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = code;
        }
    }
    return best;
}

// One printed sheet: the queue's paper, the layout and options to print with, and the problems
// whose glyphs are looked up in the rendered page.
struct SheetCase {
    const char* why;
    const char* paper; // queue default to set first; nullptr keeps the PPD's
    // Goes unchanged to both printSheet and computePageLayout; the cases below use 0 for 10
    // problems, 3 for 25 and 5 for 40.
    int itemIndex;
    printing::SheetOptions options;
    // Must not be longer than one row of the chosen layout, since the test looks for every problem
    // in row 1, at column i + 1.
    std::vector<generation::Problem> firstRow;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SheetCase. It makes a failing case show its description in place of raw bytes.
void PrintTo(const SheetCase& c, std::ostream* os) {
    *os << c.why;
}

class OneSheet : public CupsTest, public ::testing::WithParamInterface<SheetCase> {
protected:
    // The default paper is kept by the server, not by this process, so a changed one would carry
    // over into the tests that follow. TearDown also runs when an ASSERT has left the body early,
    // which a reset at the end of the test would not.
    void TearDown() override {
        if (GetParam().paper)
            e2e::run(QStringLiteral("lpadmin"),
                     {QStringLiteral("-p"), e2e::queueName(), QStringLiteral("-o"), QStringLiteral("PageSize=A4")});
    }
};

// Prints one sheet through the real queue and then checks it from outside: job counts, facts of
// the stored PDF, its embedded images, and pixels of the rendered page at places worked out again
// from the layout.
TEST_P(OneSheet, OneJobOfOnePageOnTheQueuePaperWithGlyphsInPlace) {
    const SheetCase& c = GetParam();
    if (c.paper) {
        ASSERT_TRUE(e2e::run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), e2e::queueName(), QStringLiteral("-o"),
                                                         QStringLiteral("PageSize=") + QLatin1String(c.paper)}));
    }
    // Read back from the queue after the change above, so the expected size also holds for the
    // case that keeps the PPD's paper.
    const auto paper = e2e::queueDefaultPaper();
    ASSERT_TRUE(paper);

    QPrinter printer(QPrinter::HighResolution);
    ASSERT_TRUE(printing::selectPrinter(printer, e2e::queueName()));
    // Jobs and documents of earlier tests stay on the server, so the checks compare with these
    // counts and not with zero.
    const int jobsBefore = e2e::jobCount();
    const int storedBefore = static_cast<int>(e2e::storedJobs().size());
    FakePictures pictures;
    const generation::Table table = tableOf(c.firstRow);
    const printing::PrintResult result =
        printing::printSheet(printer, table, c.itemIndex, c.options, pictures.pictures());
    ASSERT_TRUE(result.ok) << result.message.toStdString();

    // The backend stores the document some time after printSheet returns. The wait is bounded, so
    // the size check below is what catches a lost job; the list is in job order, which makes
    // last() the new document.
    const QStringList stored = e2e::waitForStoredJobs(storedBefore + 1);
    ASSERT_EQ(stored.size(), storedBefore + 1) << c.why;
    EXPECT_EQ(e2e::jobCount(), jobsBefore + 1) << "exactly one job";
    const QString pdf = stored.last();
    const auto facts = e2e::pdfFacts(pdf);
    ASSERT_TRUE(facts) << "the stored document is a PDF";
    EXPECT_EQ(facts->pages, 1);
    // One point of tolerance, about a third of a millimetre, absorbs rounding between the PPD's
    // size and the PDF's page box.
    EXPECT_NEAR(facts->pagePoints.width(), paper->points.width(), 1.0) << paper->key.toStdString();
    EXPECT_NEAR(facts->pagePoints.height(), paper->points.height(), 1.0) << paper->key.toStdString();
    EXPECT_EQ(facts->title, QString()) << "no document title in the PDF";
    EXPECT_EQ(e2e::jobRecord(pdf, QStringLiteral("title")), QString()) << "no job title";

    // Each picture is embedded once, however often it is drawn.
    const std::set<std::int32_t> codes(pictures.selected().begin(), pictures.selected().end());
    // The opening parenthesis, the word and the closing parenthesis. They are not among the
    // selected glyph codes, so they are added by hand, and as each is drawn once they raise
    // placements and objects alike.
    const int headerPieces = c.options.nameHeader ? 3 : 0;
    const auto images = e2e::pdfImages(pdf);
    ASSERT_TRUE(images);
    // selected() holds one entry per glyph asked for, repeats included, while the set holds
    // distinct codes. A digit used twice therefore counts as two placements but one object.
    EXPECT_EQ(images->placements, static_cast<int>(pictures.selected().size()) + headerPieces);
    EXPECT_EQ(images->objects, static_cast<int>(codes.size()) + headerPieces);

    // The first row's glyphs, rendered, stand where the layout puts them.
    constexpr int kDpi = 150;
    const QImage page = e2e::renderPage(pdf, kDpi);
    ASSERT_FALSE(page.isNull());
    const int res = printer.resolution();
    const QRect paint = printer.pageLayout().paintRectPixels(res);
    // Has to get the same paint area, item index and answers flag as the printed sheet; with any
    // of them different the points sampled below would miss the glyphs.
    const printing::PageLayout layout =
        printing::computePageLayout(paint.width(), paint.height(), c.itemIndex, c.options.answers);
    // Layout coordinates start at the corner of the printable area, but the rendered page includes
    // the margins, so the paint offset is added before scaling. With a resolution of 1200, an
    // offset of 300 and x = 900, the result is 1200 * 150 / 1200 = 150. Multiplying before
    // dividing keeps the integer division from losing the fraction early.
    auto toPage = [&](std::int32_t x, std::int32_t y) {
        return QPoint((paint.x() + x) * kDpi / res, (paint.y() + y) * kDpi / res);
    };
    for (std::size_t i = 0; i < c.firstRow.size(); ++i) {
        const auto& p = c.firstRow[i];
        const auto d = printing::planProblem(layout, printing::cellOrigin(layout, 1, static_cast<int>(i) + 1),
                                             p.multiplicand, p.multiplier);
        // Samples the middle of the glyph's box, away from the edges, where rendering and JPEG
        // blend neighbouring colours.
        auto centre = [&](const printing::GlyphPlacement& g) {
            return toPage(g.at.x + layout.glyphWidth / 2, g.at.y + layout.boxHeight / 2);
        };
        for (int k = 0; k < d.digitCount; ++k)
            EXPECT_EQ(glyphAt(page, centre(d.digits[static_cast<std::size_t>(k)])),
                      d.digits[static_cast<std::size_t>(k)].code)
                << c.why << ": problem " << i + 1 << " digit " << k;
        EXPECT_EQ(glyphAt(page, centre(d.sign)), printing::kMultiplicationSign) << c.why << ": sign " << i + 1;
        // Left of the sign the cell stays blank.
        EXPECT_EQ(glyphAt(page, toPage(d.sign.at.x - layout.glyphWidth / 2, d.sign.at.y + layout.boxHeight / 2)), -1);
    }
    // The boxes are computed whether or not the header was printed, so the same two points serve
    // both kinds of case.
    const printing::HeaderBoxes h = printing::headerBoxes(layout);
    const QPoint nameSpace = toPage((h.openParen.x + h.closeParen.x) / 2, h.word.y + h.word.height / 2);
    const QPoint word = toPage(h.word.x + h.word.width / 2, h.word.y + h.word.height / 2);
    EXPECT_EQ(glyphAt(page, nameSpace), -1) << "the space for the name is blank";
    // Compares two truths: blank must go together with no header. Any colour counts as the word
    // being there, -2 included, since the header pictures need not match a glyph colour.
    EXPECT_EQ(glyphAt(page, word) == -1, !c.options.nameHeader) << "the word is there only with the header";
}

INSTANTIATE_TEST_SUITE_P(Sheets, OneSheet,
                         ::testing::Values(SheetCase{"10 problems, name header, two-digit, queue default A4",
                                                     nullptr,
                                                     0,
                                                     {true, false},
                                                     {{34, 2, 1}, {7, 3, 1}}},
                                           SheetCase{"40 problems with answers, three-digit, queue default JIS B5",
                                                     "B5",
                                                     5,
                                                     {false, true},
                                                     {{305, 4, 2}, {999, 9, 2}, {100, 1, 2}, {480, 6, 2}, {27, 3, 1}}},
                                           SheetCase{"25 problems, header and answers, queue default Letter",
                                                     "Letter",
                                                     3,
                                                     {true, true},
                                                     {{61, 8, 1}, {256, 3, 2}, {90, 9, 1}, {11, 2, 1}, {342, 5, 2}}}));

// The last argument of printSheet is the sheet's number and the number of sheets in the click.
// With {2, 3} the chosen name gets "-2" before its extension; with {1, 1} it is used as it is.
TEST_F(CupsTest, PdfFileOutputGivesEachSheetOfAClickItsOwnFile) {
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("かけざん.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(chosen);
    // Taken although no queue is selected, to show at the end that file output creates no job.
    const int jobsBefore = e2e::jobCount();
    FakePictures pictures;
    const generation::Table table = tableOf({{12, 3, 1}});
    for (int k = 1; k <= 3; ++k) {
        const auto r = printing::printSheet(printer, table, 0, {}, pictures.pictures(), {k, 3});
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        // Checked after every sheet because the next one starts from the same printer: a suffix
        // left in the name would become part of the following file's name.
        EXPECT_EQ(printer.outputFileName(), chosen) << "the chosen name is given back";
        EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    }
    QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    // The whole listing is compared, so an additional file, such as one under the unnumbered name,
    // fails the test too.
    EXPECT_EQ(files, (QStringList{QStringLiteral("かけざん-1.pdf"), QStringLiteral("かけざん-2.pdf"),
                                  QStringLiteral("かけざん-3.pdf")}));
    for (const QString& f : files) {
        const auto facts = e2e::pdfFacts(dir.filePath(f));
        ASSERT_TRUE(facts) << f.toStdString();
        EXPECT_EQ(facts->pages, 1) << f.toStdString();
    }
    // Has to come after the listing above, because it creates the unnumbered file that the listing
    // must not contain.
    const auto one = printing::printSheet(printer, table, 0, {}, pictures.pictures(), {1, 1});
    ASSERT_TRUE(one.ok);
    EXPECT_TRUE(QFileInfo::exists(chosen)) << "a one-sheet click writes the chosen name itself";
    EXPECT_EQ(e2e::jobCount(), jobsBefore) << "printing to a file sends nothing to the spooler";
}

// A folder that does not exist stops the output before a page can be drawn. The message has to
// carry the full path, so the user can tell which file was meant.
TEST_F(CupsTest, UnwritablePdfFileIsReported) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QStringLiteral("/nonexistent-folder/sheet.pdf"));
    FakePictures pictures;
    const auto r = printing::printSheet(printer, tableOf({{12, 3, 1}}), 0, {}, pictures.pictures());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, PrintStatus::CannotStart);
    EXPECT_TRUE(r.message.contains(QStringLiteral("/nonexistent-folder/sheet.pdf")));
}

// The spool files of this test's jobs go to a temporary folder of its own,
// so print jobs of other programs on the machine cannot show up as files
// left behind.
class PrivateTempFolder : public ::testing::Environment {
public:
    // GoogleTest runs this before the first test. The folder itself was made earlier, when the
    // object was constructed, and so lies in the usual temporary location; what asks for the
    // temporary folder from here on, child processes included, gets this one.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        qputenv("TMPDIR", QFile::encodeName(folder_.path()));
    }

private:
    QTemporaryDir folder_;
};
// Registered during static initialisation, ahead of RUN_ALL_TESTS, so no main of its own is
// needed. GoogleTest takes ownership and deletes the object; it must not be deleted here. The
// variable exists just to make the call happen.
[[maybe_unused]] ::testing::Environment* const kPrivateTempFolder =
    ::testing::AddGlobalTestEnvironment(new PrivateTempFolder);

// Spool files of ours waiting in the temporary folder.
QStringList spoolFiles() {
    // tempPath reads TMPDIR at the time of the call, so the listing follows the folder set above.
    // Tests compare a listing from before with one from after.
    return QDir(QDir::tempPath()).entryList({QStringLiteral("rikomin-*.pdf")}, QDir::Files);
}

// Calls printPage directly, below printSheet, so that the drawing function can be made to throw at
// a chosen call. The same printer and server go through all three aborts and the printer then has
// to print a whole sheet.
TEST_F(CupsTest, AHalfDrawnPageIsAbortedNothingIsSentAndThePrinterPrintsOn) {
    QPrinter printer(QPrinter::HighResolution);
    ASSERT_TRUE(printing::selectPrinter(printer, e2e::queueName()));
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const printing::PageLayout layout = printing::computePageLayout(page.width(), page.height(), 0, false);
    const generation::Table table = tableOf({{12, 3, 1}, {45, 6, 1}, {78, 9, 1}});
    const QStringList spoolBefore = spoolFiles();
    const int jobsBefore = e2e::jobCount();
    const int storedBefore = static_cast<int>(e2e::storedJobs().size());
    FakePictures pictures;
    printing::PrintServer server;
    // The first call, an early one and a later one. The sheet must need at least 20 drawing calls,
    // or the last round would end without an exception and fail.
    for (const int throwAt : {1, 6, 20}) {
        // Starts at -1 so that a drawing function that was never called differs from one stopped
        // at its first call, which records 0.
        int drawn = -1;
        EXPECT_THROW(printing::printPage(
                         printer, server,
                         [&](printing::Canvas& canvas) {
                             printing::testing::ThrowingCanvas throwing(canvas, throwAt);
                             // The count is read here because the throwing canvas is destroyed as
                             // the exception leaves the lambda. Rethrowing is essential: printPage
                             // has to see the exception to abort the page. For throwAt = 6, five
                             // calls were drawn.
                             try {
                                 printing::paintSheet(throwing, layout, table, {true, false}, pictures.pictures());
                             } catch (...) {
                                 drawn = static_cast<int>(throwing.drawn().calls().size());
                                 throw;
                             }
                         }),
                     std::runtime_error);
        EXPECT_EQ(drawn, throwAt - 1) << "stopped at call " << throwAt;
    }
    EXPECT_EQ(e2e::jobCount(), jobsBefore) << "no half-drawn page reaches the queue";
    EXPECT_EQ(e2e::storedJobs().size(), storedBefore);
    EXPECT_EQ(spoolFiles(), spoolBefore) << "no spool file is left behind";

    const auto next = printing::printSheet(printer, table, 0, {}, pictures.pictures());
    EXPECT_TRUE(next.ok) << next.message.toStdString();
    EXPECT_EQ(e2e::waitForStoredJobs(storedBefore + 1).size(), storedBefore + 1) << "the printer prints on";
}

// Prints one whole sheet to learn its size, then prints the same sheet with room for half of it,
// and once more with the limit gone.
TEST_F(CupsTest, ASpoolFileCutShortIsNotSent) {
    QPrinter printer(QPrinter::HighResolution);
    ASSERT_TRUE(printing::selectPrinter(printer, e2e::queueName()));
    FakePictures pictures;
    const generation::Table table = tableOf({{12, 3, 1}, {45, 6, 1}});
    // Waits for as many documents as the server knows jobs. A job of an earlier test that is
    // stored late would otherwise be counted as this test's sheet, and its size would be measured
    // instead.
    const int storedBefore = static_cast<int>(e2e::waitForStoredJobs(e2e::jobCount()).size());
    ASSERT_TRUE(printing::printSheet(printer, table, 0, {true, true}, pictures.pictures()).ok);
    const QStringList stored = e2e::waitForStoredJobs(storedBefore + 1);
    ASSERT_EQ(stored.size(), storedBefore + 1);
    const qint64 sheetSize = QFileInfo(stored.last()).size();
    const int jobsBefore = e2e::jobCount();
    const QStringList spoolBefore = spoolFiles();

    // A temporary folder that fills up while the page is spooled.
    printing::PrintResult r;
    {
        // Half the size of a whole sheet makes writing fail partway: a document of 40,000 bytes
        // meets the limit at 20,000. The inner braces end the limit before the checks and the next
        // print, which need to write in full.
        const printing::testing::FileSizeLimit limit(static_cast<rlim_t>(sheetSize / 2));
        r = printing::printSheet(printer, table, 0, {true, true}, pictures.pictures());
    }
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, PrintStatus::FileIncomplete) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(QStringLiteral("一時フォルダー"))) << r.message.toStdString();
    EXPECT_EQ(e2e::jobCount(), jobsBefore) << "a page cut short is not sent";
    EXPECT_EQ(spoolFiles(), spoolBefore) << "the spool file is removed";
    // With room again the same printer prints whole sheets.
    const auto again = printing::printSheet(printer, table, 0, {true, true}, pictures.pictures());
    EXPECT_TRUE(again.ok) << again.message.toStdString();
    EXPECT_EQ(e2e::jobCount(), jobsBefore + 1);
    // stored already includes the first sheet and the one cut short adds nothing, so exactly one
    // more document is due.
    EXPECT_EQ(e2e::waitForStoredJobs(static_cast<int>(stored.size()) + 1).size(), stored.size() + 1);
}

// Sets the options on the QPrinter as a dialog would and reads them back from what the backend
// recorded for the job.
TEST_F(CupsTest, TheJobCarriesTheOptionsOfTheSetUp) {
    // What the set-up dialog sets on the printer goes with the job, as Qt's
    // own engine would send it: copies, collation, sides, orientation.
    QPrinter printer(QPrinter::HighResolution);
    ASSERT_TRUE(printing::selectPrinter(printer, e2e::queueName()));
    printer.setCopyCount(2);
    printer.setCollateCopies(true);
    printer.setPageOrientation(QPageLayout::Landscape);
    // Every earlier job stored first, so the last one stored is this one.
    const int storedBefore = static_cast<int>(e2e::waitForStoredJobs(e2e::jobCount()).size());
    FakePictures pictures;
    const auto r = printing::printSheet(printer, tableOf({{12, 3, 1}}), 0, {}, pictures.pictures());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const QStringList stored = e2e::waitForStoredJobs(storedBefore + 1);
    ASSERT_EQ(stored.size(), storedBefore + 1);
    const QString options = e2e::jobRecord(stored.last(), QStringLiteral("options"));
    // The copies travel as a number with the job; the document itself is not repeated.
    EXPECT_EQ(e2e::jobRecord(stored.last(), QStringLiteral("copies")), QStringLiteral("2")) << options.toStdString();
    EXPECT_TRUE(options.contains(QStringLiteral("sides=one-sided"))) << options.toStdString();
    // The paper may be named by the standard attribute or by the PPD's option, and either one is
    // accepted.
    EXPECT_TRUE(options.contains(QStringLiteral("media=")) || options.contains(QStringLiteral("PageSize=")))
        << options.toStdString();
    // Orientation is checked on the stored page itself: A4 in landscape is about 842 points wide
    // and 595 high.
    const auto facts = e2e::pdfFacts(stored.last());
    ASSERT_TRUE(facts);
    EXPECT_GT(facts->pagePoints.width(), facts->pagePoints.height()) << "a landscape page";
}

// A refusal: how the queue is broken (before the sheet, or while it is drawn),
// how it is mended afterwards, and what the user is told.
struct RefusalCase {
    const char* why;
    // The program comes first, then its arguments. %Q, %OUT and %PPD are filled in with the queue,
    // the output folder and the PPD's path when the command is run; an empty list means there is
    // nothing to do.
    QStringList before;       // lpadmin-style command run before printing
    QStringList whileDrawing; // run at the first glyph, after the queue was checked
    QStringList after;        // mends the queue again
    PrintStatus expected;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.why;
}

class Refusal : public CupsTest, public ::testing::WithParamInterface<RefusalCase> {};

// Selects the printer while it still works, breaks the queue before or during drawing, and expects
// printSheet to return the matching status with no job left. Afterwards the queue is mended,
// because the other tests share it.
TEST_P(Refusal, NoJobIsLeftAndTheUserIsToldWhatToDo) {
    const RefusalCase& c = GetParam();
    const QString queue = e2e::queueName();
    // Takes the list by value since it edits it. {"cupsreject", "%Q"} becomes the program
    // cupsreject with the queue's name as its argument. Placeholders are replaced inside longer
    // strings too, as in the device address of the spare queue below.
    auto runCommand = [&](QStringList cmd) {
        if (cmd.isEmpty())
            return true;
        cmd.replaceInStrings(QStringLiteral("%Q"), queue);
        cmd.replaceInStrings(QStringLiteral("%OUT"), e2e::outputDir());
        cmd.replaceInStrings(QStringLiteral("%PPD"), e2e::ppdPath());
        const QString program = cmd.takeFirst();
        return e2e::run(program, cmd).has_value();
    };
    // A second queue to remove, so the shared queue stays for the other tests.
    ASSERT_TRUE(runCommand({QStringLiteral("lpadmin"), QStringLiteral("-p"), QStringLiteral("rikomin-spare"),
                            QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("rikomin-store:%OUT"),
                            QStringLiteral("-P"), QStringLiteral("%PPD")}));
    QPrinter printer(QPrinter::HighResolution);
    // contains compares whole entries, so a case is aimed at the spare queue when its command
    // names it as a separate argument. Commands with %Q act on the shared queue.
    const QString target = c.before.contains(QStringLiteral("rikomin-spare")) ? QStringLiteral("rikomin-spare") : queue;
    ASSERT_TRUE(printing::selectPrinter(printer, target));
    ASSERT_TRUE(runCommand(c.before)) << c.why;

    const int jobsBefore = e2e::jobCount();
    const int storedBefore = static_cast<int>(e2e::storedJobs().size());
    FakePictures fake;
    printing::SheetPictures pictures = fake.pictures();
    bool broke = false;
    // The init-capture copies the original function before the member is overwritten; calling the
    // member from inside would recurse without end. The written return type hands on the picture
    // by reference, where a deduced one would return a temporary copy.
    pictures.selectGlyph = [&, select = pictures.selectGlyph](std::int32_t code) -> const QImage& {
        // Breaks the queue once, at the first glyph, when printing is already under way. EXPECT is
        // used because ASSERT returns without a value, which a lambda returning a picture does not
        // allow.
        if (!broke) {
            broke = true;
            EXPECT_TRUE(runCommand(c.whileDrawing)) << c.why;
        }
        return select(code);
    };
    const auto r = printing::printSheet(printer, tableOf({{12, 3, 1}, {45, 6, 1}}), 0, {true, true}, pictures);
    EXPECT_FALSE(r.ok) << c.why;
    EXPECT_EQ(r.status, c.expected) << c.why << ": " << r.message.toStdString();
    // Whatever the cause, the message must point to the print set-up by its name on screen and
    // name the printer concerned.
    EXPECT_TRUE(r.message.contains(QStringLiteral("「印刷設定」"))) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(target)) << r.message.toStdString();
    EXPECT_EQ(e2e::jobCount(), jobsBefore) << c.why << ": no job left behind";
    EXPECT_EQ(e2e::storedJobs().size(), storedBefore) << c.why;

    // Mended, the same printer object prints again.
    ASSERT_TRUE(runCommand(c.after)) << c.why;
    // The spare queue is gone for good in its case, so printing again is tried on the shared queue
    // alone. It uses fresh pictures without the wrapper that breaks the queue.
    if (target == queue) {
        const auto again = printing::printSheet(printer, tableOf({{12, 3, 1}}), 0, {}, fake.pictures());
        EXPECT_TRUE(again.ok) << c.why << ": " << again.message.toStdString();
        EXPECT_EQ(e2e::waitForStoredJobs(storedBefore + 1).size(), storedBefore + 1);
    }
    // The result is ignored on purpose: in the case that removed the spare queue there is nothing
    // left to delete, and the command fails.
    runCommand({QStringLiteral("lpadmin"), QStringLiteral("-x"), QStringLiteral("rikomin-spare")});
}

// The same cupsreject appears twice with different results. Run before printing, it is found by
// the check of the queue and gives PrinterRejecting; run at the first glyph, it comes after that
// check, so the refusal appears at submission and gives NotSent.
INSTANTIATE_TEST_SUITE_P(
    Queues, Refusal,
    ::testing::Values(RefusalCase{"printer removed after it was chosen",
                                  {QStringLiteral("lpadmin"), QStringLiteral("-x"), QStringLiteral("rikomin-spare")},
                                  {},
                                  {},
                                  PrintStatus::PrinterNotFound},
                      RefusalCase{"queue stopped: a job would wait there unprinted",
                                  {QStringLiteral("cupsdisable"), QStringLiteral("%Q")},
                                  {},
                                  {QStringLiteral("cupsenable"), QStringLiteral("%Q")},
                                  PrintStatus::PrinterStopped},
                      RefusalCase{"queue rejecting jobs",
                                  {QStringLiteral("cupsreject"), QStringLiteral("%Q")},
                                  {},
                                  {QStringLiteral("cupsaccept"), QStringLiteral("%Q")},
                                  PrintStatus::PrinterRejecting},
                      RefusalCase{"queue starts rejecting while the page is drawn: Qt's submit fails",
                                  {},
                                  {QStringLiteral("cupsreject"), QStringLiteral("%Q")},
                                  {QStringLiteral("cupsaccept"), QStringLiteral("%Q")},
                                  PrintStatus::NotSent}));

} // namespace
