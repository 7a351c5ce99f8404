// Kept sheets sent one job per page: pupil's sheets alone or in pairs with
// the teacher's copy, numbered jobs, progress per sheet, a cancel between
// pairs, and a fault of either copy. The sender here records the jobs; the
// window's end-to-end tests send them to a real print queue.
#include "printing/print_sink.h"
#include "printing/printer_setup.h"
#include "printing/sheet_sink.h"

#include "generation/driver.h"
#include "generation/kinds.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <utility>

namespace printing {
namespace {

struct Job {
    generation::Sheet sheet;
    SheetOptions options;
    SheetNumber number;
};

std::vector<generation::Sheet> keptSheets(int count) {
    generation::Random random = generation::Random::withFixedSeed(11);
    generation::GenerationState state;
    return generation::keepSheets(generation::kind(generation::KindId::K67x3), count, 5, random, state);
}

// Records every job; the jobs listed in `failing` (1-based, in sending order,
// counting retries) fail with a message naming the attempt.
struct Recorder {
    std::vector<Job> jobs;
    std::set<int> failing;
    int attempts = 0;

    auto sender() {
        return [this](const generation::Table& table, const SheetOptions& options, SheetNumber number) {
            ++attempts;
            if (failing.count(attempts)) {
                const QString said = QStringLiteral("停止中（%1回目）").arg(attempts);
                return PrintResult{false, PrintStatus::PrinterStopped, said, said, {}};
            }
            jobs.push_back({generation::Sheet(table), options, number});
            return PrintResult::sent();
        };
    }
};

struct Sent {
    RunResult result;
    int jobsSent = 0;
    QString message; // for the window, empty when all went out
};

// The run as the window sends kept sheets: a print-job sink whose jobs the
// recorder takes, wrapped for the teacher's copy.
Sent send(const std::vector<generation::Sheet>& sheets, const SheetOptions& pupil, bool teacherCopy, Recorder& recorder,
          const RunHooks& hooks = {}, const std::function<bool(int, const PrintResult&)>& retry = {}) {
    QPrinter printer = printerWithoutService();
    PrintServer server;
    PrintJobSink jobs(printer, server, 5, {});
    jobs.sendJob = recorder.sender();
    jobs.retryTeacherCopy = retry;
    std::optional<TeacherCopySink> withCopies;
    SheetSink& sink = teacherCopy ? withCopies.emplace(jobs) : static_cast<SheetSink&>(jobs);
    Sent sent;
    sent.result = sendSheets(sheets, pupil, sink, hooks);
    sent.jobsSent = static_cast<int>(recorder.jobs.size());
    sent.message = sent.result.outcome.message();
    return sent;
}

struct CopiesCase {
    const char* why;
    int sheets;
    SheetOptions pupil;
    bool teacherCopy;
};

class Copies : public ::testing::TestWithParam<CopiesCase> {};

TEST_P(Copies, EverySheetThenItsAnswerCopyAsJobsOfTheirOwn) {
    const CopiesCase& c = GetParam();
    const std::vector<generation::Sheet> sheets = keptSheets(c.sheets);
    Recorder recorder;
    std::vector<std::pair<int, int>> before, after;
    RunHooks hooks;
    hooks.beforeSheet = [&](int index, int count) {
        before.emplace_back(index, count);
        return true;
    };
    hooks.afterSheet = [&](int index, int count) { after.emplace_back(index, count); };
    const Sent sent = send(sheets, c.pupil, c.teacherCopy, recorder, hooks);
    const RunResult& result = sent.result;

    const int perSheet = c.teacherCopy ? 2 : 1;
    const int jobs = c.sheets * perSheet;
    EXPECT_TRUE(result.outcome.ok);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.sheetsDone, c.sheets);
    EXPECT_EQ(sent.jobsSent, jobs);
    EXPECT_TRUE(sent.message.isEmpty());
    ASSERT_EQ(static_cast<int>(recorder.jobs.size()), jobs);
    for (int k = 0; k < jobs; ++k) {
        const Job& job = recorder.jobs[static_cast<std::size_t>(k)];
        const int sheet = k / perSheet;
        const bool teachers = c.teacherCopy && k % 2 == 1;
        EXPECT_EQ(job.sheet, sheets[static_cast<std::size_t>(sheet)]) << "job " << k + 1;
        EXPECT_EQ(job.options.nameHeader, c.pupil.nameHeader) << "job " << k + 1;
        EXPECT_EQ(job.options.answers, teachers || c.pupil.answers) << "job " << k + 1;
        // Numbered over the whole run, so files printed to never overwrite each other.
        EXPECT_EQ(job.number.index, k + 1);
        EXPECT_EQ(job.number.count, jobs);
    }
    // Progress counts sheets, not jobs.
    std::vector<std::pair<int, int>> expected;
    for (int k = 1; k <= c.sheets; ++k)
        expected.emplace_back(k, c.sheets);
    EXPECT_EQ(before, expected);
    EXPECT_EQ(after, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Copies,
    ::testing::Values(CopiesCase{"three sheets with header, teacher's copy", 3, {true, false}, true},
                      CopiesCase{"one sheet without header, teacher's copy", 1, {false, false}, true},
                      CopiesCase{"pupil's sheets with answers already, teacher's copy", 2, {true, true}, true},
                      CopiesCase{"four sheets, no teacher's copy (the preview's print)", 4, {true, false}, false}));

TEST(SendSheets, NoSheetsSendNothing) {
    Recorder recorder;
    const Sent sent = send({}, {}, true, recorder);
    EXPECT_TRUE(sent.result.outcome.ok);
    EXPECT_EQ(sent.jobsSent, 0);
    EXPECT_EQ(recorder.attempts, 0);
}

TEST(SendSheets, CancelTakesEffectBetweenPairsOnly) {
    const std::vector<generation::Sheet> sheets = keptSheets(4);
    for (int stopAt = 1; stopAt <= 4; ++stopAt) {
        Recorder recorder;
        RunHooks hooks;
        hooks.beforeSheet = [&](int index, int) { return index < stopAt; };
        const RunResult result = send(sheets, {true, false}, true, recorder, hooks).result;
        EXPECT_TRUE(result.cancelled) << stopAt;
        EXPECT_EQ(result.sheetsDone, stopAt - 1);
        EXPECT_EQ(recorder.jobs.size(), static_cast<std::size_t>(2 * (stopAt - 1))) << "whole pairs only";
    }
}

struct FaultCase {
    const char* why;
    std::set<int> failing; // attempts that fail
    int retries;           // how many retries the user grants
    int jobsSent;
    int sheetsDone;
    int sheetWithoutCopy;
    bool ok;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.why;
}

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, NoPupilSheetIsLeftWithoutItsCopyUnsaid) {
    const FaultCase& c = GetParam();
    const std::vector<generation::Sheet> sheets = keptSheets(3);
    Recorder recorder;
    recorder.failing = c.failing;
    int retriesAsked = 0;
    std::vector<int> retrySheets;
    const auto retry = [&](int sheet, const PrintResult& failure) {
        EXPECT_FALSE(failure.ok);
        retrySheets.push_back(sheet);
        return ++retriesAsked <= c.retries;
    };
    const Sent sent = send(sheets, {true, false}, true, recorder, {}, retry);
    const RunResult& result = sent.result;
    EXPECT_EQ(result.outcome.ok, c.ok);
    EXPECT_EQ(sent.jobsSent, c.jobsSent);
    EXPECT_EQ(result.sheetsDone, c.sheetsDone);
    if (c.sheetWithoutCopy > 0) {
        EXPECT_TRUE(sent.message.startsWith(QStringLiteral("%1枚目").arg(c.sheetWithoutCopy)))
            << sent.message.toStdString();
        EXPECT_TRUE(sent.message.contains(QStringLiteral("先生用の控え")));
    } else {
        EXPECT_FALSE(sent.message.contains(QStringLiteral("先生用の控え"))) << sent.message.toStdString();
    }
    if (!c.ok) {
        EXPECT_TRUE(sent.message.contains(QStringLiteral("停止中"))) << "the printer's reason is passed on";
    }
    // Every pupil's sheet that went out is followed by its copy, unless the
    // result names it.
    for (std::size_t k = 0; k < recorder.jobs.size(); k += 2) {
        const bool last = k + 1 == recorder.jobs.size();
        if (last && c.sheetWithoutCopy > 0)
            continue;
        ASSERT_LT(k + 1, recorder.jobs.size());
        EXPECT_EQ(recorder.jobs[k].sheet, recorder.jobs[k + 1].sheet);
        EXPECT_TRUE(recorder.jobs[k + 1].options.answers);
    }
    for (int sheet : retrySheets)
        EXPECT_EQ(sheet, 2) << "only the sheet whose copy failed is offered again";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Faults,
    ::testing::Values(
        // Attempts: 1 pupil 1, 2 copy 1, 3 pupil 2, 4 copy 2, 5 pupil 3, 6 copy 3.
        FaultCase{"pupil's sheet 2 refused: nothing of sheet 2 goes out", {3}, 0, 2, 1, 0, false},
        FaultCase{"copy of sheet 2 refused, given up: sheet 2 named", {4}, 0, 3, 1, 2, false},
        FaultCase{"copy of sheet 2 refused once, sent again: the run completes", {4}, 1, 6, 3, 0, true},
        FaultCase{"copy of sheet 2 refused twice, one retry: sheet 2 named", {4, 5}, 1, 3, 1, 2, false},
        FaultCase{"first pupil's sheet refused: nothing at all", {1}, 0, 0, 0, 0, false}));

TEST(SendSheets, WithoutARetryHookACopyFailureEndsTheRunAndIsNamed) {
    Recorder recorder;
    recorder.failing = {2};
    const Sent sent = send(keptSheets(2), {true, false}, true, recorder);
    EXPECT_FALSE(sent.result.outcome.ok);
    EXPECT_EQ(sent.jobsSent, 1);
    EXPECT_TRUE(sent.message.startsWith(QStringLiteral("1枚目"))) << sent.message.toStdString();
}

} // namespace
} // namespace printing
