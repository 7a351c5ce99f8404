// A print server that takes the connection and then says nothing: a click
// ends within the time budget with its own message (not "printer not
// found"), sends nothing, and leaves the window enabled; once the server
// answers again, the next click prints. The silent server is a listener of
// our own on loopback (stall_listener), stopped by its process id. Run under
// with-cups.sh.
//
// One click waits out the program's own budget of ten seconds; the others
// run with a budget of one second (four for the slow server), which is the
// same wait in every other respect.
#include "../shell/form_controls.h"
#include "window_e2e_support.h"

#include "printing/cups_status.h"
#include "printing/printer_setup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <iostream>

using shell::testing::ui;

namespace {

// The stalling listener, for the length of a test.
class SilentServer : public e2e::ListenerProcess {
public:
    explicit SilentServer(const QStringList& args) : ListenerProcess(QStringLiteral(STALL_LISTENER), args) {}
};

// Points libcups, and with it Qt and the program, at another server while alive.
class ServerSwitch {
public:
    explicit ServerSwitch(const QByteArray& server) { cupsSetServer(server.constData()); }
    ~ServerSwitch() { cupsSetServer(nullptr); } // back to CUPS_SERVER
    ServerSwitch(const ServerSwitch&) = delete;
    ServerSwitch& operator=(const ServerSwitch&) = delete;
};

// The budget of the tests that need not wait the program's own.
constexpr int kShortBudgetMs = 1000;

struct StallCase {
    const char* why;
    bool forwardQueueCheck; // the first request (the queue check) is answered by the real server
    const char* alsoSaid;   // nullptr: nothing more
    int budgetMs;           // for every request of the click
};

void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.why << ", " << c.budgetMs << " ms";
}

// The message gives the budget in whole seconds, as a person would write it.
QString secondsSaid(int budgetMs) {
    return QStringLiteral("%1 秒").arg(budgetMs / 1000);
}

class Stall : public e2e::WindowTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(Stall, TheClickEndsInTimeWithItsOwnMessageAndTheNextClickPrints) {
    const StallCase& c = GetParam();
    const QByteArray real = qgetenv("CUPS_SERVER");
    const int realPort = real.mid(real.lastIndexOf(':') + 1).toInt();
    ASSERT_GT(realPort, 0);
    QStringList args;
    if (c.forwardQueueCheck)
        args << QStringLiteral("--forward") << QString::number(realPort) << QStringLiteral("--requests")
             << QStringLiteral("1");
    const int jobsBefore = e2e::allJobs();
    const int storedBefore = static_cast<int>(e2e::storedJobs().size());
    const printing::ScopedServerBudget budget(c.budgetMs);

    e2e::ClickLog log;
    qint64 took = 0;
    {
        const SilentServer silent(args);
        ASSERT_GT(silent.port(), 0) << "the listener started";
        const ServerSwitch to("127.0.0.1:" + QByteArray::number(silent.port()));
        QElapsedTimer clock;
        clock.start();
        log = e2e::click(*form, ui(*form).Button3);
        took = clock.elapsed();
    }
    std::cout << c.why << ": the click took " << took << " ms\n";
    EXPECT_LT(took, c.budgetMs + 5000) << "the click ends in time";
    EXPECT_GE(took, c.budgetMs - c.budgetMs / 20) << "after waiting the budget";
    ASSERT_EQ(log.messages.size(), 1) << log.messages.join(QLatin1Char('|')).toStdString();
    const QString message = log.messages.front();
    EXPECT_TRUE(message.contains(QStringLiteral("応答しません"))) << message.toStdString();
    EXPECT_TRUE(message.contains(secondsSaid(c.budgetMs))) << "the budget it waited: " << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("見つかりません"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("接続できません"))) << message.toStdString();
    if (c.alsoSaid) {
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.alsoSaid))) << message.toStdString();
    }
    EXPECT_EQ(log.enabledWithDialog, 0);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(form->controller().printer().printerName(), e2e::queueName()) << "the chosen printer stays";
    EXPECT_EQ(e2e::allJobs(), jobsBefore) << "no job was made";

    // The server answers again: the next click prints.
    const e2e::ClickLog again = e2e::click(*form, ui(*form).Button3);
    EXPECT_TRUE(again.messages.isEmpty()) << again.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(e2e::waitForStored(storedBefore + 1, 30).size(), storedBefore + 1);
    EXPECT_TRUE(form->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Servers, Stall,
                         ::testing::Values(
                             // The program's own budget: the window stays usable through all of it.
                             StallCase{"silent from the first request: the queue check waits", false, nullptr,
                                       printing::kServerBudgetMs},
                             // The job went out whole: it may be queued, so no advice to print again
                             // without looking at the queue first.
                             StallCase{"silent after the queue check: the submission waits", true,
                                       "届いている可能性があります", kShortBudgetMs}));

