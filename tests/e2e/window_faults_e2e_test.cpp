// The window's printer fails before or during a click of five sheets: the
// sheets before the fault arrive whole, the click stops with one message in
// Japanese that points to 「印刷設定」, no job is left behind, the window is
// enabled again, and once the queue is mended the next click prints. Run
// under with-cups.sh.
#include "../shell/form_controls.h"
#include "window_e2e_support.h"

#include "printing/printer_setup.h"

#include <QApplication>
#include <QDialog>
#include <QProgressDialog>
#include <QPushButton>

#include <gtest/gtest.h>

using shell::testing::ui;

namespace {

using generation::KindId;

const QString kSpare = QStringLiteral("rikomin-spare");

struct FaultCase {
    const char* why;
    bool spareQueue; // on a queue of its own that may be removed
    int breakAfter;  // sheets sent before the fault; 0 breaks it before the click
    QStringList breakIt;
    QStringList mendIt;
    const char* says; // what the message says went wrong
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.why;
}

const QStringList kAddSpare{QStringLiteral("lpadmin"), QStringLiteral("-p"),  QStringLiteral("%Q"),
                            QStringLiteral("-E"),      QStringLiteral("-v"),  QStringLiteral("rikomin-store:%OUT"),
                            QStringLiteral("-P"),      QStringLiteral("%PPD")};
const QStringList kRemove{QStringLiteral("lpadmin"), QStringLiteral("-x"), QStringLiteral("%Q")};
const QStringList kStop{QStringLiteral("cupsdisable"), QStringLiteral("%Q")};
const QStringList kStart{QStringLiteral("cupsenable"), QStringLiteral("%Q")};
const QStringList kReject{QStringLiteral("cupsreject"), QStringLiteral("%Q")};
const QStringList kAccept{QStringLiteral("cupsaccept"), QStringLiteral("%Q")};

class Fault : public e2e::WindowTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        queue = GetParam().spareQueue ? kSpare : e2e::queueName();
        if (GetParam().spareQueue) {
            ASSERT_TRUE(e2e::runCommand(kAddSpare, kSpare));
            ASSERT_TRUE(printing::selectPrinter(form->controller().printer(), kSpare));
        }
    }
    void TearDown() override {
        if (!queue.isEmpty()) {
            // Whatever the test left, the shared queue takes jobs again.
            e2e::runCommand(kStart, e2e::queueName());
            e2e::runCommand(kAccept, e2e::queueName());
            e2e::runCommand(kRemove, kSpare);
        }
        WindowTest::TearDown();
    }
    QString queue;
};

