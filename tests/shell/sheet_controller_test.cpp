// The runs behind the window's clicks and menu items, without the window:
// what is asked and told, in which order, and what goes out. Sheets go to
// PDF files (the printer's file output, or one PDF), so no print service is
// needed; the teacher's-copy jobs go to the controller's recorder.
#include "fake_run_view.h"

#include "shell/sheet_controller.h"

#include "generation/kinds.h"
#include "printing/byte_target.h"
#include "printing/pdf_sink.h"
#include "printing/sheet_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

namespace shell {
namespace {

using generation::KindId;
using Told = testing::FakeRunView::Told;

constexpr std::uint64_t kSeed = 4242;

std::vector<int> oneTo(int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 1);
    return v;
}

class Controller : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        controller.random() = generation::Random::withFixedSeed(kSeed);
        controller.printer().setOutputFormat(QPrinter::PdfFormat);
        controller.printer().setOutputFileName(chosen());
    }
    QString chosen() const { return dir.filePath(QStringLiteral("sheet.pdf")); }
    // A click of a kind button, as the window makes it. The window is held
    // from its first question to its last message, and only then.
    void click(KindId kind = KindId::K33x2) {
        controller.runClick(kind, [this] {
            ++printSheetCalls;
            EXPECT_GE(view.held, 1);
            return controller.printSheet();
        });
        EXPECT_TRUE(std::all_of(view.heldWhenTold.begin(), view.heldWhenTold.end(), [](int held) { return held > 0; }))
            << "asked and told while held";
        EXPECT_EQ(view.held, 0);
    }
    // The sheet files of a run of `count` jobs written by it (a file left
    // from before says "old").
    int newSheetFiles(int count) const {
        int found = 0;
        for (const QString& name : printing::sheetFileNames(chosen(), count)) {
            QFile file(name);
            if (file.open(QIODevice::ReadOnly) && file.read(3) != "old")
                ++found;
        }
        return found;
    }
    void leaveOldSheetFiles(int existing, int count) {
        for (const QString& name : printing::sheetFileNames(chosen(), count).mid(0, existing)) {
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
    }
    std::vector<generation::Sheet> keep(int count) {
        view.sheets = count;
        return controller.keepSheets(KindId::K33x2, count);
    }
    // The teacher's-copy runs' jobs go here; `failCopy` fails the copy of
    // sheet 1 that many times.
    void recordKeptJobs(int failCopy = 0) {
        controller.sendKeptCopy = [this, failCopy](const generation::Table&, int, const printing::SheetOptions& o,
                                                   printing::SheetNumber job) mutable {
            if (o.answers && job.index == 2 && failCopy-- > 0)
                return printing::PrintResult{false,
                                             printing::PrintStatus::NotSent,
                                             QStringLiteral("プリンターが止まっています。"),
                                             QStringLiteral("プリンターが止まっています。"),
                                             {}};
            keptJobs.push_back(job.index);
            return printing::PrintResult::sent();
        };
    }

    QTemporaryDir dir;
    testing::FakeRunView view;
    SheetController controller{view};
    int printSheetCalls = 0;
    std::vector<int> keptJobs;
};

// ---- The questions before a click, their order, and what a no sends.

struct Confirmation {
    const char* name;
    int sheets;
    bool largeRunAnswer;
    int existing; // sheet files there before the click
    bool replaceAnswer;
    int cancelAtSheet;
    std::vector<Told> told; // "%files" stands for the existing files' names
    int sent;               // new sheet files
    friend void PrintTo(const Confirmation& c, std::ostream* os) { *os << c.name; }
};

class Confirmations : public Controller, public ::testing::WithParamInterface<Confirmation> {};

TEST_P(Confirmations, AreAskedInOrderAndANoSendsNothing) {
    const Confirmation& c = GetParam();
    leaveOldSheetFiles(c.existing, c.sheets);
    view.sheets = c.sheets;
    view.largeRunAnswer = c.largeRunAnswer;
    view.replaceAnswer = c.replaceAnswer;
    view.cancelAtSheet = c.cancelAtSheet;
    click();
    std::vector<Told> expected = c.told;
    const QString files = printing::sheetFileNames(chosen(), c.sheets).mid(0, c.existing).join(QLatin1Char('\n'));
    for (Told& t : expected)
        t.text.replace(QStringLiteral("%files"), files);
    EXPECT_EQ(view.told, expected);
    EXPECT_EQ(newSheetFiles(c.sheets), c.sent);
}

