// The main window printing to the private CUPS queue: a click of a kind
// button makes one whole one-page job per sheet, with the pictures where the
// layout puts them; counts that make nothing send nothing; the progress dialog
// of a click of several sheets, and its cancel. Run under with-cups.sh.
#include "../shell/form_controls.h"
#include "window_e2e_support.h"

#include "printing/printer_setup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using shell::testing::ui;

namespace {

using e2e::WindowTest;
using generation::KindId;
using shell::TForm1;

struct ClickCase {
    const char* why;
    const char* paper;  // the queue's default paper for the case; nullptr keeps A4
    const char* button; // the kind button's name
    KindId kind;
    int itemIndex;
    bool nameHeader;
    bool answers;
};

// Opens 印刷設定 and runs `act` on Qt's dialog once it is up (act closes it);
// whether the dialog was seen.
bool inPrinterSetUp(TForm1& form, const std::function<void(QPrintDialog&)>& act) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog || seen)
            return;
        seen = true;
        act(*dialog);
    });
    poll.start(20);
    form.BitBtn1Click(nullptr);
    return seen;
}

void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << c.why;
}

class ThreeSheets : public WindowTest, public ::testing::WithParamInterface<ClickCase> {
protected:
    void TearDown() override {
        if (!e2e::queueName().isEmpty() && GetParam().paper)
            e2e::runCommand({QStringLiteral("lpadmin"), QStringLiteral("-p"), QStringLiteral("%Q"),
                             QStringLiteral("-o"), QStringLiteral("PageSize=A4")},
                            e2e::queueName());
        WindowTest::TearDown();
    }
};

TEST_P(ThreeSheets, ThreeWholeOnePageJobsWithEveryPictureInPlace) {
    const ClickCase& c = GetParam();
    if (c.paper) {
        ASSERT_TRUE(e2e::runCommand({QStringLiteral("lpadmin"), QStringLiteral("-p"), QStringLiteral("%Q"),
                                     QStringLiteral("-o"), QStringLiteral("PageSize=") + QLatin1String(c.paper)},
                                    e2e::queueName()));
        ASSERT_TRUE(printing::selectPrinter(form->controller().printer(), e2e::queueName()));
    }
    const auto paper = e2e::queueDefaultPaper();
    ASSERT_TRUE(paper);
    ui(*form).SpinEdit1->setText(QStringLiteral("3"));
    ui(*form).RadioGroup1->setItemIndex(c.itemIndex);
    ui(*form).CheckBox1->setChecked(c.nameHeader);
    ui(*form).CheckBox3->setChecked(c.answers);
    constexpr std::uint64_t kSeed = 20240401;
    e2e::seedWindow(*form, kSeed);
    const auto expected = e2e::expectedSheets(c.kind, 3, c.itemIndex, kSeed);
    ASSERT_EQ(expected.size(), 3u);

    const int jobsBefore = e2e::jobCount();
    const int storedBefore = static_cast<int>(e2e::storedJobs().size());
    const e2e::ClickLog log = e2e::click(*form, ui(*form).button(c.button));

    EXPECT_TRUE(log.messages.isEmpty()) << log.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(e2e::jobCount(), jobsBefore + 3) << "exactly one job per sheet";
    const QStringList stored = e2e::waitForStored(storedBefore + 3, 30);
    ASSERT_EQ(stored.size(), storedBefore + 3);
    // The sheets printed are the ones the driver makes from the seed.
    for (int position = 1; position <= generation::kMaxFilledPosition; ++position)
        ASSERT_EQ(form->controller().state().ProblemTable.at(position), expected.back().at(position))
            << "entry " << position;
    const std::string_view caption = generation::kind(c.kind).caption;
    for (int k = 0; k < 3; ++k) {
        e2e::expectSheet(stored[storedBefore + k], expected[static_cast<std::size_t>(k)], c.itemIndex,
                         {c.nameHeader, c.answers}, form->controller().printer(), *paper, true,
                         std::string(c.why) + ", sheet " + std::to_string(k + 1));
        EXPECT_EQ(e2e::jobRecord(stored[storedBefore + k], QStringLiteral("title")),
                  QStringLiteral("かけ算 %1 %2/3")
                      .arg(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())))
                      .arg(k + 1))
            << "a name each teacher finds on a shared queue";
    }
    EXPECT_EQ(e2e::pendingJobs(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ThreeSheets,
    ::testing::Values(ClickCase{"33x2: ten problems, two-digit layout, name header, A4", nullptr, "Button3",
                                KindId::K33x2, 0, true, false},
                      ClickCase{"***x*: forty problems, mixed layouts, answers, no header, JIS B5", "B5", "Button14",
                                KindId::Ksssx, 5, false, true},
                      ClickCase{"333x2 633x2: twenty-five problems, three-digit, header and answers, Letter", "Letter",
                                "Button11", KindId::K333x2, 3, true, true}));

// With queues but no default destination, a window whose printer nobody
// chose prints nowhere and says so (Qt alone would take the first queue it
// lists).
TEST(NoDefault, AWindowWithoutAChosenPrinterSendsNothingWhenTheServiceHasNoDefault) {
    const QString queue = e2e::queueName();
    if (queue.isEmpty())
        GTEST_SKIP() << "needs the private CUPS server: run under tests/e2e/with-cups.sh";
    const QString device = QStringLiteral("rikomin-store:%OUT");
    for (const char* name : {"aaa-first", "zz-gone"})
        ASSERT_TRUE(
            e2e::runCommand({QStringLiteral("lpadmin"), QStringLiteral("-p"), QLatin1String(name), QStringLiteral("-E"),
                             QStringLiteral("-v"), device, QStringLiteral("-P"), QStringLiteral("%PPD")},
                            queue));
    ASSERT_TRUE(e2e::runCommand({QStringLiteral("lpadmin"), QStringLiteral("-d"), QStringLiteral("zz-gone")}, queue));
    ASSERT_TRUE(e2e::runCommand({QStringLiteral("lpadmin"), QStringLiteral("-x"), QStringLiteral("zz-gone")}, queue));
    const auto restore = qScopeGuard([&] {
        e2e::runCommand({QStringLiteral("lpadmin"), QStringLiteral("-d"), QStringLiteral("%Q")}, queue);
        e2e::runCommand({QStringLiteral("lpadmin"), QStringLiteral("-x"), QStringLiteral("aaa-first")}, queue);
    });

    TForm1 form;
    form.setGlyphStore(&e2e::glyphStore());
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(printing::hasNoPrinter(form.controller().printer())) << "no queue is taken at start";
    const int jobsBefore = e2e::allJobs();
    const e2e::ClickLog log = e2e::click(form, ui(form).Button20);
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages.front().contains(QStringLiteral("プリンターが見つかりません")))
        << log.messages.front().toStdString();
    EXPECT_EQ(e2e::allJobs(), jobsBefore) << "nothing on any queue";
    EXPECT_TRUE(printing::hasNoPrinter(form.controller().printer()));
    EXPECT_TRUE(form.isEnabled());
}

