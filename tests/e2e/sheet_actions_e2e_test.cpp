// The kind buttons' menu printing to the private CUPS queue: printing from
// the preview sends the sheets shown (and draws what the preview drew), the
// teacher's copy makes 2n jobs in pairs, a cancel between pairs, and a queue
// that refuses the teacher's copy after its pupil's sheet went out. Run under
// with-cups.sh.
#include "../shell/form_controls.h"
#include "window_e2e_support.h"

#include "generation/driver.h"
#include "printing/page_layout.h"
#include "printing/print_job.h"
#include "printing/recording_canvas.h"
#include "shell/sheet_actions.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using shell::testing::ui;

namespace {

using e2e::WindowTest;
using generation::KindId;
using printing::RecordingCanvas;

// Goes both to the form's generator (seedWindow) and to expectedSheets(), so the tests can work
// out the window's problems apart from the window. Both must get the same value, or every
// comparison of sheets fails.
constexpr std::uint64_t kSeed = 1215;

// Returns a copy, as the canvas it reads ends with the hook that made it.
std::vector<RecordingCanvas::Call> callsOf(const RecordingCanvas& c) {
    return c.calls();
}

// Counts jobs and stored files before each test and compares differences afterwards, so what
// earlier tests left in the queue does not matter.
class MenuPrinting : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A skip in the base SetUp returns from that function only and leaves form null. Without
        // this check seedWindow would go through a null pointer.
        if (!form)
            return;
        e2e::seedWindow(*form, kSeed);
        jobsBefore = e2e::jobCount();
        storedBefore = static_cast<int>(e2e::storedJobs().size());
        paper = e2e::queueDefaultPaper();
        // The tests dereference paper without asking again; a fatal failure here keeps the test
        // body from running.
        ASSERT_TRUE(paper);
    }
    void TearDown() override {
        // Some tests shut the queue with cupsreject. Opening it after each test, passed or failed,
        // keeps the next one from being refused. The name is empty when the test was skipped for
        // want of a queue.
        if (!e2e::queueName().isEmpty())
            e2e::runCommand({QStringLiteral("cupsaccept"), QStringLiteral("%Q")}, e2e::queueName());
        WindowTest::TearDown();
    }
    // The jobs of this test, stored by the queue's backend.
    QStringList newJobs(int count) {
        // Relies on the stored files being listed in the order they came. With 5 files before the
        // test and count 3, it waits for 8 and returns those from index 5 on. When the 30 seconds
        // run out the list is shorter, so callers assert its size before they index it.
        const QStringList stored = e2e::waitForStored(storedBefore + count, 30);
        return stored.mid(storedBefore);
    }
    // The sheet count and item index set here must be the ones passed to expectedSheets(), and the
    // two check boxes must match the options given to expectSheet().
    void settings(int sheets, int itemIndex, bool nameHeader, bool answers) {
        ui(*form).SpinEdit1->setText(QString::number(sheets));
        ui(*form).RadioGroup1->setItemIndex(itemIndex);
        ui(*form).CheckBox1->setChecked(nameHeader);
        ui(*form).CheckBox3->setChecked(answers);
    }

    int jobsBefore = 0;
    int storedBefore = 0;
    std::optional<e2e::Paper> paper;
};