const Told kReplaceFiles{QStringLiteral("replaceFiles"), QStringLiteral("%files")};

INSTANTIATE_TEST_SUITE_P(
    Click, Confirmations,
    ::testing::Values(
        Confirmation{"FortyAsksNothing",
                     40,
                     false,
                     0,
                     false,
                     1,
                     {{QStringLiteral("printCancelled"), QStringLiteral("40枚のうち0枚を送りました。")}},
                     0},
        Confirmation{"AboveFortyNoSendsNothing", 41, false, 0, false, 0, {{QStringLiteral("largeRun"), "41"}}, 0},
        Confirmation{"AboveFortyYesSends",
                     41,
                     true,
                     0,
                     false,
                     3,
                     {{QStringLiteral("largeRun"), "41"},
                      {QStringLiteral("printCancelled"), QStringLiteral("41枚のうち2枚を送りました。")}},
                     2},
        Confirmation{"ExistingFilesNoSendsNothing", 3, false, 2, false, 0, {kReplaceFiles}, 0},
        Confirmation{"ExistingFilesAskedOnceYesReplacesThem", 3, false, 2, true, 0, {kReplaceFiles}, 3},
        Confirmation{
            "LargeRunFirstThenFiles", 41, true, 1, false, 0, {{QStringLiteral("largeRun"), "41"}, kReplaceFiles}, 0}),
    [](const ::testing::TestParamInfo<Confirmation>& info) { return std::string(info.param.name); });

TEST_F(Controller, AFolderNameIsRefusedAndNothingIsMade) {
    controller.printer().setOutputFileName(dir.path() + QLatin1Char('/'));
    view.sheets = 2;
    click();
    EXPECT_EQ(view.told, (std::vector<Told>{{QStringLiteral("printError"),
                                             QStringLiteral("「%1/」はフォルダーです。「印刷設定」でファイルの名前を指"
                                                            "定してください。")
                                                 .arg(dir.path())}}));
    EXPECT_EQ(printSheetCalls, 0);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// ---- A cancel between sheets, and what is said to have gone out.

struct Cancel {
    const char* name;
    int sheets;
    int cancelAtSheet;
    std::function<void(Controller&, int sheets)> run;
    QString title;          // of the progress
    std::vector<Told> told; // after the cancel
    friend void PrintTo(const Cancel& c, std::ostream* os) { *os << c.name; }
};

class Cancels : public Controller, public ::testing::WithParamInterface<Cancel> {
public:
    // The fixture's members for the table's runs.
    static void clickOf(Controller& c, int) { static_cast<Cancels&>(c).click(); }
    static void keptWithCopies(Controller& c, int sheets) {
        auto& t = static_cast<Cancels&>(c);
        t.recordKeptJobs();
        t.controller.printKeptSheets(t.keep(sheets), 0, {}, true, QStringLiteral("33×2"));
    }
    static void pdf(Controller& c, int sheets) {
        auto& t = static_cast<Cancels&>(c);
        t.controller.savePdf(t.dir.filePath(QStringLiteral("all.pdf")), QStringLiteral("かけ算 33×2"), t.keep(sheets),
                             0, {});
    }
};

TEST_P(Cancels, StopBetweenSheetsAndSayWhatWentOut) {
    const Cancel& c = GetParam();
    view.sheets = c.sheets;
    view.cancelAtSheet = c.cancelAtSheet;
    c.run(*this, c.sheets);
    ASSERT_EQ(view.progresses.size(), 1u);
    const auto& progress = view.progresses.front();
    EXPECT_EQ(progress.count, c.sheets);
    EXPECT_EQ(progress.title, c.title);
    EXPECT_EQ(progress.before, oneTo(c.cancelAtSheet));
    EXPECT_EQ(progress.after, oneTo(c.cancelAtSheet - 1));
    EXPECT_FALSE(progress.open) << "the progress is gone once the run ends";
    EXPECT_EQ(view.told, c.told);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Cancels,
    ::testing::Values(Cancel{"Click",
                             30,
                             13,
                             &Cancels::clickOf,
                             {},
                             {{QStringLiteral("printCancelled"), QStringLiteral("30枚のうち12枚を送りました。")}}},
                      Cancel{"TeacherCopies",
                             4,
                             3,
                             &Cancels::keptWithCopies,
                             {},
                             {{QStringLiteral("printCancelled"), QStringLiteral("4枚のうち2枚を送りました。")}}},
                      Cancel{"Pdf", 5, 2, &Cancels::pdf, QStringLiteral("PDFに保存中"), {}}),
    [](const ::testing::TestParamInfo<Cancel>& info) { return std::string(info.param.name); });

TEST_F(Controller, WithoutTheGlyphPicturesAClickEndsAtItsFirstSheet) {
    view.hasPictures = false;
    view.sheets = 3;
    click();
    EXPECT_EQ(printSheetCalls, 1);
    ASSERT_EQ(view.told.size(), 1u);
    EXPECT_EQ(view.told.front().name, QStringLiteral("printError"));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(Controller, ACancelledClickSendsExactlyTheSheetsBeforeIt) {
    view.sheets = 30;
    view.cancelAtSheet = 13;
    click();
    EXPECT_EQ(printSheetCalls, 12);
    EXPECT_EQ(newSheetFiles(30), 12);
}

TEST_F(Controller, ACancelledPdfLeavesNoFile) {
    view.cancelAtSheet = 2;
    controller.savePdf(dir.filePath(QStringLiteral("all.pdf")), QStringLiteral("かけ算 33×2"), keep(5), 0, {});
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("all.pdf"))));
}

