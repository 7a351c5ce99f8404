// A seeded run of sheets through the QR code and teacher's copy sinks, into a
// destination that records what reached it.
#include "printing/sheet_run.h"

#include "generation/driver.h"
#include "generation/kinds.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace printing;

namespace {

constexpr std::uint64_t kSeed = 4242;
const QString kBase = QStringLiteral("http://h.example");

// What reached the destination and how its run ended. `failAt` refuses that
// page (1-based), as a print job that was not accepted.
class RecordingSink final : public SheetSink {
public:
    struct Page {
        int sheet;
        bool teacherCopy;
        bool answers;
        generation::Sheet problems;
        std::string code; // the QR code's link; empty for none
    };
    // Zero refuses nothing, since the page number compared with it starts at 1. Any other value
    // also makes finish() report failure.
    int failAt = 0;
    bool failOpen = false;
    // Stays {0, 0} until an open succeeds, so a hook can tell from it whether open() has already
    // run.
    RunSize opened{0, 0};
    std::vector<Page> pages;
    int finished = 0;
    int abandoned = 0;

    Outcome open(const RunSize& size) override {
        if (failOpen)
            return Outcome::failed(QStringLiteral("not opened"));
        opened = size;
        return Outcome::done();
    }
    bool addPage(const SheetPage& page) override {
        // The page being offered is one past those recorded. With failAt 4, three pages are stored
        // and the fourth is turned away unrecorded, so the list holds just what was accepted.
        if (static_cast<int>(pages.size()) + 1 == failAt)
            return false;
        // The link is read out here because qrCode may be unset; a page without one is recorded
        // with an empty string.
        pages.push_back({page.sheet, page.teacherCopy, page.options.answers, generation::Sheet(page.table),
                         page.options.qrCode ? page.options.qrCode->text().toStdString() : std::string()});
        return true;
    }
    Outcome finish() override {
        ++finished;
        // Depends on failAt alone, not on whether that page was reached, so a case that sets
        // failAt must expect "refused" from a run that finishes.
        return failAt ? Outcome::failed(QStringLiteral("refused")) : Outcome::done();
    }
    Outcome abandon() override {
        ++abandoned;
        // Abandoning reports a failure with its own cause, so a test can see that the run passes
        // on this outcome and not one of its own.
        return Outcome::failed(QStringLiteral("abandoned"));
    }
};

RunSpec runOf(int sheets, bool qr, bool copies, CopyOrder order) {
    RunSpec run;
    // Only the address is kept, so the kind has to outlive the spec.
    run.kind = &generation::kind(generation::KindId::K67x3);
    run.itemIndex = 2;
    run.problems = 20;
    run.sheets = sheets;
    run.teacherCopy = copies;
    run.copyOrder = order;
    // Without qr the base keeps its RunSpec default, and the tests then expect pages with no code.
    if (qr)
        run.qrBase = kBase;
    run.seed = kSeed;
    return run;
}

// The sheets a click of `count` makes from kSeed.
std::vector<generation::Sheet> seededSheets(const RunSpec& run) {
    // A new generator and a new state on each call: the same spec gives the same sheets again,
    // which lets a test compare them with what a separate run delivered.
    generation::Random random = generation::Random::withFixedSeed(run.seed);
    auto state = std::make_unique<generation::GenerationState>();
    return generation::keepSheets(*run.kind, run.sheets, run.itemIndex, random, *state);
}

// "1 1c 2 2c": each page's sheet, "c" for a teacher's copy.
std::string order(const std::vector<RecordingSink::Page>& pages) {
    std::string text;
    // The space goes before every page but the first, so no pages at all gives "", which the
    // refused start expects.
    for (const RecordingSink::Page& page : pages)
        text += (text.empty() ? "" : " ") + std::to_string(page.sheet) + (page.teacherCopy ? "c" : "");
    return text;
}

} // namespace