TEST_P(Fault, SheetsBeforeTheFaultArriveWholeTheClickStopsWithTheMessageAndTheNextClickPrints) {
    const FaultCase& c = GetParam();
    constexpr int kSheets = 5;
    constexpr std::uint64_t kSeed = 55;
    const auto paper = e2e::queueDefaultPaper();
    ASSERT_TRUE(paper);
    ui(*form).SpinEdit1->setText(QString::number(kSheets));
    e2e::seedWindow(*form, kSeed);
    const auto expected = e2e::expectedSheets(KindId::K36x2, kSheets, 0, kSeed);
    const int jobsBefore = e2e::allJobs();
    const int storedBefore = static_cast<int>(e2e::storedJobs().size());

    bool broken = false;
    if (c.breakAfter == 0)
        broken = e2e::runCommand(c.breakIt, queue);
    QString labelAtFault;
    const e2e::ClickLog log = e2e::click(*form, ui(*form).Button9, [&](QProgressDialog& progress) {
        // The value reaches k once sheet k has been sent, and the timer runs
        // again before the next sheet starts: the fault falls between sheets.
        if (broken || progress.value() != c.breakAfter)
            return;
        labelAtFault = progress.labelText();
        // Only once those jobs are done: a queue stopped under a running job
        // would put it back to pending.
        const bool done = e2e::waitForStored(storedBefore + c.breakAfter, 30).size() == storedBefore + c.breakAfter &&
                          e2e::waitUntilIdle(30);
        broken = done && e2e::runCommand(c.breakIt, queue);
    });
    ASSERT_TRUE(broken) << c.why << ": the fault was made";
    if (c.breakAfter > 0) {
        EXPECT_EQ(labelAtFault, QStringLiteral("%1 / %2 枚").arg(c.breakAfter).arg(kSheets));
    }

    ASSERT_EQ(log.messages.size(), 1) << c.why << ": one message, then the click stops";
    const QString message = log.messages.front();
    EXPECT_EQ(log.messageNames.front(), QStringLiteral("printError"));
    EXPECT_TRUE(e2e::isJapanese(message)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("「印刷設定」"))) << message.toStdString();
    EXPECT_TRUE(message.contains(queue)) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << message.toStdString();
    EXPECT_TRUE(log.otherDialogs.isEmpty());
    EXPECT_EQ(log.enabledWithDialog, 0) << "the window stays disabled until the click ends";
    EXPECT_TRUE(form->isEnabled()) << "and is enabled again after it";
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(w->isVisible() && qobject_cast<QDialog*>(w)) << w->metaObject()->className() << " left open";
    }

    // The sheets before the fault, whole; nothing after it, nothing waiting.
    EXPECT_EQ(e2e::pendingJobs(), 0) << c.why << ": no job left behind";
    // (Removing a printer drops its job history; no job can reach it anyway.)
    if (!c.spareQueue) {
        EXPECT_EQ(e2e::allJobs(), jobsBefore + c.breakAfter) << c.why << ": nor one sent and cancelled";
    }
    const QStringList stored = e2e::storedJobs();
    ASSERT_EQ(stored.size(), storedBefore + c.breakAfter) << c.why;
    for (int k = 0; k < c.breakAfter; ++k)
        e2e::expectSheet(stored[storedBefore + k], expected[static_cast<std::size_t>(k)], 0, {true, false},
                         form->controller().printer(), *paper, false,
                         std::string(c.why) + ", sheet " + std::to_string(k + 1));

    // Mended, the same window and printer print the next click.
    ASSERT_TRUE(e2e::runCommand(c.mendIt, queue)) << c.why;
    ui(*form).SpinEdit1->setText(QStringLiteral("2"));
    e2e::seedWindow(*form, kSeed + 1);
    const auto next = e2e::expectedSheets(KindId::K36x2, 2, 0, kSeed + 1);
    const e2e::ClickLog again = e2e::click(*form, ui(*form).Button9);
    EXPECT_TRUE(again.messages.isEmpty()) << again.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(form->isEnabled());
    const QStringList after = e2e::waitForStored(storedBefore + c.breakAfter + 2, 30);
    ASSERT_EQ(after.size(), storedBefore + c.breakAfter + 2) << c.why << ": the next click prints";
    EXPECT_TRUE(e2e::waitUntilIdle(30));
    for (int k = 0; k < 2; ++k)
        e2e::expectSheet(after[storedBefore + c.breakAfter + k], next[static_cast<std::size_t>(k)], 0, {true, false},
                         form->controller().printer(), *paper, false,
                         std::string(c.why) + ", next click, sheet " + std::to_string(k + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Queues, Fault,
    ::testing::Values(FaultCase{"queue stopped before the click", false, 0, kStop, kStart, "停止"},
                      FaultCase{"queue stopped after sheet 2 of 5", false, 2, kStop, kStart, "停止"},
                      FaultCase{"queue rejecting jobs before the click", false, 0, kReject, kAccept, "受け付けて"},
                      FaultCase{"queue starts rejecting after sheet 2 of 5", false, 2, kReject, kAccept, "受け付けて"},
                      FaultCase{"printer removed between the set-up and the click", true, 0, kRemove, kAddSpare,
                                "見つかりません"},
                      FaultCase{"printer removed after sheet 2 of 5", true, 2, kRemove, kAddSpare, "見つかりません"}));

} // namespace
