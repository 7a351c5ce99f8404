// A print server that takes the connection and then says nothing: a click
// ends within the time budget with its own message (not "printer not
// found"), sends nothing, and leaves the window enabled; once the server
// answers again, the next click prints. The silent server is a listener of
// our own on loopback (stall_listener), stopped by its process id. Run under
// with-cups.sh.
#include "window_e2e_support.h"
#include "../shell/form_controls.h"

#include "printing/cups_status.h"
#include "printing/print_job.h"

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

struct StallCase {
    const char* why;
    bool forwardQueueCheck; // the first request (the queue check) is answered by the real server
    const char* alsoSaid;   // nullptr: nothing more
};

void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.why;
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
    EXPECT_LT(took, 15000) << "the click ends in time";
    EXPECT_GE(took, printing::kServerBudgetMs - 500) << "after waiting the budget";
    ASSERT_EQ(log.messages.size(), 1) << log.messages.join(QLatin1Char('|')).toStdString();
    const QString message = log.messages.front();
    EXPECT_TRUE(message.contains(QStringLiteral("応答しません"))) << message.toStdString();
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
                         ::testing::Values(StallCase{"silent from the first request: the queue check waits", false,
                                                     nullptr},
                                           // The job went out whole: it may be queued, so no advice to print again
                                           // without looking at the queue first.
                                           StallCase{"silent after the queue check: the submission waits", true,
                                                     "届いている可能性があります"}));

// A server that answers every request, each after 6 s: the queue check and
// the job together take longer than one budget, yet the sheet prints.
TEST_F(Stall, ASlowServerThatAnswersEachRequestInTimePrints) {
    const QByteArray real = qgetenv("CUPS_SERVER");
    const int realPort = real.mid(real.lastIndexOf(':') + 1).toInt();
    ASSERT_GT(realPort, 0);
    const int storedBefore = static_cast<int>(e2e::storedJobs().size());
    e2e::ClickLog log;
    qint64 took = 0;
    {
        const SilentServer slow({QStringLiteral("--forward"), QString::number(realPort), QStringLiteral("--delay"),
                                 QStringLiteral("6000")});
        ASSERT_GT(slow.port(), 0);
        const ServerSwitch to("127.0.0.1:" + QByteArray::number(slow.port()));
        QElapsedTimer clock;
        clock.start();
        log = e2e::click(*form, ui(*form).Button3);
        took = clock.elapsed();
    }
    std::cout << "a click through a server 6 s slow took " << took << " ms\n";
    EXPECT_TRUE(log.messages.isEmpty()) << log.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_GT(took, printing::kServerBudgetMs) << "more than one budget in all";
    EXPECT_EQ(e2e::waitForStored(storedBefore + 1, 30).size(), storedBefore + 1) << "the sheet arrived";
    EXPECT_TRUE(form->isEnabled());
}

// Started while the service takes connections and never answers: the window
// is there at once, with no printer taken, and 印刷設定 says the service is
// silent instead of opening Qt's dialog, which would wait without a limit.
TEST(SilentAtStart, TheWindowShowsAtOnceAndThePrinterSetUpSaysTheServiceIsSilent) {
    if (e2e::queueName().isEmpty())
        GTEST_SKIP() << "needs the private CUPS server: run under tests/e2e/with-cups.sh";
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
    EXPECT_LT(took, 15000);
    ASSERT_EQ(log.messages.size(), 1) << log.otherDialogs.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(log.messages.front().contains(QStringLiteral("応答しません"))) << log.messages.front().toStdString();
    EXPECT_TRUE(log.otherDialogs.isEmpty()) << "Qt's dialog was not opened";
    EXPECT_TRUE(form.isEnabled());
}

} // namespace
