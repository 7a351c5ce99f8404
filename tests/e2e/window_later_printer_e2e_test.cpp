// A printer that appears after start: the program starts while the print
// service is down, so Qt finds no printer; the service comes up; the next
// click finds the default printer and prints. A printer the user chose is
// never replaced (the stall and fault tests check it keeps its name). Ends
// the wrapper's server and starts one of its own on the same configuration,
// stopped by its process id; run under a with-cups.sh of its own.
#include "../shell/form_controls.h"
#include "window_e2e_support.h"

#include "printing/printer_setup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QThread>

#include <csignal>
#include <gtest/gtest.h>

using shell::testing::ui;

namespace {

bool schedulerRunning() {
    const auto out = e2e::run(QStringLiteral("lpstat"), {QStringLiteral("-r")});
    return out && !out->contains(QLatin1String("not running"));
}

bool waitFor(bool running, int seconds) {
    QElapsedTimer clock;
    clock.start();
    while (schedulerRunning() != running && clock.elapsed() < seconds * 1000LL)
        QThread::msleep(50);
    return schedulerRunning() == running;
}

// The print service started again on the wrapper's configuration.
class LaterServer {
public:
    LaterServer() {
        process_.start(QStringLiteral("cupsd"),
                       {QStringLiteral("-f"), QStringLiteral("-c"), qEnvironmentVariable("RIKOMIN_CUPSD_CONF"),
                        QStringLiteral("-s"), qEnvironmentVariable("RIKOMIN_CUPS_FILES_CONF")});
        if (!process_.waitForStarted(5000))
            return;
        // The wrapper stops it too, should this test not get to.
        QFile pids(qEnvironmentVariable("RIKOMIN_CUPSD_MORE_PIDS"));
        if (pids.open(QIODevice::Append | QIODevice::Text))
            pids.write(QByteArray::number(process_.processId()) + '\n');
    }
    ~LaterServer() {
        process_.terminate(); // SIGTERM to its process id
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    LaterServer(const LaterServer&) = delete;
    LaterServer& operator=(const LaterServer&) = delete;

    bool started() const { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
};

TEST(LaterPrinter, AProgramStartedWithTheServiceDownPrintsOnceItIsUp) {
    const pid_t pid = qEnvironmentVariableIntValue("RIKOMIN_CUPSD_PID");
    if (e2e::queueName().isEmpty() || pid <= 0 || qEnvironmentVariable("RIKOMIN_CUPSD_CONF").isEmpty())
        GTEST_SKIP() << "needs the private CUPS server: run under tests/e2e/with-cups.sh";
    const int storedBefore = static_cast<int>(e2e::storedJobs().size());
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitFor(false, 30)) << "the service is down";

    shell::TForm1 form;
    form.setGlyphStore(&e2e::glyphStore());
    form.show();
    QApplication::processEvents();
    ASSERT_TRUE(printing::hasNoPrinter(form.controller().printer())) << "no printer was found at start";

    // While the service is down, a click says so plainly and prints nothing.
    const e2e::ClickLog down = e2e::click(form, ui(form).Button3);
    ASSERT_EQ(down.messages.size(), 1);
    EXPECT_TRUE(down.messages.front().contains(QStringLiteral("印刷サービス（CUPS）に接続できません")))
        << down.messages.front().toStdString();
    EXPECT_TRUE(form.isEnabled());

    LaterServer server;
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(waitFor(true, 30)) << "the service is up again";

    // Without a visit to 印刷設定 the click finds the default printer.
    ui(form).SpinEdit1->setText(QStringLiteral("2"));
    const e2e::ClickLog up = e2e::click(form, ui(form).Button3);
    EXPECT_TRUE(up.messages.isEmpty()) << up.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(form.controller().printer().printerName(), e2e::queueName());
    EXPECT_EQ(form.controller().printer().outputFormat(), QPrinter::NativeFormat);
    const QStringList stored = e2e::waitForStored(storedBefore + 2, 30);
    ASSERT_EQ(stored.size(), storedBefore + 2) << "both sheets printed";
    const auto paper = e2e::queueDefaultPaper();
    ASSERT_TRUE(paper);
    const auto facts = e2e::pdfFacts(stored.last());
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->pages, 1);
    EXPECT_NEAR(facts->pagePoints.width(), paper->points.width(), 1.0) << "on the queue's paper";
    EXPECT_TRUE(form.isEnabled());
}

} // namespace