// A server that answers every request late, yet each within the budget: the
// queue check and the job together take longer than one budget, yet the
// sheet prints. The submission takes about a second longer than the delay,
// as libcups waits up to a second for the server's "100 Continue" before it
// sends the document; hence a budget of four seconds and answers 2.2 s late.
TEST_F(Stall, ASlowServerThatAnswersEachRequestInTimePrints) {
    const QByteArray real = qgetenv("CUPS_SERVER");
    const int realPort = real.mid(real.lastIndexOf(':') + 1).toInt();
    ASSERT_GT(realPort, 0);
    const int storedBefore = static_cast<int>(e2e::storedJobs().size());
    const int budgetMs = 4 * kShortBudgetMs;
    const int delayMs = budgetMs * 55 / 100;
    const printing::ScopedServerBudget budget(budgetMs);
    e2e::ClickLog log;
    qint64 took = 0;
    {
        const SilentServer slow({QStringLiteral("--forward"), QString::number(realPort), QStringLiteral("--delay"),
                                 QString::number(delayMs)});
        ASSERT_GT(slow.port(), 0);
        const ServerSwitch to("127.0.0.1:" + QByteArray::number(slow.port()));
        QElapsedTimer clock;
        clock.start();
        log = e2e::click(*form, ui(*form).Button3);
        took = clock.elapsed();
    }
    std::cout << "a click through a server " << delayMs << " ms slow took " << took << " ms\n";
    EXPECT_TRUE(log.messages.isEmpty()) << log.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_GT(took, budgetMs) << "more than one budget in all";
    EXPECT_EQ(e2e::waitForStored(storedBefore + 1, 30).size(), storedBefore + 1) << "the sheet arrived";
    EXPECT_TRUE(form->isEnabled());
}

// Started while the service takes connections and never answers: the window
// is there at once, with no printer taken, and 印刷設定 says the service is
// silent instead of opening Qt's dialog, which would wait without a limit.
TEST(SilentAtStart, TheWindowShowsAtOnceAndThePrinterSetUpSaysTheServiceIsSilent) {
    if (e2e::queueName().isEmpty())
        GTEST_SKIP() << "needs the private CUPS server: run under tests/e2e/with-cups.sh";
    const printing::ScopedServerBudget budget(kShortBudgetMs);
    const SilentServer silent({});
    ASSERT_GT(silent.port(), 0);
    const ServerSwitch to("127.0.0.1:" + QByteArray::number(silent.port()));
    QElapsedTimer clock;
    clock.start();
    shell::TForm1 form;
    form.setGlyphStore(&e2e::glyphStore());
    form.show();
    QApplication::processEvents();
    const qint64 shown = clock.elapsed();
    std::cout << "the window was shown after " << shown << " ms\n";
    EXPECT_LT(shown, 2000);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(printing::hasNoPrinter(form.controller().printer()));

    clock.restart();
    const e2e::ClickLog log = e2e::watch(form, [&] { form.BitBtn1Click(nullptr); });
    const qint64 took = clock.elapsed();
    EXPECT_LT(took, kShortBudgetMs + 5000);
    EXPECT_GE(took, kShortBudgetMs - kShortBudgetMs / 20) << "after waiting the budget";
    ASSERT_EQ(log.messages.size(), 1) << log.otherDialogs.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(log.messages.front().contains(QStringLiteral("応答しません"))) << log.messages.front().toStdString();
    EXPECT_TRUE(log.messages.front().contains(secondsSaid(kShortBudgetMs))) << log.messages.front().toStdString();
    EXPECT_TRUE(log.otherDialogs.isEmpty()) << "Qt's dialog was not opened";
    EXPECT_TRUE(form.isEnabled());
}

} // namespace