TEST_F(MenuPrinting, PrintingFromThePreviewSendsTheSheetsShownAsTheyWereDrawn) {
    settings(3, 5, true, true);
    const auto expected = e2e::expectedSheets(KindId::Ksssx, 3, 5, kSeed);

    // What the preview drew, page by page (the last drawing of each page).
    std::map<int, std::unique_ptr<RecordingCanvas>> previewPages;
    // The map owns the canvas and the caller only borrows the pointer: it is good until the same
    // page is drawn again, which replaces the recording.
    form->actions().previewAlsoDrawOn = [&](int page) {
        previewPages[page] = std::make_unique<RecordingCanvas>();
        return previewPages[page].get();
    };
    // Stays -1 if the preview never opens, which tells that case from a preview without pages.
    int pagesShown = -1;
    form->actions().onPreviewShown = [&](QPrintPreviewDialog& d) {
        // Put off to the event loop, so the hook has returned before anything is triggered. Pages
        // are counted before printing starts. If the action is not found the dialog is closed, and
        // the job count below fails.
        QTimer::singleShot(0, &d, [&] {
            pagesShown = static_cast<int>(previewPages.size());
            if (QAction* print = d.findChild<QAction*>(QStringLiteral("printSheetsAction")))
                print->trigger();
            else
                d.reject();
        });
    };
    // What each job drew: the same paint routine on the printer's page, then
    // the real job.
    std::vector<std::vector<RecordingCanvas::Call>> printed;
    form->controller().sendKeptCopy = [&](const generation::Table& table, int itemIndex,
                                          const printing::SheetOptions& options, printing::SheetNumber job) {
        const auto pictures = form->sheetPictures();
        // Only the width and height go into the layout, so the recorded positions count from the
        // corner of the printable area, not of the paper. expectSheet() adds that offset when it
        // looks at the finished page.
        const QRect page =
            form->controller().printer().pageLayout().paintRectPixels(form->controller().printer().resolution());
        RecordingCanvas canvas;
        printing::paintSheet(canvas,
                             printing::computePageLayout(page.width(), page.height(), itemIndex, options.answers),
                             table, options, *pictures);
        printed.push_back(callsOf(canvas));
        return printing::printSheet(form->controller().printer(), table, itemIndex, options, *pictures, job);
    };

    const e2e::ClickLog log = e2e::watch(*form, [&] { form->actions().showPreview(KindId::Ksssx); });
    EXPECT_TRUE(log.messages.isEmpty()) << log.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(pagesShown, 3) << "one page per sheet";
    EXPECT_EQ(log.progressLabels,
              (QStringList{QStringLiteral("1 / 3 枚"), QStringLiteral("2 / 3 枚"), QStringLiteral("3 / 3 枚")}))
        << "the click's progress";
    // Counts the ticks at which a message or progress dialog was up while the form could still be
    // used; 0 means it was disabled each time watch() looked.
    EXPECT_EQ(log.enabledWithDialog, 0);
    EXPECT_TRUE(form->isEnabled());
    ASSERT_EQ(printed.size(), 3u);
    for (int k = 1; k <= 3; ++k) {
        // Asserted first because operator[] on the map would put in a null pointer for a missing
        // page. Pages count from 1 and jobs from 0: page 1 is held against printed[0].
        ASSERT_TRUE(previewPages.count(k));
        // Two empty recordings would be equal too, so a page has to have drawn something
        // substantial before the comparison means anything.
        EXPECT_GT(previewPages[k]->calls().size(), 100u);
        EXPECT_TRUE(previewPages[k]->calls() == printed[static_cast<std::size_t>(k - 1)])
            << "page " << k << " of the preview draws what its job drew";
    }
    EXPECT_EQ(e2e::jobCount(), jobsBefore + 3) << "one job per sheet";
    const QStringList jobs = newJobs(3);
    ASSERT_EQ(jobs.size(), 3);
    // Only the first job is rendered and read glyph by glyph (k == 0). The others are checked by
    // page count, paper size and number of pictures.
    for (int k = 0; k < 3; ++k)
        e2e::expectSheet(jobs[k], expected[static_cast<std::size_t>(k)], 5, {true, true}, form->controller().printer(),
                         *paper, k == 0, "sheet " + std::to_string(k + 1) + " as previewed");
}

TEST_F(MenuPrinting, ClosingThePreviewPrintsNothing) {
    settings(2, 0, true, false);
    form->actions().onPreviewShown = [](QPrintPreviewDialog& d) { QTimer::singleShot(0, &d, &QDialog::reject); };
    const e2e::ClickLog log = e2e::watch(*form, [&] { form->actions().showPreview(KindId::K33x2); });
    EXPECT_TRUE(log.messages.isEmpty());
    EXPECT_EQ(e2e::jobCount(), jobsBefore);
    // Read without waiting: the line above has shown that no job was made, so there is no file to
    // wait for.
    EXPECT_EQ(e2e::storedJobs().size(), storedBefore);
    EXPECT_TRUE(form->isEnabled());
}