TEST(SheetRun, CodesAndCopiesReachTheDestinationInTheirOrder) {
    struct Case {
        bool qr;
        bool copies;
        CopyOrder order;
        const char* pages;
    };
    // Each order of pages appears with and without codes, because adding a code must not move, add
    // or drop a page.
    const Case cases[] = {
        {false, false, CopyOrder::Interleaved, "1 2 3"},         {true, false, CopyOrder::Interleaved, "1 2 3"},
        {false, true, CopyOrder::Interleaved, "1 1c 2 2c 3 3c"}, {true, true, CopyOrder::Interleaved, "1 1c 2 2c 3 3c"},
        {false, true, CopyOrder::After, "1 2 3 1c 2c 3c"},       {true, true, CopyOrder::After, "1 2 3 1c 2c 3c"},
    };
    for (const Case& c : cases) {
        const auto where = ::testing::Message() << (c.qr ? "qr " : "") << (c.copies ? "copies " : "")
                                                << (c.order == CopyOrder::After ? "after" : "interleaved");
        const RunSpec run = runOf(3, c.qr, c.copies, c.order);
        RecordingSink destination;
        const RunOutcome ran = runSheets(run, destination);
        EXPECT_EQ(ran.end, RunEnd::Finished) << where;
        EXPECT_TRUE(ran.outcome.ok) << where;
        EXPECT_EQ(destination.finished, 1) << where;
        EXPECT_EQ(destination.abandoned, 0) << where;
        EXPECT_EQ(destination.opened.sheets, 3) << where;
        // The destination is told of copies as pages per sheet, not as more sheets: three sheets
        // with copies open as 3 sheets of 2 pages, six pages in all.
        EXPECT_EQ(destination.opened.pagesPerSheet, c.copies ? 2 : 1) << where;
        EXPECT_EQ(order(destination.pages), c.pages) << where;
        // Every page holds its sheet of the seed; a copy has the answers,
        // and the code links to its sheet's check page.
        const std::vector<generation::Sheet> sheets = seededSheets(run);
        for (const RecordingSink::Page& page : destination.pages) {
            const auto which = ::testing::Message() << where << " page " << page.sheet << (page.teacherCopy ? "c" : "");
            // Sheet numbers start at 1 and the vector at 0, so page "2c" is checked against
            // element 1, the same problems as page "2". A number outside the run makes at() throw.
            EXPECT_TRUE(page.problems == sheets.at(static_cast<std::size_t>(page.sheet - 1))) << which;
            EXPECT_EQ(page.answers, page.teacherCopy) << which;
            // The expected link depends on the sheet number and not on teacherCopy, so a sheet and
            // its copy must carry the same code.
            EXPECT_EQ(page.code,
                      c.qr ? checkPageLink(kBase, "67x3", 20, 3, kSeed, page.sheet).toStdString() : std::string())
                << which;
        }
    }
}

TEST(SheetRun, StopsBetweenSheetsOrCopiesAndSaysHowItEnded) {
    struct Case {
        const char* name;
        CopyOrder order;
        // Two yeses let sheets 1 and 2 through and the third question stops the run. With three,
        // all six pages arrive, yet the question put after the last sheet still ends the run as
        // Stopped and abandons it. Nine outlasts every run here.
        int sheetsAllowed; // keepGoing says yes this many times
        int copiesAllowed; // beforeCopy says yes this many times
        int failAt;        // the destination refuses this page
        bool failStart;
        // Finished means the destination's finish() was reached, not that all went well: the
        // refused page ends this way with a failed outcome.
        RunEnd end;
        const char* pages;
        int finished;
        int abandoned;
    };
    const Case cases[] = {
        {"stopped before sheet 3", CopyOrder::Interleaved, 2, 9, 0, false, RunEnd::Stopped, "1 1c 2 2c", 0, 1},
        {"stopped after the last sheet", CopyOrder::Interleaved, 3, 9, 0, false, RunEnd::Stopped, "1 1c 2 2c 3 3c", 0,
         1},
        {"copies after, stopped before copy 2", CopyOrder::After, 9, 1, 0, false, RunEnd::CopiesCancelled, "1 2 3 1c",
         0, 1},
        {"a page refused", CopyOrder::Interleaved, 9, 9, 4, false, RunEnd::Finished, "1 1c 2", 1, 0},
        {"the start refused", CopyOrder::Interleaved, 9, 9, 0, true, RunEnd::StartFailed, "", 0, 0},
    };
    for (const Case& c : cases) {
        RecordingSink destination;
        destination.failAt = c.failAt;
        int asked = 0;
        int copiesAsked = 0;
        std::vector<int> copiesSent;
        RunControl control;
        // The question answered with no is counted too, and the counters are declared inside the
        // loop so that each case starts from zero.
        control.keepGoing = [&] { return ++asked <= c.sheetsAllowed; };
        control.copies.beforeCopy = [&](int, int) { return ++copiesAsked <= c.copiesAllowed; };
        control.copies.afterCopy = [&](int index, int) { copiesSent.push_back(index); };
        control.afterOpen = [&] {
            EXPECT_EQ(destination.opened.sheets, 3) << c.name; // only once the destination is open
            // A refusal here comes after the destination has opened, and the case expects neither
            // finish() nor abandon() to follow it.
            return c.failStart ? Outcome::failed(QStringLiteral("no printer")) : Outcome::done();
        };
        const RunOutcome ran = runSheets(runOf(3, true, true, c.order), destination, control);
        EXPECT_EQ(ran.end, c.end) << c.name;
        EXPECT_EQ(order(destination.pages), c.pages) << c.name;
        EXPECT_EQ(destination.finished, c.finished) << c.name;
        EXPECT_EQ(destination.abandoned, c.abandoned) << c.name;
        EXPECT_EQ(ran.stoppedEarly(), c.end == RunEnd::Stopped || c.end == RunEnd::CopiesCancelled) << c.name;
        EXPECT_EQ(ran.outcome.ok, c.end == RunEnd::Finished && !c.failAt) << c.name;
        // The cause names whoever ended the run: the afterOpen hook, then finish() after a refused
        // page, otherwise abandon().
        EXPECT_EQ(ran.outcome.cause, c.failStart                 ? QStringLiteral("no printer")
                                     : c.failAt                  ? QStringLiteral("refused")
                                     : c.end == RunEnd::Finished ? QString()
                                                                 : QStringLiteral("abandoned"))
            << c.name;
        // Copy indexes start at 1. The After case allows one copy, so just 1 is reported;
        // interleaved copies reach the destination without calling the hook.
        EXPECT_EQ(copiesSent, c.order == CopyOrder::After ? std::vector<int>{1} : std::vector<int>{}) << c.name;
    }
}