// ---- What the progress says after its count.

// A click's sheets as one PDF in the folder, whatever the printer is.
void clickIntoOnePdf(SheetController& controller, const QString& path) {
    controller.clickSink = [&controller, path](int itemIndex, const printing::SheetPictures& pictures,
                                               const QString& caption) {
        return std::make_unique<printing::PdfSink>(printing::ByteTarget::file(path), controller.pageSetup(), itemIndex,
                                                   pictures, caption);
    };
}

// Only a queue makes the printer's copies, so only a queue's progress says
// 「（各3部）」; Qt gives a printer without a print service file output, and
// that case is shown through the window against a private print service
// (e2e.window). Here: a file gets one copy, said by no note.
struct Note {
    const char* name;
    bool teacherCopiesAfter; // else a click
    QStringList notes;
    friend void PrintTo(const Note& c, std::ostream* os) { *os << c.name; }
};

class Notes : public Controller, public ::testing::WithParamInterface<Note> {};

TEST_P(Notes, FollowTheCountOnEverySheet) {
    const Note& c = GetParam();
    controller.printer().setCopyCount(3);
    if (c.teacherCopiesAfter) {
        recordKeptJobs();
        EXPECT_TRUE(
            controller.printKeptSheets(keep(2), 0, {}, true, QStringLiteral("33×2"), printing::CopyOrder::After));
        EXPECT_EQ(keptJobs, oneTo(4));
    } else {
        clickIntoOnePdf(controller, dir.filePath(QStringLiteral("click.pdf")));
        view.sheets = 2;
        click();
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("click.pdf"))));
    }
    EXPECT_TRUE(view.told.empty());
    ASSERT_EQ(view.progresses.size(), 1u);
    EXPECT_EQ(view.progresses.front().notes, c.notes);
}

INSTANTIATE_TEST_SUITE_P(
    FileOfThreeCopies, Notes,
    ::testing::Values(Note{"Click", false, {QString()}},
                      Note{"TeacherCopiesAfter", true, {QString(), QStringLiteral("（先生用の控え）")}}),
    [](const ::testing::TestParamInfo<Note>& info) { return std::string(info.param.name); });

// ---- A teacher's copy that failed after its pupil's sheet went out.

struct Retry {
    const char* name;
    int failures;             // of the copy of sheet 1
    std::deque<bool> answers; // to 「もう一度送る」
    bool printed;             // the run's result
    std::vector<int> jobs;    // that went out
    bool toldWhatIsMissing;   // a message names the sheet without its copy
    friend void PrintTo(const Retry& c, std::ostream* os) { *os << c.name; }
};

class Retries : public Controller, public ::testing::WithParamInterface<Retry> {};

