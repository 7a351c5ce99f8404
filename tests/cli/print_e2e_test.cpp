// rikomin-sheets --print against the private CUPS server of with-cups.sh:
// one job of one page per sheet on the queue's own paper, and the faults the
// window names, reported with exit status 1 and no job left behind.
#include "program_support.h"

#include "cups_fixture.h"

#include <QThread>

#include <gtest/gtest.h>

namespace clitest {
namespace {

void runTool(const QStringList& command) {
    ASSERT_TRUE(e2e::run(command.first(), command.mid(1)).has_value()) << command.join(QLatin1Char(' ')).toStdString();
}

class PrintFromCommandLine : public testing::Test {
protected:
    void SetUp() override {
        if (e2e::queueName().isEmpty())
            GTEST_SKIP() << "run under tests/e2e/with-cups.sh";
    }
    // Every queue state a test changes is put back.
    void TearDown() override {
        if (e2e::queueName().isEmpty())
            return;
        e2e::run(QStringLiteral("cupsenable"), {e2e::queueName()});
        e2e::run(QStringLiteral("cupsaccept"), {e2e::queueName()});
    }
};

TEST_F(PrintFromCommandLine, EachSheetIsAOnePageJobOnTheQueuesPaper) {
    const std::optional<e2e::Paper> paper = e2e::queueDefaultPaper();
    ASSERT_TRUE(paper.has_value());
    struct Case {
        QStringList args;
        int jobs;
    };
    const Case cases[] = {
        {args({"--kind", "33x2", "--sheets", "3", "--seed", "4", "--print"}), 3},
        // Named queue; every sheet followed by its teacher's copy.
        {args({"--kind", "sssx", "--problems", "40", "--sheets", "2", "--teacher-copy", "--print", "--printer",
               "rikomin-test"}),
         4},
    };
    int total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const int before = static_cast<int>(e2e::storedJobs().size());
        const int jobsBefore = e2e::jobCount();
        const Finished r = runSheets(c.args);
        ASSERT_EQ(r.exitCode, 0) << r.errText().toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        const QStringList stored = e2e::waitForStoredJobs(before + c.jobs);
        ASSERT_EQ(stored.size(), before + c.jobs);
        EXPECT_EQ(e2e::jobCount(), jobsBefore + c.jobs);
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
    const QStringList three = args({"--kind", "36x2", "--sheets", "3", "--seed", "1", "--print"});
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
        TearDown();
    }
}

} // namespace
} // namespace clitest
