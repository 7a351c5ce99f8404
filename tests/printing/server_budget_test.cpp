// The print service's time budget: the process's default, a budget set for
// a while, and how a message gives it in seconds. No service is asked.
#include "printing/cups_status.h"

#include <gtest/gtest.h>

namespace printing {
namespace {

TEST(ServerBudget, SecondsReadAsAPersonWritesThem) {
    EXPECT_EQ(budgetSeconds(kServerBudgetMs), QStringLiteral("10"));
    EXPECT_EQ(budgetSeconds(1000), QStringLiteral("1"));
    EXPECT_EQ(budgetSeconds(1500), QStringLiteral("1.5"));
    EXPECT_EQ(budgetSeconds(250), QStringLiteral("0.25"));
    EXPECT_EQ(budgetSeconds(60000), QStringLiteral("60"));
    EXPECT_EQ(budgetSeconds(1), QStringLiteral("0.001"));
}

TEST(ServerBudget, AServerMadeWithoutOneTakesTheProcesssBudgetOfThatMoment) {
    ASSERT_EQ(serverBudgetMs(), kServerBudgetMs) << "ten seconds unless set";
    const PrintServer before;
    {
        const ScopedServerBudget shorter(1000);
        EXPECT_EQ(serverBudgetMs(), 1000);
        const PrintServer during;
        EXPECT_EQ(during.budgetMs(), 1000);
        {
            const ScopedServerBudget nested(250);
            EXPECT_EQ(PrintServer().budgetMs(), 250);
        }
        EXPECT_EQ(serverBudgetMs(), 1000) << "the inner one put the outer budget back";
        EXPECT_EQ(during.budgetMs(), 1000);
    }
    EXPECT_EQ(serverBudgetMs(), kServerBudgetMs) << "put back";
    EXPECT_EQ(before.budgetMs(), kServerBudgetMs) << "a server keeps the budget it was made with";
    EXPECT_EQ(PrintServer().budgetMs(), kServerBudgetMs);
}

TEST(ServerBudget, AGivenBudgetWinsAndNoneIsBelowOneMillisecond) {
    const ScopedServerBudget shorter(1000);
    EXPECT_EQ(PrintServer(3000).budgetMs(), 3000);
    EXPECT_EQ(PrintServer(0).budgetMs(), 1);
    EXPECT_EQ(PrintServer(-5).budgetMs(), 1);
    setServerBudgetMs(0);
    EXPECT_EQ(serverBudgetMs(), 1);
    EXPECT_EQ(PrintServer().budgetMs(), 1);
}

} // namespace
} // namespace printing
