// A long click from the window: 200 sheets of forty problems with the name
// header and answers spool 200 whole one-page jobs, and the program's resident
// memory afterwards is within a few MB of before. Prints the figures. Run
// under with-cups.sh.
#include "../shell/form_controls.h"
#include "window_e2e_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <iostream>

using shell::testing::ui;

// AddressSanitizer keeps freed memory in quarantine, so resident memory
// grows under it whatever the program does.
#if defined(__SANITIZE_ADDRESS__)
#define RIKOMIN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RIKOMIN_UNDER_ASAN 1
#endif
#endif

namespace {

using generation::KindId;

// Resident memory of this process in kB, from /proc/self/status; -1 if unread.
long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

// Lets objects the click scheduled for deletion go before memory is read.
void settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

class LongRun : public e2e::WindowTest {};

TEST_F(LongRun, TwoHundredSheetsSpoolTwoHundredOnePageJobsAndMemoryStaysFlat) {
    constexpr int kSheets = 200;
    constexpr int kWarmUp = 5;
    const auto paper = e2e::queueDefaultPaper();
    ASSERT_TRUE(paper);
    ui(*form).RadioGroup1->setItemIndex(5);
    ui(*form).CheckBox1->setChecked(true);
    ui(*form).CheckBox3->setChecked(true);

    // A warm-up click first: fonts, the print engine and libcups set up once.
    ui(*form).SpinEdit1->setText(QString::number(kWarmUp));
    const int warmStored = static_cast<int>(e2e::storedJobs().size());
    ASSERT_TRUE(e2e::click(*form, ui(*form).Button14).messages.isEmpty());
    ASSERT_EQ(e2e::waitForStored(warmStored + kWarmUp, 60).size(), warmStored + kWarmUp);
    ASSERT_TRUE(e2e::waitUntilIdle(60));

    // The test's own record of the sheets (12 KB a table) is made before the
    // first reading, so only the program's memory is measured.
    constexpr std::uint64_t kSeed = 200;
    ui(*form).SpinEdit1->setText(QString::number(kSheets));
    e2e::seedWindow(*form, kSeed);
    const auto expected = e2e::expectedSheets(KindId::Ksssx, kSheets, 5, kSeed);
    const int jobsBefore = e2e::jobCount();
    const int storedBefore = static_cast<int>(e2e::storedJobs().size());
    settle();
    const long before = residentKb();
    ASSERT_GT(before, 0);

    QElapsedTimer clock;
    clock.start();
    // More than a class's worth: the click asks first, and is told yes.
    QStringList asked;
    const e2e::ClickLog log = e2e::watch(
        *form, [&] { ui(*form).Button14->click(); }, {},
        [&](QMessageBox& box) {
            if (box.objectName() != QStringLiteral("largeRun"))
                return false;
            asked << box.text();
            box.button(QMessageBox::Yes)->click();
            return true;
        });
    const qint64 clickMs = clock.elapsed();
    // The window tells first whether the click went through: a message
    // besides the question, or a progress that stopped short, means the jobs
    // the wait below is for will never come.
    ASSERT_EQ(log.messages, QStringList{QStringLiteral("%1枚を印刷します。よろしいですか？").arg(kSheets)})
        << log.messages.join(QLatin1Char('|')).toStdString();
    ASSERT_FALSE(log.progressLabels.isEmpty());
    ASSERT_EQ(log.progressLabels.back(), QStringLiteral("%1 / %1 枚").arg(kSheets));
    const QStringList stored = e2e::waitForSpooled(storedBefore + kSheets, 180);
    const qint64 spooledMs = clock.elapsed();
    ASSERT_TRUE(e2e::waitUntilIdle(60));
    settle();
    const long after = residentKb();

    std::cout << "[ long run ] " << kSheets << " sheets: click " << clickMs << " ms, last job stored " << spooledMs
              << " ms after the click began; VmRSS " << before << " kB before, " << after << " kB after ("
              << (after - before) << " kB)" << std::endl;
    RecordProperty("click_ms", static_cast<int>(clickMs));
    RecordProperty("spooled_ms", static_cast<int>(spooledMs));
    RecordProperty("rss_before_kb", static_cast<int>(before));
    RecordProperty("rss_after_kb", static_cast<int>(after));

    EXPECT_EQ(asked, QStringList{QStringLiteral("%1枚を印刷します。よろしいですか？").arg(kSheets)});
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(e2e::jobCount(), jobsBefore + kSheets) << "one job per sheet";
    ASSERT_EQ(stored.size(), storedBefore + kSheets);
    for (int k = 0; k < kSheets; ++k)
        e2e::expectSheet(stored[storedBefore + k], expected[static_cast<std::size_t>(k)], 5, {true, true},
                         form->controller().printer(), *paper, false, "sheet " + std::to_string(k + 1));
#ifndef RIKOMIN_UNDER_ASAN
    constexpr long kAllowedGrowthKb = 8 * 1024;
    EXPECT_LT(after - before, kAllowedGrowthKb) << "resident memory grew by " << after - before << " kB";
#endif
}

} // namespace