// The text a stored job's page carries, in one line (pdftotext).
QString pageText(const QString& job) {
    // The "-" sends the text to standard output. simplified() turns line breaks and runs of spaces
    // into single spaces, so a phrase such as "No. 2" can be searched for as it stands. A failed
    // run gives an empty text, and the search for the number then fails.
    const std::optional<QString> text = e2e::run(QStringLiteral("pdftotext"), {job, QStringLiteral("-")});
    return text ? text->simplified() : QString();
}

struct CopyOrderCase {
    const char* why;
    // A pointer to the menu item's method, so that one test body can run either order.
    void (shell::SheetActions::*item)(KindId);
    // For each job in sending order: the sheet (0-based) and whether it is the teacher's copy.
    std::vector<std::pair<int, bool>> jobs;
    QStringList progress;
};

// GoogleTest finds this overload by the argument's type and shows the reason in its output;
// otherwise it would print the bytes of the struct.
void PrintTo(const CopyOrderCase& c, std::ostream* os) {
    *os << c.why;
}

class TeacherCopies : public MenuPrinting, public ::testing::WithParamInterface<CopyOrderCase> {};

// Every copy shows the problems of its pupil's sheet with the answers, and
// both carry the same number, so the teacher can match them; the copy is
// headed 先生用（答え）.
TEST_P(TeacherCopies, EachCopyCarriesTheNumberAndProblemsOfItsPupilsSheet) {
    const CopyOrderCase& c = GetParam();
    settings(3, 2, true, false);
    const auto expected = e2e::expectedSheets(KindId::K366x2, 3, 2, kSeed);
    const e2e::ClickLog log = e2e::watch(*form, [&] { (form->actions().*(c.item))(KindId::K366x2); });
    EXPECT_TRUE(log.messages.isEmpty()) << log.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(log.progressLabels, c.progress);
    EXPECT_TRUE(form->isEnabled());
    // Three sheets, each with its copy.
    EXPECT_EQ(e2e::jobCount(), jobsBefore + 6);
    const QStringList jobs = newJobs(6);
    ASSERT_EQ(jobs.size(), 6);
    // The pair gives the sheet and the kind of the job at place j. In the second order the fourth
    // job is {0, true}: sheet 1 once more, now with its answers, so expected[0] serves for two
    // jobs.
    for (std::size_t j = 0; j < c.jobs.size(); ++j) {
        const auto [k, copy] = c.jobs[j];
        const std::string what = "job " + std::to_string(j + 1) + ": sheet " + std::to_string(k + 1) +
                                 (copy ? ", teacher's copy" : ", pupil's");
        // Job 2 is the one rendered (j == 1). In the first order it is the copy of sheet 1, so
        // answers are looked for on the page; in the second it is the pupil's sheet 2.
        e2e::expectSheet(jobs[static_cast<int>(j)], expected[static_cast<std::size_t>(k)], 2, {true, copy},
                         form->controller().printer(), *paper, j == 1, what);
        const QString text = pageText(jobs[static_cast<int>(j)]);
        const QString number = QStringLiteral("No. %1").arg(k + 1);
        EXPECT_TRUE(text.contains(number)) << what << ": " << text.toStdString();
        // Compared with the flag itself, so the heading must stand on a copy and must be missing
        // from a pupil's sheet.
        EXPECT_EQ(text.contains(QStringLiteral("先生用（答え）")), copy) << what << ": " << text.toStdString();
        // Named for the queue's list: the pupil's sheet, then its copy.
        const QString name = QStringLiteral("かけ算 366×2  666×2 %1/3").arg(k + 1);
        EXPECT_EQ(e2e::jobRecord(jobs[static_cast<int>(j)], QStringLiteral("title")),
                  copy ? name + QStringLiteral(" 先生用") : name)
            << what;
    }
    // A failed lpstat gives -1 and so fails here as well.
    EXPECT_EQ(e2e::pendingJobs(), 0);
}