TEST_P(Retries, AreOfferedUntilTheCopyGoesOrTheUserGivesUp) {
    const Retry& c = GetParam();
    recordKeptJobs(c.failures);
    view.retryAnswers = c.answers;
    const bool printed = controller.printKeptSheets(keep(2), 0, {}, true, QStringLiteral("33×2"));
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(keptJobs, c.jobs);
    const Told asked{QStringLiteral("teacherCopyRetry"), QStringLiteral("1: プリンターが止まっています。")};
    std::vector<Told> expected(c.answers.size(), asked);
    if (c.toldWhatIsMissing)
        expected.push_back({QStringLiteral("printError"),
                            QStringLiteral("1枚目は、児童用のシートは印刷に送りましたが、先生用の控え（答えつき）を送"
                                           "れませんでした。\nプリンターが止まっています。")});
    EXPECT_EQ(view.told, expected);
}

INSTANTIATE_TEST_SUITE_P(TeacherCopy, Retries,
                         ::testing::Values(Retry{"YesSendsItAgain", 1, {true}, true, {1, 2, 3, 4}, false},
                                           Retry{"NoEndsTheRunAndNamesTheSheet", 1, {false}, false, {1}, true},
                                           Retry{"AskedAgainAfterEachFailure", 2, {true, false}, false, {1}, true},
                                           Retry{"TheSecondTryGoes", 2, {true, true}, true, {1, 2, 3, 4}, false}),
                         [](const ::testing::TestParamInfo<Retry>& info) { return std::string(info.param.name); });

// ---- The end of a click: its destination is finished, and one that does
// not open gets nothing.

TEST_F(Controller, AClickFinishesItsDestinationAndSaysWhenThatFails) {
    // The file is made in a folder that is gone by the end of the click:
    // only finishing the destination finds that it cannot be written.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("gone")));
    const QString path = dir.filePath(QStringLiteral("gone/click.pdf"));
    clickIntoOnePdf(controller, path);
    view.sheets = 2;
    controller.runClick(KindId::K33x2, [this] {
        ++printSheetCalls;
        const bool printed = controller.printSheet();
        if (printSheetCalls == 2)
            QDir(dir.filePath(QStringLiteral("gone"))).removeRecursively();
        return printed;
    });
    EXPECT_EQ(printSheetCalls, 2);
    ASSERT_EQ(view.told.size(), 1u);
    EXPECT_EQ(view.told.front().name, QStringLiteral("printError"));
    EXPECT_TRUE(view.told.front().text.contains(QStringLiteral("click.pdf"))) << view.told.front().text.toStdString();
}

TEST_F(Controller, AClickIntoAWritableFileFinishesItWhole) {
    const QString path = dir.filePath(QStringLiteral("click.pdf"));
    clickIntoOnePdf(controller, path);
    view.sheets = 3;
    click();
    EXPECT_TRUE(view.told.empty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the file takes its name only when the destination is finished";
    EXPECT_TRUE(file.readAll().contains("/Count 3"));
}

// A destination that cannot be opened (a print service that refuses the
// run) and notes every page it would have taken.
class Refusing final : public printing::SheetSink {
public:
    explicit Refusing(int& pages) : pages_(pages) {}
    printing::Outcome open(const printing::RunSize&) override {
        return printing::Outcome::failed(QStringLiteral("印刷を始められません。"),
                                         QStringLiteral("印刷設定を確かめてください。"));
    }
    bool addPage(const printing::SheetPage&) override {
        ++pages_;
        return true;
    }
    printing::Outcome finish() override { return printing::Outcome::done(); }
    printing::Outcome abandon() override { return printing::Outcome::done(); }

private:
    int& pages_;
};

TEST_F(Controller, AClickWhoseDestinationDoesNotOpenSendsNothingAndSaysWhy) {
    int pages = 0;
    controller.clickSink = [&pages](int, const printing::SheetPictures&, const QString&) {
        return std::make_unique<Refusing>(pages);
    };
    view.sheets = 3;
    click();
    EXPECT_EQ(pages, 0);
    EXPECT_EQ(printSheetCalls, 1) << "the click ends at its first sheet";
    EXPECT_EQ(view.told, (std::vector<Told>{{QStringLiteral("printError"),
                                             QStringLiteral("印刷を始められません。\n印刷設定を確かめてください。")}}));
}

} // namespace
} // namespace shell