// With nothing chosen yet (a fresh window on a desktop whose print service
// has a default queue), 印刷設定 opens on the default queue. A cancel leaves
// nothing chosen and the page as it was; OK keeps the queue, on its paper.
TEST(DefaultQueue, ThePrinterSetUpOpensOnItAndOnlyOkKeepsIt) {
    const QString queue = e2e::queueName();
    if (queue.isEmpty())
        GTEST_SKIP() << "needs the private CUPS server: run under tests/e2e/with-cups.sh";
    // The queue's paper differs from a fresh window's A4, so a page taken
    // over from the queue shows.
    ASSERT_TRUE(e2e::runCommand({QStringLiteral("lpadmin"), QStringLiteral("-p"), QStringLiteral("%Q"),
                                 QStringLiteral("-o"), QStringLiteral("PageSize=Letter")},
                                queue));
    const auto restore = qScopeGuard([&] {
        e2e::runCommand({QStringLiteral("lpadmin"), QStringLiteral("-p"), QStringLiteral("%Q"), QStringLiteral("-o"),
                         QStringLiteral("PageSize=A4")},
                        queue);
    });

    TForm1 form;
    form.setGlyphStore(&e2e::glyphStore());
    form.show();
    QApplication::processEvents();
    QPrinter& printer = form.controller().printer();
    ASSERT_TRUE(printing::hasNoPrinter(printer));
    const QPageLayout layoutBefore = printer.pageLayout();
    ASSERT_NE(layoutBefore.pageSize().id(), QPageSize::Letter);

    QString shown;
    ASSERT_TRUE(inPrinterSetUp(form, [&](QPrintDialog& dialog) {
        if (auto* destinations = dialog.findChild<QComboBox*>(QStringLiteral("printers")))
            shown = destinations->currentText();
        dialog.reject(); // キャンセル
    }));
    EXPECT_TRUE(shown.contains(queue)) << shown.toStdString();
    EXPECT_TRUE(printing::hasNoPrinter(printer)) << "chosen after a cancel: " << printer.printerName().toStdString();
    EXPECT_TRUE(printer.pageLayout().isEquivalentTo(layoutBefore));

    ASSERT_TRUE(inPrinterSetUp(form, [](QPrintDialog& dialog) { dialog.accept(); })); // OK
    EXPECT_EQ(printer.outputFormat(), QPrinter::NativeFormat);
    EXPECT_EQ(printer.printerName(), queue);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::Letter);
}