TEST(SheetRun, AFailedOpenMakesNothing) {
    RecordingSink destination;
    destination.failOpen = true;
    bool started = false;
    RunControl control;
    control.afterOpen = [&] {
        started = true;
        return Outcome::done();
    };
    const RunOutcome ran = runSheets(runOf(2, false, true, CopyOrder::After), destination, control);
    EXPECT_EQ(ran.end, RunEnd::OpenFailed);
    EXPECT_EQ(ran.outcome.cause, QStringLiteral("not opened"));
    EXPECT_FALSE(started);
    EXPECT_TRUE(destination.pages.empty());
    // Both counters only go up, so a sum of zero means neither call was made: a destination that
    // never opened is not closed either.
    EXPECT_EQ(destination.finished + destination.abandoned, 0);
}

// The window's kept sheets: the copy chain alone, its hooks only for the copies kept for the end.
TEST(SheetChain, KeptSheetsGetTheirCopiesWithoutCodes) {
    // Only the kind, item, seed and number of sheets matter here, as seededSheets reads nothing
    // else; the copy settings under test go straight to the chain.
    const RunSpec run = runOf(2, false, false, CopyOrder::Interleaved);
    const std::vector<generation::Sheet> sheets = seededSheets(run);
    for (const CopyOrder copyOrder : {CopyOrder::Interleaved, CopyOrder::After}) {
        for (const bool cancel : {false, true}) {
            RecordingSink destination;
            int asked = 0;
            CopyHooks hooks;
            // The comma counts the question first and then answers it, so a refusal is counted as
            // well.
            hooks.beforeCopy = [&](int, int) { return ++asked, !cancel; };
            SheetChain chain(destination, true, copyOrder, hooks);
            sendSheets(sheets, SheetOptions{}, chain.sink());
            const bool after = copyOrder == CopyOrder::After;
            EXPECT_EQ(order(destination.pages), after ? (cancel ? "1 2" : "1 2 1c 2c") : "1 1c 2 2c");
            // The first no ends the questions, so cancelling asks once for two sheets, where
            // agreeing asks once per copy.
            EXPECT_EQ(asked, after ? (cancel ? 1 : 2) : 0);
            EXPECT_EQ(chain.copiesCancelled(), after && cancel);
            for (const RecordingSink::Page& page : destination.pages)
                EXPECT_EQ(page.code, "");
        }
    }
    RecordingSink plain;
    SheetChain none(plain, false, CopyOrder::After);
    // With copies off, the chain puts nothing in between: its sink is the destination itself,
    // compared by address.
    EXPECT_EQ(&none.sink(), &plain);
}

TEST(DocumentTitle, CaptionThenProblems) {
    EXPECT_EQ(documentTitle(generation::kind(generation::KindId::K67x3), 20), QStringLiteral("67×3 20題"));
    // This kind's caption names two problem types with two spaces between them, and the title
    // keeps it whole before the count.
    EXPECT_EQ(documentTitle(generation::kind(generation::KindId::K333x2), 5), QStringLiteral("333×2  633×2 5題"));
}
