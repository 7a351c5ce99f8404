// Time from process start to the main window shown, and the resident memory
// then. Start-up happens once per process, so this is a plain program run a
// few times by scripts/bench rather than a Google Benchmark loop.
//   startup_bench            (uses the current Qt platform; offscreen if none)
#include "shell/startup.h"

#include <QApplication>
#include <QFile>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Process start as the kernel recorded it, on the CLOCK_BOOTTIME scale.
double processStartSeconds() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Field 22 (starttime, clock ticks since boot) comes after the ")" that
    // ends the command name.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.value(19).toDouble() / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double bootSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

long residentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!shell::hasDisplay())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    shell::configureApplication();
    shell::MainWindows windows;
    windows.form1.show();
    while (!windows.form1.windowHandle() || !windows.form1.windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    const double shownAfterMs = (bootSeconds() - processStartSeconds()) * 1000.0;
    // The kernel's start time has clock-tick resolution (10 ms).
    std::printf("startup_ms %.0f rss_mb %.1f platform %s\n", shownAfterMs, residentKilobytes() / 1024.0,
                qPrintable(QGuiApplication::platformName()));
    return 0;
}