// 印刷設定 opened on a file output shows that file, and a cancel leaves
// printer, file and paper exactly as they were: the next click writes the
// file on its paper and sends nothing to the queue.
TEST_F(WindowTest, CancellingThePrinterSetUpChangesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("r.pdf"));
    // As the set-up leaves it after "print to file r.pdf, JIS B5, OK".
    form->controller().printer().setOutputFileName(file);
    ASSERT_TRUE(form->controller().printer().setPageSize(QPageSize(QPageSize::B5)));
    const QPageLayout layoutBefore = form->controller().printer().pageLayout();

    // Opened twice: looked at and cancelled; then moved to the queue and cancelled.
    for (const bool moveToQueue : {false, true}) {
        QString shownDestination;
        QString shownFile;
        const bool sawDialog = inPrinterSetUp(*form, [&](QPrintDialog& dialog) {
            auto* destinations = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
            if (destinations)
                shownDestination = destinations->currentText();
            if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("filename")))
                shownFile = edit->text();
            if (moveToQueue && destinations)
                destinations->setCurrentIndex(destinations->findText(e2e::queueName()));
            dialog.reject(); // キャンセル
        });
        ASSERT_TRUE(sawDialog);
        EXPECT_TRUE(shownDestination.contains(QStringLiteral("PDF"))) << shownDestination.toStdString();
        EXPECT_EQ(shownFile, file);
    }

    EXPECT_EQ(form->controller().printer().outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(form->controller().printer().outputFileName(), file);
    EXPECT_TRUE(form->controller().printer().pageLayout().isEquivalentTo(layoutBefore));
    const int jobsBefore = e2e::allJobs();
    const e2e::ClickLog log = e2e::click(*form, ui(*form).Button3);
    EXPECT_TRUE(log.messages.isEmpty()) << log.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QFileInfo(file).isFile()) << "the click wrote the file";
    EXPECT_EQ(e2e::allJobs(), jobsBefore) << "and sent nothing to the queue";
    const std::optional<e2e::PdfFacts> facts = e2e::pdfFacts(file);
    ASSERT_TRUE(facts.has_value());
    const QSizeF b5 = QPageSize(QPageSize::B5).size(QPageSize::Point);
    EXPECT_NEAR(facts->pagePoints.width(), b5.width(), 1.0);
    EXPECT_NEAR(facts->pagePoints.height(), b5.height(), 1.0);
}

// An option of the set-up dialog's own page (Qt keeps those in its CUPS
// engine, not in QPrinter's API) goes with every job of a click.
TEST_F(WindowTest, AnOptionChosenInThePrinterSetUpGoesWithTheJob) {
    QStringList combos;
    bool chosen = false;
    inPrinterSetUp(*form, [&](QPrintDialog& dialog) {
        for (auto* c : dialog.findChildren<QComboBox*>())
            combos << c->objectName();
        // Odd pages only (all pages, odd, even): CUPS's page-set.
        if (auto* pageSet = dialog.findChild<QComboBox*>(QStringLiteral("pageSetCombo"));
            pageSet && pageSet->count() == 3 && pageSet->isEnabled()) {
            pageSet->setCurrentIndex(1);
            chosen = true;
        }
        dialog.accept(); // OK
    });
    ASSERT_TRUE(chosen) << combos.join(QLatin1Char(' ')).toStdString();
    ASSERT_EQ(form->controller().printer().printerName(), e2e::queueName());

    const int storedBefore = static_cast<int>(e2e::storedJobs().size());
    const e2e::ClickLog log = e2e::click(*form, ui(*form).Button3);
    EXPECT_TRUE(log.messages.isEmpty()) << log.messages.join(QLatin1Char('|')).toStdString();
    const QStringList stored = e2e::waitForStored(storedBefore + 1, 30);
    ASSERT_EQ(stored.size(), storedBefore + 1);
    const QString options = e2e::jobRecord(stored.last(), QStringLiteral("options"));
    EXPECT_TRUE(options.contains(QStringLiteral("page-set=odd"))) << options.toStdString();
}

