// The print service itself goes away in the middle of a click of five sheets:
// the sheets sent before arrive whole, the click stops with one message, and
// the window stays usable; a later click says the same instead of hanging or
// crashing. Ends its server on purpose, so it runs under a with-cups.sh of its
// own.
#include "../shell/form_controls.h"
#include "window_e2e_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>

#include <csignal>
#include <gtest/gtest.h>

using shell::testing::ui;

namespace {

const QString kServiceDown = QStringLiteral(
    "印刷サービス（CUPS）に接続できません。印刷サービスが動いているか確かめてから、もう一度印刷してください。");

using generation::KindId;

bool processAlive(pid_t pid) {
    return QDir(QStringLiteral("/proc/%1").arg(pid)).exists();
}

class SpoolerDown : public e2e::WindowTest {};

TEST_F(SpoolerDown, AfterSheetTwoOfFiveTheClickStopsWithTheMessageAndTheWindowStaysUsable) {
    const pid_t pid = qEnvironmentVariableIntValue("RIKOMIN_CUPSD_PID");
    ASSERT_GT(pid, 0);
    constexpr int kSheets = 5;
    constexpr int kBreakAfter = 2;
    constexpr std::uint64_t kSeed = 77;
    const auto paper = e2e::queueDefaultPaper();
    ASSERT_TRUE(paper);
    ui(*form).SpinEdit1->setText(QString::number(kSheets));
    e2e::seedWindow(*form, kSeed);
    const auto expected = e2e::expectedSheets(KindId::K66x3, kSheets, 0, kSeed);
    const int storedBefore = static_cast<int>(e2e::storedJobs().size());

    bool stopped = false;
    const e2e::ClickLog log = e2e::click(*form, ui(*form).Button5, [&](QProgressDialog& progress) {
        if (stopped || progress.value() != kBreakAfter)
            return;
        // Only once the two jobs are stored, then the server is ended by the
        // process id it was started with.
        if (e2e::waitForStored(storedBefore + kBreakAfter, 30).size() != storedBefore + kBreakAfter)
            return;
        ::kill(pid, SIGTERM);
        QElapsedTimer clock;
        clock.start();
        while (processAlive(pid) && clock.elapsed() < 30000)
            QThread::msleep(20);
        stopped = !processAlive(pid);
    });
    ASSERT_TRUE(stopped) << "the server was ended after sheet 2";

    ASSERT_EQ(log.messages.size(), 1) << log.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(e2e::isJapanese(log.messages.front()));
    // The command line's words: the service is not running. Choosing another
    // printer in 印刷設定 cannot mend that, so the message does not send the
    // user there.
    EXPECT_EQ(log.messages.front(), kServiceDown) << log.messages.front().toStdString();
    EXPECT_EQ(log.enabledWithDialog, 0);
    EXPECT_TRUE(form->isEnabled());

    const QStringList stored = e2e::storedJobs();
    ASSERT_EQ(stored.size(), storedBefore + kBreakAfter);
    for (int k = 0; k < kBreakAfter; ++k)
        e2e::expectSheet(stored[storedBefore + k], expected[static_cast<std::size_t>(k)], 0, {true, false},
                         form->controller().printer(), *paper, false, "sheet " + std::to_string(k + 1));

    // The next click finds the service still gone: the same message, at once,
    // and the window is enabled again.
    ui(*form).SpinEdit1->setText(QStringLiteral("1"));
    const e2e::ClickLog again = e2e::click(*form, ui(*form).Button3);
    ASSERT_EQ(again.messages.size(), 1);
    EXPECT_EQ(again.messages.front(), kServiceDown) << again.messages.front().toStdString();
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(e2e::storedJobs().size(), stored.size());
}

} // namespace