// watch() logs a label only when it changes. With each copy right after its sheet, six jobs are
// expected to give these three labels; copies sent at the end have labels of their own, which
// makes six.
const QStringList kThreeSheets{QStringLiteral("1 / 3 枚"), QStringLiteral("2 / 3 枚"), QStringLiteral("3 / 3 枚")};

INSTANTIATE_TEST_SUITE_P(
    Orders, TeacherCopies,
    ::testing::Values(CopyOrderCase{"each copy after its sheet",
                                    &shell::SheetActions::printWithTeacherCopy,
                                    {{0, false}, {0, true}, {1, false}, {1, true}, {2, false}, {2, true}},
                                    kThreeSheets},
                      CopyOrderCase{"all copies after all sheets",
                                    &shell::SheetActions::printWithTeacherCopyAfter,
                                    {{0, false}, {1, false}, {2, false}, {0, true}, {1, true}, {2, true}},
                                    kThreeSheets + QStringList{QStringLiteral("1 / 3 枚（先生用の控え）"),
                                                               QStringLiteral("2 / 3 枚（先生用の控え）"),
                                                               QStringLiteral("3 / 3 枚（先生用の控え）")}}));

TEST_F(MenuPrinting, CancelDuringATeacherCopyRunLeavesWholePairs) {
    settings(4, 0, false, false);
    bool cancelled = false;
    const e2e::ClickLog log = e2e::watch(
        *form, [&] { form->actions().printWithTeacherCopy(KindId::K63x2); },
        [&](QProgressDialog& progress) {
            // Acts once, when the bar stands at 2. The flag keeps later ticks at the same value
            // from clicking again, and afterwards proves that the button was found.
            if (cancelled || progress.value() != 2)
                return;
            // QProgressDialog has no getter for its cancel button, so it is found among the
            // children by its text.
            for (QPushButton* b : progress.findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("中止")) {
                    cancelled = true;
                    b->click();
                }
        });
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(log.messages, QStringList{QStringLiteral("4枚のうち2枚を送りました。")}) << "what went out is said";
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(e2e::jobCount(), jobsBefore + 4) << "two whole pairs, nothing after the cancel";
    const auto expected = e2e::expectedSheets(KindId::K63x2, 4, 0, kSeed);
    const QStringList jobs = newJobs(4);
    ASSERT_EQ(jobs.size(), 4);
    // Integer division pairs the jobs: j = 0 and 1 belong to sheet 1, j = 2 and 3 to sheet 2, and
    // the odd ones carry the answers. This checks the sending order too.
    for (int j = 0; j < 4; ++j)
        e2e::expectSheet(jobs[j], expected[static_cast<std::size_t>(j / 2)], 0, {false, j % 2 == 1},
                         form->controller().printer(), *paper, false, "job " + std::to_string(j + 1));
}

struct FaultCase {
    const char* why;
    bool fixAndRetry; // the user makes the queue take jobs again and sends the copy again
    // Jobs taken by the queue in all: three pairs make 6; sheet 1's pair and the pupil's sheet 2
    // make 3.
    int jobs;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.why;
}

class TeacherCopyFault : public MenuPrinting, public ::testing::WithParamInterface<FaultCase> {};