// Copies chosen for the printer multiply every sheet; the progress says so,
// and each job asks the queue for them.
TEST_F(WindowTest, ThePrintersCopiesAreShownInTheProgress) {
    form->controller().printer().setCopyCount(3);
    ui(*form).SpinEdit1->setText(QStringLiteral("2"));
    const int storedBefore = static_cast<int>(e2e::storedJobs().size());
    const e2e::ClickLog log = e2e::click(*form, ui(*form).Button3);
    EXPECT_TRUE(log.messages.isEmpty()) << log.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(log.progressLabels,
              (QStringList{QStringLiteral("1 / 2 枚（各3部）"), QStringLiteral("2 / 2 枚（各3部）")}));
    const QStringList stored = e2e::waitForStored(storedBefore + 2, 30);
    ASSERT_EQ(stored.size(), storedBefore + 2);
    EXPECT_EQ(e2e::jobRecord(stored.last(), QStringLiteral("copies")), QStringLiteral("3"));
}

class NoSheet : public WindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NoSheet, CountThatMakesNoSheetSendsNothingAndShowsNothing) {
    ui(*form).SpinEdit1->setText(QString::fromUtf8(GetParam()));
    const int jobsBefore = e2e::jobCount();
    const int storedBefore = static_cast<int>(e2e::storedJobs().size());
    const e2e::ClickLog log = e2e::click(*form, ui(*form).Button3);
    // A job is submitted before the click returns, so it would be listed now.
    EXPECT_EQ(e2e::jobCount(), jobsBefore);
    EXPECT_EQ(e2e::storedJobs().size(), storedBefore);
    EXPECT_EQ(log.ticksWithDialog, 0) << "neither progress nor message";
    EXPECT_TRUE(form->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Counts, NoSheet, ::testing::Values("0", "", "-3", "-"));

struct ProgressCase {
    const char* why;
    int sheets;
    int cancelAfter; // the sheet after which 中止 is pressed; 0 never
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.why;
}

class Progress : public WindowTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(Progress, ModalProgressWhileTheWindowIsLockedAndCancelBetweenSheets) {
    const ProgressCase& c = GetParam();
    ui(*form).SpinEdit1->setText(QString::number(c.sheets));
    ui(*form).RadioGroup1->setItemIndex(1);
    constexpr std::uint64_t kSeed = 7;
    e2e::seedWindow(*form, kSeed);
    const auto expected = e2e::expectedSheets(KindId::K63x2, c.sheets, 1, kSeed);
    const auto paper = e2e::queueDefaultPaper();
    ASSERT_TRUE(paper);
    const int jobsBefore = e2e::jobCount();
    const int storedBefore = static_cast<int>(e2e::storedJobs().size());

    bool cancelled = false;
    bool triedAgain = false;
    QString labelAtCancel;
    const e2e::ClickLog log = e2e::click(*form, ui(*form).Button6, [&](QProgressDialog& progress) {
        if (!triedAgain) {
            // A kind button pressed during the click must start nothing.
            triedAgain = true;
            ui(*form).Button3->click();
        }
        if (!cancelled && c.cancelAfter > 0 && progress.value() == c.cancelAfter) {
            for (QPushButton* b : progress.findChildren<QPushButton*>()) {
                if (b->text() == QStringLiteral("中止")) {
                    cancelled = true;
                    labelAtCancel = progress.labelText();
                    b->click();
                }
            }
        }
    });

