// Milliseconds from the click of a kind button to the last of 30 jobs spooled
// at the private CUPS server. Run under tests/e2e/with-cups.sh (scripts/bench
// does), which provides the server and its queue.
#include "../../tests/shell/form_controls.h"
#include "cups_fixture.h"
#include "printing/printer_setup.h"
#include "shell/startup.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <cstdio>

using shell::testing::ui;

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    shell::configureApplication();
    if (e2e::queueName().isEmpty()) {
        std::fputs("spool_bench: run me under tests/e2e/with-cups.sh\n", stderr);
        return 2;
    }
    shell::MainWindows windows;
    shell::TForm1& form = windows.form1;
    if (!printing::selectPrinter(form.controller().printer(), e2e::queueName()))
        return 1;
    constexpr int kSheets = 30;
    const int before = static_cast<int>(e2e::storedJobs().size());
    ui(form).SpinEdit1->setText(QString::number(kSheets));
    ui(form).RadioGroup1->setItemIndex(5); // 40 problems
    ui(form).CheckBox3->setChecked(true);

    QElapsedTimer clock;
    clock.start();
    ui(form).Button14->click(); // returns once every job has been accepted by the server
    const double submittedMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    while (e2e::storedJobs().size() < before + kSheets && clock.elapsed() < 60000)
        QThread::msleep(2);
    const double storedMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const int arrived = static_cast<int>(e2e::storedJobs().size()) - before;
    std::printf("spool_30_sheets submitted_ms %.0f stored_by_backend_ms %.0f jobs %d\n", submittedMs, storedMs,
                arrived);
    return arrived == kSheets ? 0 : 1;
}
