// The print service stops between the printer set-up and the click. Runs as a
// test of its own under with-cups.sh, as it ends that server.
#include "cups_fixture.h"
#include "fake_pictures.h"

#include "printing/print_job.h"
#include "printing/printer_setup.h"

#include "generation/problem.h"

#include <QElapsedTimer>
#include <QPrinter>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

bool schedulerRunning() {
    const auto out = e2e::run(QStringLiteral("lpstat"), {QStringLiteral("-r")});
    return out && !out->contains(QLatin1String("not running"));
}

TEST(SpoolerDown, ChosenPrinterReportsTheServiceAndNoPrinterIsLeft) {
    const pid_t pid = qEnvironmentVariableIntValue("RIKOMIN_CUPSD_PID");
    if (e2e::queueName().isEmpty() || pid <= 0)
        GTEST_SKIP() << "needs the private CUPS server: run under tests/e2e/with-cups.sh";

    QPrinter chosen(QPrinter::HighResolution);
    ASSERT_TRUE(printing::selectPrinter(chosen, e2e::queueName()));
    // Stopped by the process id the wrapper started it with.
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    QElapsedTimer clock;
    clock.start();
    while (schedulerRunning() && clock.elapsed() < 30000)
        QThread::msleep(50);
    ASSERT_FALSE(schedulerRunning());

    printing::testing::FakePictures pictures;
    generation::Table table;
    table.at(1) = {12, 3, 1};
    const auto r = printing::printSheet(chosen, table, 0, {}, pictures.pictures());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, printing::PrintStatus::ServiceDown) << r.message.toStdString();
    // Another printer chosen in 印刷設定 would not mend it: no such advice.
    EXPECT_TRUE(r.message.contains(QStringLiteral("印刷サービス（CUPS）に接続できません"))) << r.message.toStdString();
    EXPECT_TRUE(r.hint.isEmpty()) << r.hint.toStdString();
    EXPECT_TRUE(pictures.selected().empty()) << "nothing is drawn for a job that cannot be sent";

    // A printer object made now finds no printer at all.
    QPrinter fresh(QPrinter::HighResolution);
    const auto none = printing::printSheet(fresh, table, 0, {}, pictures.pictures());
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.status, printing::PrintStatus::NoPrinter) << none.message.toStdString();
    EXPECT_TRUE(none.message.contains(QStringLiteral("「印刷設定」")));
}

} // namespace