    const int sent = c.cancelAfter > 0 ? c.cancelAfter : c.sheets;
    EXPECT_EQ(cancelled, c.cancelAfter > 0) << "a 中止 button, pressed after the sheet";
    if (c.cancelAfter > 0) {
        EXPECT_EQ(labelAtCancel, QStringLiteral("%1 / %2 枚").arg(c.cancelAfter).arg(c.sheets));
    }
    QStringList labels;
    for (int k = 1; c.sheets > 1 && k <= sent; ++k)
        labels << QStringLiteral("%1 / %2 枚").arg(k).arg(c.sheets);
    EXPECT_EQ(log.progressLabels, labels) << "the label counts the sheets sent";
    EXPECT_EQ(log.ticksWithDialog > 0, c.sheets > 1) << "a progress dialog exactly for more than one sheet";
    EXPECT_EQ(log.enabledWithDialog, 0) << "the window is disabled while the click runs";
    EXPECT_EQ(log.progressNotModal, 0) << "the progress dialog is the modal window";
    if (c.cancelAfter > 0) {
        EXPECT_EQ(log.messages, QStringList{QStringLiteral("%1枚のうち%2枚を送りました。").arg(c.sheets).arg(sent)})
            << "after 中止, how many went out";
    } else {
        EXPECT_TRUE(log.messages.isEmpty());
    }
    EXPECT_TRUE(form->isEnabled());
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) && w->isVisible()) << "the progress dialog is gone";
    }

    // Exactly the sheets before the cancel, each whole; none waits.
    EXPECT_EQ(e2e::jobCount(), jobsBefore + sent) << "no job after the cancel";
    const QStringList stored = e2e::waitForStored(storedBefore + sent, 30);
    ASSERT_EQ(stored.size(), storedBefore + sent);
    EXPECT_EQ(e2e::pendingJobs(), 0);
    for (int k = 0; k < sent; ++k)
        e2e::expectSheet(stored[storedBefore + k], expected[static_cast<std::size_t>(k)], 1, {true, false},
                         form->controller().printer(), *paper, false,
                         std::string(c.why) + ", sheet " + std::to_string(k + 1));
}

INSTANTIATE_TEST_SUITE_P(Clicks, Progress,
                         ::testing::Values(ProgressCase{"one sheet: no progress dialog", 1, 0},
                                           ProgressCase{"three sheets run to the end", 3, 0},
                                           ProgressCase{"cancel after the first of four", 4, 1},
                                           ProgressCase{"cancel after the third of four", 4, 3}));

// Posts a mouse click on a button the moment the window is disabled, as a
// double-click or an impatient second click arrives while a sheet prints.
class ClickWhileDisabled : public QObject {
public:
    ClickWhileDisabled(QWidget& window, QWidget& target) : window_(window), target_(target) {
        window_.installEventFilter(this);
    }
    bool posted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::EnabledChange && !window_.isEnabled() && !posted) {
            posted = true;
            const QPointF at = QRectF(target_.rect()).center();
            const QPointF global = target_.mapToGlobal(at);
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(
                    &target_,
                    new QMouseEvent(type, at, global, Qt::LeftButton,
                                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
        }
        return false;
    }

private:
    QWidget& window_;
    QWidget& target_;
};

TEST_F(WindowTest, AClickThatArrivesWhileTheWindowIsDisabledIsDropped) {
    ui(*form).SpinEdit1->setText(QStringLiteral("1"));
    const int jobsBefore = e2e::jobCount();
    const int storedBefore = static_cast<int>(e2e::storedJobs().size());
    // The posted click is real input: on an enabled button it prints.
    {
        const QPointF at = QRectF(ui(*form).Button3->rect()).center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                ui(*form).Button3,
                new QMouseEvent(type, at, ui(*form).Button3->mapToGlobal(at), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
        QApplication::processEvents();
        ASSERT_EQ(e2e::jobCount(), jobsBefore + 1) << "a posted click on the enabled button prints a sheet";
    }

    ClickWhileDisabled second(*form, *ui(*form).Button3);
    const e2e::ClickLog log = e2e::click(*form, ui(*form).Button3);
    ASSERT_TRUE(second.posted) << "the second click arrived while the window was disabled";
    // Whatever input is still queued is handled now, on the enabled window.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(log.messages.isEmpty());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(e2e::jobCount(), jobsBefore + 2) << "the click printed one sheet and the queued one nothing";
    EXPECT_EQ(e2e::waitForStored(storedBefore + 2, 30).size(), storedBefore + 2);
}

TEST_F(WindowTest, AClickShowsTheWaitCursorUntilItEnds) {
    ui(*form).SpinEdit1->setText(QStringLiteral("3"));
    int ticks = 0;
    int waiting = 0;
    const e2e::ClickLog log = e2e::click(*form, ui(*form).Button3, [&](QProgressDialog&) {
        ++ticks;
        const QCursor* cursor = QApplication::overrideCursor();
        waiting += cursor && cursor->shape() == Qt::WaitCursor ? 1 : 0;
    });
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(waiting, ticks) << "the wait cursor shows while the sheets print";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "and is gone when the click ends";
    EXPECT_TRUE(log.messages.isEmpty());
    EXPECT_TRUE(e2e::waitUntilIdle(30));
}

} // namespace
