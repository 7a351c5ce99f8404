// rikomin-sheets --print against the private CUPS server of with-cups.sh:
// one job of one page per sheet on the queue's own paper, and the faults the
// window names, reported with exit status 1 and no job left behind.
#include "program_support.h"

#include "cups_fixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QThread>

#include <csignal>

#include <gtest/gtest.h>

namespace clitest {
namespace {

// Runs a set-up command, the program first and its arguments after it, and reports a failure when
// e2e::run returns nothing. The ASSERT returns from this helper; the calling test goes on.
void runTool(const QStringList& command) {
    ASSERT_TRUE(e2e::run(command.first(), command.mid(1)).has_value()) << command.join(QLatin1Char(' ')).toStdString();
}

// Base for the tests that need the private server's queue. Where there is no queue name they are
// skipped, so an ordinary run of the tests sends nothing to a printer.
class PrintFromCommandLine : public testing::Test {
protected:
    void SetUp() override {
        if (e2e::queueName().isEmpty())
            GTEST_SKIP() << "run under tests/e2e/with-cups.sh";
    }
    // Every queue state a test changes is put back.
    void TearDown() override {
        // GoogleTest runs TearDown after a skipped SetUp too, and then there is no queue to
        // restore.
        if (e2e::queueName().isEmpty())
            return;
        // These undo cupsdisable and cupsreject. Both are run whatever the test did, as they
        // change nothing on a queue that is already enabled and accepting.
        e2e::run(QStringLiteral("cupsenable"), {e2e::queueName()});
        e2e::run(QStringLiteral("cupsaccept"), {e2e::queueName()});
    }
};

TEST_F(PrintFromCommandLine, EachSheetIsAOnePageJobOnTheQueuesPaper) {
    const std::optional<e2e::Paper> paper = e2e::queueDefaultPaper();
    ASSERT_TRUE(paper.has_value());
    struct NamedCase {
        QStringList args;
        int jobs;
        QStringList titles; // each job's name in the queue, in order
    };
    // A teacher's copy is a job of its own, so two sheets with copies make four jobs. The titles
    // also fix the order: sheet 1, its copy, sheet 2, its copy by default, and both sheets before
    // both copies with =after.
    const NamedCase cases[] = {
        {args({"--kind", "33x2", "--sheets", "3", "--seed", "4", "--print"}),
         3,
         {QStringLiteral("かけ算 33×2 1/3"), QStringLiteral("かけ算 33×2 2/3"), QStringLiteral("かけ算 33×2 3/3")}},
        // Named queue; every sheet followed by its teacher's copy.
        {args({"--kind", "sssx", "--problems", "40", "--sheets", "2", "--teacher-copy", "--print", "--printer",
               "rikomin-test"}),
         4,
         {QStringLiteral("かけ算 ***×* 1/2"), QStringLiteral("かけ算 ***×* 1/2 先生用"),
          QStringLiteral("かけ算 ***×* 2/2"), QStringLiteral("かけ算 ***×* 2/2 先生用")}},
        // The copies after all sheets.
        {args({"--kind", "63x2", "--sheets", "2", "--teacher-copy=after", "--print"}),
         4,
         {QStringLiteral("かけ算 63×2 1/2"), QStringLiteral("かけ算 63×2 2/2"),
          QStringLiteral("かけ算 63×2 1/2 先生用"), QStringLiteral("かけ算 63×2 2/2 先生用")}},
    };
    int total = 0;
    for (const NamedCase& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        // Jobs of earlier rows and tests may still be counted, so the expectations are built on
        // the numbers before the run.
        const int before = static_cast<int>(e2e::storedJobs().size());
        const int jobsBefore = e2e::jobCount();
        const Finished r = runSheets(c.args);
        ASSERT_EQ(r.exitCode, 0) << r.errText().toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        // The server may still be storing jobs when the program has ended, so this waits for the
        // expected number.
        const QStringList stored = e2e::waitForStoredJobs(before + c.jobs);
        ASSERT_EQ(stored.size(), before + c.jobs);
        EXPECT_EQ(e2e::jobCount(), jobsBefore + c.jobs);
        QStringList titles;
        for (const QString& job : stored.mid(before))
            titles << e2e::jobRecord(job, QStringLiteral("title"));
        EXPECT_EQ(titles, c.titles) << "a name each teacher can find on a shared queue";
        for (const QString& job : stored.mid(before)) {
            const std::optional<e2e::PdfFacts> facts = e2e::pdfFacts(job);
            ASSERT_TRUE(facts.has_value()) << job.toStdString();
            EXPECT_EQ(facts->pages, 1) << job.toStdString();
            EXPECT_NEAR(facts->pagePoints.width(), paper->points.width(), 1.0);
            EXPECT_NEAR(facts->pagePoints.height(), paper->points.height(), 1.0);
        }
        total = before + c.jobs;
    }
    // Nothing more arrives later.
    QThread::msleep(500);
    EXPECT_EQ(e2e::storedJobs().size(), total);
}

TEST_F(PrintFromCommandLine, FaultsExitOneWithTheWindowsCauseAndSendNothing) {
    const QString queue = e2e::queueName();
    struct Case {
        QString name;
        QStringList before; // a command run before printing
        QStringList args;
        QStringList environment;
        QString said;
        QString alsoSaid; // may be empty
    };
    // Shared by the rows. Three sheets let the message show that it counts: it must say that 0 of
    // 3 were sent.
    const QStringList three = args({"--kind", "36x2", "--sheets", "3", "--seed", "1", "--print"});
    // Stopped and rejecting are two states in CUPS: a stopped queue still takes jobs but does not
    // print them, a rejecting one turns them away. The run must send nothing in either case and
    // say which it was. The last two rows differ in whether the printer is the default or named,
    // and both must blame the service.
    const Case cases[] = {
        {QStringLiteral("stopped queue"),
         {QStringLiteral("cupsdisable"), queue},
         three,
         {},
         QStringLiteral("プリンター「%1」は停止中です").arg(queue),
         QStringLiteral("3件の印刷のうち0件を送りました")},
        {QStringLiteral("rejecting queue"),
         {QStringLiteral("cupsreject"), queue},
         three,
         {},
         QStringLiteral("プリンター「%1」は印刷を受け付けていません").arg(queue),
         QStringLiteral("3件の印刷のうち0件を送りました")},
        {QStringLiteral("unknown printer"),
         {},
         three + args({"--printer", "no-such-queue"}),
         {},
         QStringLiteral("プリンター「no-such-queue」が見つかりません"),
         QStringLiteral("lpstat -p")},
        // A port nothing listens on: the print service is down, and is said to be.
        {QStringLiteral("service down, default printer"),
         {},
         three,
         {QStringLiteral("CUPS_SERVER=127.0.0.1:1")},
         QStringLiteral("印刷サービス（CUPS）に接続できません"),
         QStringLiteral("3件の印刷のうち0件を送りました")},
        {QStringLiteral("service down, named printer"),
         {},
         three + QStringList{QStringLiteral("--printer"), queue},
         {QStringLiteral("CUPS_SERVER=127.0.0.1:1")},
         QStringLiteral("印刷サービス（CUPS）に接続できません"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        if (!c.before.isEmpty())
            runTool(c.before);
        const int jobsBefore = e2e::jobCount();
        RunSettings settings;
        settings.environment = c.environment;
        const Finished r = runSheets(c.args, settings);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.errText().contains(c.said)) << r.errText().toStdString();
        // The window's advice to use its set-up button means nothing here.
        EXPECT_FALSE(r.errText().contains(QStringLiteral("印刷設定"))) << r.errText().toStdString();
        EXPECT_TRUE(r.errText().contains(c.alsoSaid)) << r.errText().toStdString();
        EXPECT_EQ(e2e::jobCount(), jobsBefore);
        // Called by hand so that the next row starts with a working queue; otherwise the rejecting
        // row would find it stopped as well. GoogleTest calls it again at the end, which does no
        // harm.
        TearDown();
    }
}

// With queues but no default destination, a run without --printer sends
// nothing anywhere (Qt on its own would take the first queue it lists).
TEST_F(PrintFromCommandLine, WithoutADefaultDestinationNothingIsSent) {
    const QString queue = e2e::queueName();
    const QString out = e2e::outputDir();
    const QString ppd = e2e::ppdPath();
    const QString device = QStringLiteral("rikomin-store:") + out;
    // A queue that sorts first, and a default that goes away with its queue.
    runTool({QStringLiteral("lpadmin"), QStringLiteral("-p"), QStringLiteral("aaa-first"), QStringLiteral("-E"),
             QStringLiteral("-v"), device, QStringLiteral("-P"), ppd});
    runTool({QStringLiteral("lpadmin"), QStringLiteral("-p"), QStringLiteral("zz-gone"), QStringLiteral("-E"),
             QStringLiteral("-v"), device, QStringLiteral("-P"), ppd});
    runTool({QStringLiteral("lpadmin"), QStringLiteral("-d"), QStringLiteral("zz-gone")});
    runTool({QStringLiteral("lpadmin"), QStringLiteral("-x"), QStringLiteral("zz-gone")});
    // Made before the first ASSERT in this test body, so that an early return still gives the
    // server its default back and removes the extra queue. Other tests print without --printer and
    // depend on that default.
    const auto restore = qScopeGuard([&] {
        e2e::run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), queue});
        e2e::run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), QStringLiteral("aaa-first")});
    });
    const std::optional<QString> said = e2e::run(QStringLiteral("lpstat"), {QStringLiteral("-d")});
    ASSERT_TRUE(said.has_value());
    // If the queue were still the default, the run below would print and prove nothing.
    ASSERT_FALSE(said->contains(queue)) << "the server has no default: " << said->toStdString();

    // Both queues store into the same folder.
    const int storedBefore = static_cast<int>(e2e::storedJobs().size());
    // Lists waiting and finished jobs of all queues, one line each, since a stray job could land
    // on either queue. Empty parts are skipped so that the final line break is not counted; -1
    // stands for a failed command.
    const auto allJobs = [] {
        const auto out =
            e2e::run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o")});
        return out ? out->split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() : -1;
    };
    const qsizetype jobsBefore = allJobs();
    const Finished r = runSheets(args({"--kind", "67x3", "--sheets", "2", "--seed", "3", "--print"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errText().contains(QStringLiteral("プリンターが見つかりません"))) << r.errText().toStdString();
    EXPECT_TRUE(r.errText().contains(QStringLiteral("--printer"))) << r.errText().toStdString();
    EXPECT_EQ(allJobs(), jobsBefore) << "no job on any queue";

    // Named, the queue prints as always.
    const Finished named = runSheets(args({"--kind", "67x3", "--seed", "3", "--print", "--printer", "aaa-first"}));
    EXPECT_EQ(named.exitCode, 0) << named.errText().toStdString();
    // One more than before both runs: the job just sent, and nothing from the refused run, whose
    // two sheets would be counted here too.
    EXPECT_EQ(e2e::waitForStoredJobs(storedBefore + 1).size(), storedBefore + 1);
}

// A print service that takes the connection and never answers.
class SilentService : public e2e::ListenerProcess {
public:
    SilentService() : ListenerProcess(QStringLiteral(STALL_LISTENER), {}) {}
    // In the NAME=value form that RunSettings takes. It makes sense once port() is above 0, so the
    // tests check that first.
    QString server() const { return QStringLiteral("CUPS_SERVER=127.0.0.1:%1").arg(port()); }
};

TEST_F(PrintFromCommandLine, ASilentServiceEndsTheRunInTimeWithItsOwnWords) {
    const SilentService silent;
    ASSERT_GT(silent.port(), 0);
    // Once with the default printer and once with a named one, since either way the run has to
    // reach the service.
    for (const QStringList& extra : {QStringList{}, args({"--printer", "rikomin-test"})}) {
        SCOPED_TRACE(extra.join(QLatin1Char(' ')).toStdString());
        RunSettings settings;
        settings.environment = {silent.server()};
        QElapsedTimer clock;
        clock.start();
        const Finished r =
            runSheets(args({"--kind", "67x3", "--sheets", "2", "--seed", "1", "--print"}) + extra, settings);
        const qint64 took = clock.elapsed();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_LT(took, 15000) << "ends within the time limit";
        EXPECT_TRUE(r.errText().contains(QStringLiteral("応答しません"))) << r.errText().toStdString();
        // A service that does not answer must not be reported as a printer that does not exist.
        EXPECT_FALSE(r.errText().contains(QStringLiteral("見つかりません"))) << r.errText().toStdString();
    }
}

TEST_F(PrintFromCommandLine, ASecondInterruptEndsTheRunAtOnce) {
    const SilentService silent;
    ASSERT_GT(silent.port(), 0);
    // Started directly instead of through runSheets, because the signals have to be sent while the
    // program runs.
    QProcess run;
    // setProcessEnvironment replaces the whole environment, so the current one is copied and
    // extended. The offscreen platform lets Qt start without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), QStringLiteral("127.0.0.1:%1").arg(silent.port()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(env);
    run.start(programPath(), args({"--kind", "67x3", "--seed", "1", "--print", "--printer", "rikomin-test"}));
    ASSERT_TRUE(run.waitForStarted(5000));
    // Waiting on the service by now; the first interrupt lets that wait end.
    QThread::msleep(1500);
    ::kill(static_cast<pid_t>(run.processId()), SIGINT);
    // Time for the first signal to be delivered. A second SIGINT sent while the first is still
    // pending would merge with it, and the program would see one interrupt.
    QThread::msleep(300);
    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(run.processId()), SIGINT);
    // Returns as soon as the program ends. The 3000 ms are the limit for giving up; the 2000 ms
    // below, counted from the second signal, are the limit for passing.
    const bool ended = run.waitForFinished(3000);
    EXPECT_TRUE(ended);
    EXPECT_LT(clock.elapsed(), 2000) << "the second ends it at once";
    // Keeps a program that outlasted both signals from outliving the test.
    if (!ended) {
        run.kill();
        run.waitForFinished(5000);
    }
}

} // namespace
} // namespace clitest