// The queue stops taking jobs right after the pupil's sheet 2 went out.
TEST_P(TeacherCopyFault, ThePupilsSheetWithoutItsCopyIsOfferedAgainOrNamed) {
    const FaultCase& c = GetParam();
    settings(3, 0, true, false);
    form->controller().sendKeptCopy = [&](const generation::Table& table, int itemIndex,
                                          const printing::SheetOptions& options, printing::SheetNumber job) {
        const printing::PrintResult r =
            printing::printSheet(form->controller().printer(), table, itemIndex, options, *form->sheetPictures(), job);
        // The index counts jobs from 1: 1 and 2 are sheet 1 and its copy, 3 is the pupil's sheet
        // 2. Shutting the queue once job 3 was taken makes job 4, the copy, the first one refused.
        // Later jobs have other indexes, so a queue opened again stays open.
        if (job.index == 3 && r.ok)
            e2e::runCommand({QStringLiteral("cupsreject"), QStringLiteral("%Q")}, e2e::queueName());
        return r;
    };
    const e2e::ClickLog log = e2e::watch(
        *form, [&] { form->actions().printWithTeacherCopy(KindId::K36x2); }, {},
        [&](QMessageBox& box) {
            // False leaves the box to watch(), which presses OK or rejects it. The printError box
            // is closed that way, and so is a retry box without the wanted button, so the test
            // cannot hang on it.
            if (box.objectName() != QStringLiteral("teacherCopyRetry"))
                return false;
            for (QAbstractButton* b : box.buttons()) {
                if (c.fixAndRetry && b->text() == QStringLiteral("もう一度送る")) {
                    // The queue must be open before the click, since the click sets off the next
                    // attempt to send the copy.
                    e2e::runCommand({QStringLiteral("cupsaccept"), QStringLiteral("%Q")}, e2e::queueName());
                    b->click();
                    return true;
                }
                if (!c.fixAndRetry && b->text() == QStringLiteral("やめる")) {
                    b->click();
                    return true;
                }
            }
            return false;
        });
    // first() needs a list that is not empty.
    ASSERT_GE(log.messageNames.size(), 1);
    EXPECT_EQ(log.messageNames.first(), QStringLiteral("teacherCopyRetry"));
    EXPECT_TRUE(log.messages.first().contains(QStringLiteral("2枚目の先生用の控え")))
        << log.messages.first().toStdString();
    if (c.fixAndRetry) {
        EXPECT_EQ(log.messages.size(), 1) << log.messages.join(QLatin1Char('|')).toStdString();
    } else {
        // Giving up brings a second box after the question, so the order of the names matters
        // here.
        ASSERT_EQ(log.messages.size(), 2);
        EXPECT_EQ(log.messageNames[1], QStringLiteral("printError"));
        EXPECT_TRUE(log.messages[1].startsWith(QStringLiteral("2枚目は、児童用のシートは印刷に送りましたが")))
            << log.messages[1].toStdString();
        EXPECT_TRUE(log.messages[1].contains(QStringLiteral("受け付けていません"))) << "the queue's state";
    }
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(e2e::jobCount(), jobsBefore + c.jobs);
    const auto expected = e2e::expectedSheets(KindId::K36x2, 3, 0, kSeed);
    const QStringList jobs = newJobs(c.jobs);
    ASSERT_EQ(jobs.size(), c.jobs);
    // With three jobs the last is j = 2: sheet 2, even, so the pupil's version without answers.
    for (int j = 0; j < c.jobs; ++j)
        e2e::expectSheet(jobs[j], expected[static_cast<std::size_t>(j / 2)], 0, {true, j % 2 == 1},
                         form->controller().printer(), *paper, false, "job " + std::to_string(j + 1));
}

INSTANTIATE_TEST_SUITE_P(Queue, TeacherCopyFault,
                         ::testing::Values(FaultCase{"fixed and sent again: every pair whole", true, 6},
                                           FaultCase{"given up: sheet 1's pair and sheet 2 alone, named", false, 3}));

TEST_F(MenuPrinting, AQueueRefusingFromTheStartSendsNothingOfATeacherCopyRun) {
    settings(2, 0, true, false);
    // Asserted, because with the queue still open the run would print two pairs and the checks
    // below would say nothing about a refusal.
    ASSERT_TRUE(e2e::runCommand({QStringLiteral("cupsreject"), QStringLiteral("%Q")}, e2e::queueName()));
    const e2e::ClickLog log = e2e::watch(*form, [&] { form->actions().printWithTeacherCopy(KindId::K33x2); });
    // The list has to match as a whole, which also rules out the teacherCopyRetry box: no pupil's
    // sheet went out, so no copy is owed.
    ASSERT_EQ(log.messageNames, QStringList{QStringLiteral("printError")});
    EXPECT_FALSE(log.messages.first().contains(QStringLiteral("枚目"))) << "no sheet is left without its copy";
    EXPECT_EQ(e2e::jobCount(), jobsBefore);
    EXPECT_TRUE(form->isEnabled());
}

} // namespace
