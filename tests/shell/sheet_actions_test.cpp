// The context menu of the kind buttons in the real window (offscreen): how it
// opens, what it holds, that each item acts on its button's kind with the
// current settings, the save dialog and its failure, the preview's pages and
// what printing from it or closing it sends. Real print jobs are the
// end-to-end tests' (tests/e2e/sheet_actions_e2e_test.cpp).
#include "cups_fixture.h"
#include "form_controls.h"

#include "generation/driver.h"
#include "printing/document_name.h"
#include "shell/Unit1.h"
#include "shell/Unit2.h"
#include "shell/sheet_actions.h"
#include "shell/startup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

#include <sys/stat.h>

using shell::testing::ui;

namespace {

using generation::KindId;
using shell::SheetActions;
using shell::TForm1;

// Built once, on the first call, and shared by the tests, since the forms take it by pointer and
// it has to outlive them. A local static also puts off the construction until the application
// object exists.
const shell::TForm2& store() {
    static const shell::TForm2 s;
    return s;
}

// Recomputes what the window should have made: a new generator with the given seed and a blank
// state, as Actions::SetUp gives the controller. The two agree only while the window draws its
// numbers in the same order and nothing else draws from its generator first.
std::vector<generation::Sheet> expectedSheets(KindId kind, int count, int itemIndex, std::uint64_t seed) {
    generation::Random random = generation::Random::withFixedSeed(seed);
    generation::GenerationState state;
    return generation::keepSheets(generation::kind(kind), count, itemIndex, random, state);
}

// Pending events are handled first, so a menu whose opening was queued counts too. Null means no
// popup, or one that is not a menu.
QMenu* openMenu() {
    QApplication::processEvents();
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Runs `then` on the modal dialog that `start` opens (polled, bounded).
template <typename Dialog> bool onModal(const std::function<void()>& start, const std::function<void(Dialog&)>& then) {
    // `start` blocks while its dialog is open, so the timer has to be running before it is called;
    // it fires from the event loop inside `start`. False comes back when `start` returned without
    // a `Dialog` having been seen.
    bool seen = false;
    QTimer poll;
    int ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget()); d && d->isVisible() && !seen) {
            // Set before `then` runs, because `then` may itself handle events and the timer would
            // otherwise hand over the same dialog again.
            seen = true;
            then(*d);
        } else if (++ticks > 500) {
            // After 500 ticks of 10 ms, about 5 seconds, whatever modal window is open gets
            // closed, so that `start` can return. This covers a dialog of another type and also
            // one that `then` left open.
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
        }
    });
    poll.start(10);
    start();
    return seen;
}

class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a glyph store printing is refused with a message box, so the shared one is set
        // before a test can use the form.
        form.setGlyphStore(&store());
        form.show();
        QApplication::processEvents();
    }
    TForm1 form;
};

TEST_F(Menu, EveryKindButtonSaysItHasAMenu) {
    // The search goes through all levels of children, so a button added later is held to the same
    // tool tip unless it is hidden.
    for (QPushButton* b : form.findChildren<QPushButton*>()) {
        if (b->isHidden())
            continue;
        EXPECT_EQ(b->toolTip(), SheetActions::kToolTip) << b->objectName().toStdString();
    }
    EXPECT_TRUE(SheetActions::kToolTip.contains(QStringLiteral("右クリック")));
}

struct Opener {
    const char* why;
    std::function<void(QPushButton&)> open;
};

TEST_F(Menu, OpensByRightClickMenuKeyAndShiftF10WithItsItems) {
    // The events are built by hand and sent straight to the button, so the result does not depend
    // on how the platform turns keys into context-menu events.
    const Opener openers[] = {
        {"right click",
         [](QPushButton& b) {
             QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), b.mapToGlobal(QPoint(5, 5)));
             QApplication::sendEvent(&b, &e);
         }},
        {"Menu key",
         [](QPushButton& b) {
             QKeyEvent e(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
             QApplication::sendEvent(&b, &e);
         }},
        {"Menu key followed by the platform's context-menu event",
         [](QPushButton& b) {
             QKeyEvent e(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
             QApplication::sendEvent(&b, &e);
             // The key press has already opened the menu when this second event arrives; it must
             // not lead to another one.
             QContextMenuEvent c(QContextMenuEvent::Keyboard, QPoint(0, 0), b.mapToGlobal(QPoint(0, 0)));
             QApplication::sendEvent(&b, &c);
         }},
        {"Shift+F10",
         [](QPushButton& b) {
             QKeyEvent e(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
             QApplication::sendEvent(&b, &e);
         }},
    };
    for (const Opener& o : openers) {
        ui(form).Button8->setFocus();
        o.open(*ui(form).Button8);
        QMenu* menu = openMenu();
        ASSERT_TRUE(menu) << o.why;
        QStringList items;
        for (QAction* a : menu->actions())
            items << a->text();
        // Both the texts and their order are compared, so a new or moved item has to be entered
        // here.
        EXPECT_EQ(items, (QStringList{QStringLiteral("印刷プレビュー…"), QStringLiteral("PDFに保存…"),
                                      QStringLiteral("先生用の控え（答えつき）も印刷"),
                                      QStringLiteral("先生用の控え（答えつき）も印刷（控えは最後にまとめて）")}))
            << o.why;
        menu->close();
        QApplication::processEvents();
        // With the first menu closed and the events handled, a second menu opened by the same
        // gesture would be the active popup now.
        EXPECT_FALSE(QApplication::activePopupWidget()) << o.why << ": opened once";
    }
    // A plain F10 or another key opens nothing.
    QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
    QApplication::sendEvent(ui(form).Button8, &f10);
    EXPECT_FALSE(openMenu());
    // Nor does anything while a click holds the window.
    form.setEnabled(false);
    // Called directly, so that the refusal is openMenu's own and not that of a disabled button
    // ignoring its input.
    EXPECT_EQ(form.actions().openMenu(ui(form).Button8, QPoint()), nullptr);
    form.setEnabled(true);
}

TEST(SuggestedName, CaptionAndDateMakeOneSafeWord) {
    const QDate day(2026, 12, 15);
    struct Row {
        const char* caption;
        const char* name;
    };
    // In the third row the two spaces in a run become one underscore, while the half-width dots
    // stay as they are.
    const Row rows[] = {
        {"67×3", "かけ算_67×3_2026-12-15.pdf"},
        {"***×*", "かけ算_＊＊＊×＊_2026-12-15.pdf"}, // '*' is no file-name character on every system
        {"342×3  672×3 ･･", "かけ算_342×3_672×3_･･_2026-12-15.pdf"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(printing::suggestedPdfName(QString::fromUtf8(r.caption), day), QString::fromUtf8(r.name))
            << r.caption;
}

// Makes a run repeatable and keeps it off the printer: fixed seed, fixed date, and jobs recorded
// in `sent` instead of printed. Tests replace single hooks again where they need the real print
// job or an answer of their own.
class Actions : public Menu {
protected:
    void SetUp() override {
        Menu::SetUp();
        // Seed and state have to match the start of expectedSheets, or the sheets compared later
        // differ. They are set after Menu::SetUp, so nothing done while showing the form can shift
        // them.
        form.controller().random() = generation::Random::withFixedSeed(kSeed);
        form.controller().state() = generation::GenerationState{};
        form.actions().today = [] { return QDate(2026, 12, 15); };
        // Reports success for each job, so a run goes on to its next sheet and `sent` ends up with
        // one entry per job.
        form.controller().sendKeptCopy = [this](const generation::Table& table, int itemIndex,
                                                const printing::SheetOptions& o, printing::SheetNumber job) {
            sent.push_back({generation::Sheet(table), itemIndex, o, job});
            return printing::PrintResult::sent();
        };
    }
    // Notes whether an item got as far as its save dialog or its preview
    // (the preview is closed at once).
    void watchOpenings() {
        // The returned path can be written to, so an item that went on from here would leave x.pdf
        // behind, where a test can find it.
        form.actions().chooseFile = [this](QWidget*, const QString&) {
            chose = true;
            return dir.filePath(QStringLiteral("x.pdf"));
        };
        form.actions().onPreviewShown = [this](QPrintPreviewDialog& d) {
            previewed = true;
            // Queued rather than called here, so the dialog is rejected from an event loop after
            // this hook has returned. With the dialog as context, the call is dropped if the
            // dialog is gone by then.
            QTimer::singleShot(0, &d, &QDialog::reject);
        };
    }
    // The message box a menu item shows, answered with OK; nullopt for none.
    struct Shown {
        QString name;
        QString text;
    };
    std::optional<Shown> messageOf(QPushButton* button, const char* item) {
        Shown shown;
        const bool seen = onModal<QMessageBox>([&] { pick(button, item); },
                                               [&](QMessageBox& box) {
                                                   // Name and text are copied before the box is
                                                   // accepted, because it may be gone once `pick`
                                                   // returns.
                                                   shown = {box.objectName(), box.text()};
                                                   box.accept();
                                               });
        return seen ? std::optional<Shown>(shown) : std::nullopt;
    }
    // Opens the menu of a button and picks an item, as the user does.
    void pick(QPushButton* button, const char* item) {
        // Returns after the item has finished, including any modal dialog it opens, since the
        // queued item runs in the processEvents call at the end. Hooks and onModal therefore have
        // to be in place before the call. A failed ASSERT leaves pick but not the test that called
        // it.
        QMenu* menu = form.actions().openMenu(button, button->mapToGlobal(QPoint(2, 2)));
        ASSERT_TRUE(menu);
        auto* action = menu->findChild<QAction*>(QString::fromLatin1(item));
        ASSERT_TRUE(action);
        action->trigger();
        menu->close();
        // The item runs once the menu is closed.
        QApplication::processEvents();
    }
    struct Sent {
        generation::Sheet sheet;
        int itemIndex;
        printing::SheetOptions options;
        printing::SheetNumber job;
    };
    static constexpr std::uint64_t kSeed = 4242;
    // Kept in the order of sending, so that entry k can be compared with expected sheet k.
    std::vector<Sent> sent;
    // New and empty for each test and removed with its contents afterwards, so checks on the whole
    // folder see nothing but the test's own files.
    QTemporaryDir dir;
    bool chose = false;
    bool previewed = false;
};

TEST_F(Actions, PdfOfTheButtonsKindWithTheCurrentSettingsThroughTheSaveDialog) {
    ui(form).SpinEdit1->setText(QStringLiteral("3"));
    ui(form).RadioGroup1->setItemIndex(3);
    ui(form).CheckBox3->setChecked(true);
    const QString target = dir.filePath(QStringLiteral("sheets.pdf"));
    QString title, offered, saveText;
    const bool seen =
        onModal<QFileDialog>([&] { pick(ui(form).Button20, "pdfAction"); },
                             [&](QFileDialog& d) {
                                 title = d.windowTitle();
                                 // fileNameEdit is the name field of Qt's own file dialog, so this
                                 // relies on that dialog and not on a native one. The offered name
                                 // has to be read before the full path replaces it.
                                 offered = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
                                 d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target);
                                 // The dialog's own 保存 button.
                                 QPushButton* save = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
                                 // Failing here leaves the lambda with the dialog still open;
                                 // onModal then closes it once its 500 ticks are over.
                                 ASSERT_TRUE(save);
                                 saveText = save->text();
                                 save->click();
                             });
    ASSERT_TRUE(seen) << "the save dialog opened";
    EXPECT_EQ(title, QStringLiteral("PDFに保存"));
    EXPECT_EQ(offered, QStringLiteral("かけ算_67×3_2026-12-15.pdf"));
    EXPECT_EQ(saveText, QStringLiteral("保存"));
    const auto facts = e2e::pdfFacts(target);
    ASSERT_TRUE(facts) << "written";
    EXPECT_EQ(facts->pages, 3);
    EXPECT_EQ(facts->title, QStringLiteral("かけ算 67×3"));
    // The sheets are the ones a click of 67×3 with 25 problems makes.
    const auto expected = expectedSheets(KindId::K67x3, 3, 3, kSeed);
    // The controller's table holds the last sheet made. Matching the third expected sheet also
    // speaks for the two before it, since all three come from one sequence of random numbers.
    EXPECT_EQ(generation::Sheet(form.controller().state().ProblemTable), expected.back());
    EXPECT_TRUE(sent.empty()) << "nothing printed";
    EXPECT_TRUE(form.isEnabled());
}

TEST_F(Actions, SuggestedInTheDocumentsFolderOrHomeWithoutOne) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The expected folder is worked out on the machine the test runs on, because the documents
    // folder may not exist there.
    const QString folder = QDir(documents).exists() ? documents : QDir::homePath();
    QString suggested;
    form.actions().chooseFile = [&](QWidget*, const QString& s) {
        suggested = s;
        // An empty path is what a cancelled save dialog gives.
        return QString();
    };
    pick(ui(form).Button14, "pdfAction");
    EXPECT_EQ(suggested, QDir(folder).filePath(QStringLiteral("かけ算_＊＊＊×＊_2026-12-15.pdf")));
    // The state was blanked in SetUp, so an untouched entry 1 shows that no sheet was generated.
    EXPECT_EQ(form.controller().state().ProblemTable.at(1), generation::Problem{}) << "a cancel makes no sheet";
}

TEST_F(Actions, FailedSaveNamesTheFileLeavesNothingAndFreesTheWindow) {
    // The folder "gone" does not exist in the temporary folder, so the file cannot be created.
    const QString target = dir.filePath(QStringLiteral("gone/かけ算.pdf"));
    form.actions().chooseFile = [&](QWidget*, const QString&) { return target; };
    const auto shown = messageOf(ui(form).Button3, "pdfAction");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->name, QStringLiteral("saveError"));
    EXPECT_TRUE(shown->text.contains(QStringLiteral("gone/かけ算.pdf"))) << shown->text.toStdString();
    EXPECT_TRUE(shown->text.contains(QStringLiteral("書き込めません")));
    EXPECT_FALSE(QFile::exists(target));
    // Wider than the check before it: a temporary file under another name, or a newly made folder
    // "gone", would show up here.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(form.isEnabled());
}

TEST_F(Actions, NoSheetCountOpensNothingAndMakesNothing) {
    watchOpenings();
    // All four texts read as a count of zero or less; an empty box and a lone minus read as 0.
    // With three items that makes twelve picks, and nothing here would answer a message box if one
    // came up.
    for (const char* count : {"0", "", "-3", "-"}) {
        ui(form).SpinEdit1->setText(QString::fromUtf8(count));
        for (const char* item : {"previewAction", "pdfAction", "teacherCopyAction"})
            pick(ui(form).Button5, item);
    }
    EXPECT_FALSE(chose);
    EXPECT_FALSE(previewed);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(form.controller().state().ProblemTable.at(1), generation::Problem{});
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// A count beyond what an item can make is refused with a message naming the
// limit, before anything is made (a count near 2^31 once ended the program).
TEST_F(Actions, CountsAboveAnItemsLimitAreRefusedWithAMessage) {
    struct Row {
        const char* item;
        const char* count;
        int limit;
    };
    // 41 is already too many for a preview and 10001 for a PDF. 2147483647 is the largest 32-bit
    // count, where adding one would overflow.
    const Row rows[] = {
        {"previewAction", "41", SheetActions::kMaxPreviewSheets},
        {"previewAction", "2147483647", SheetActions::kMaxPreviewSheets},
        {"pdfAction", "10001", SheetActions::kMaxKeptSheets},
        {"pdfAction", "2147483647", SheetActions::kMaxKeptSheets},
        {"teacherCopyAction", "2147483647", SheetActions::kMaxKeptSheets},
    };
    watchOpenings();
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.item) + " " + r.count);
        ui(form).SpinEdit1->setText(QString::fromLatin1(r.count));
        // The message has to come before the save dialog or the preview; the hooks set by
        // watchOpenings would have recorded either one.
        const auto shown = messageOf(ui(form).Button20, r.item);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->name, QStringLiteral("tooManySheets"));
        EXPECT_TRUE(shown->text.contains(QString::number(r.limit))) << shown->text.toStdString();
        EXPECT_TRUE(form.isEnabled());
    }
    EXPECT_FALSE(chose);
    EXPECT_FALSE(previewed);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(form.controller().state().ProblemTable.at(1), generation::Problem{}) << "no sheet was made";
}

// A PDF of many sheets shows its progress, and 中止 leaves no new file and
// an existing one as it was, with no error message.
TEST_F(Actions, APdfOfManySheetsShowsProgressAndItsCancelWritesNothing) {
    const QString target = dir.filePath(QStringLiteral("many.pdf"));
    {
        // The inner block closes the file at its end, so the old content is on disk before the
        // save starts.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The hook skips the file dialog and with it that dialog's own question about replacing an
    // existing file.
    form.actions().chooseFile = [&](QWidget*, const QString&) { return target; };
    ui(form).SpinEdit1->setText(QStringLiteral("200"));
    QString title;
    // The timer in onModal gets its turn while the save handles events; 200 sheets keep the save
    // going long enough for the progress window to appear and be cancelled.
    const bool seen = onModal<QProgressDialog>([&] { pick(ui(form).Button14, "pdfAction"); },
                                               [&](QProgressDialog& d) {
                                                   title = d.windowTitle();
                                                   d.cancel();
                                               });
    ASSERT_TRUE(seen) << "progress was shown";
    EXPECT_EQ(title, QStringLiteral("PDFに保存中"));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    // A temporary file left by the broken-off save would be a second entry in this list.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              QStringList{QStringLiteral("many.pdf")});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no message after a cancel";
    EXPECT_TRUE(form.isEnabled());
}

// A PDF saved into a pipe whose reader leaves early: the program reports
// the broken pipe and goes on (a write to it would otherwise end it).
TEST_F(Actions, APipeWhoseReaderLeftIsAnErrorNotTheEndOfTheProgram) {
    const QString fifo = dir.filePath(QStringLiteral("pipe.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Reads the first bytes, then goes.
    QProcess reader;
    // head waits in opening the pipe until the save opens it for writing, takes 100 bytes and
    // exits, so later writes find no reader.
    reader.start(QStringLiteral("head"), {QStringLiteral("-c"), QStringLiteral("100"), fifo});
    ASSERT_TRUE(reader.waitForStarted());
    // If the test ends before the save has opened the pipe, head is still blocked; the guard ends
    // it on every way out, a failed ASSERT included.
    const auto stop = qScopeGuard([&] {
        if (reader.state() != QProcess::NotRunning) {
            reader.kill(); // by its pid
            reader.waitForFinished();
        }
    });
    // QProcess ignores SIGPIPE for the whole process; the program starts no
    // process, so SIGPIPE is as the system sets it until the start-up.
    std::signal(SIGPIPE, SIG_DFL);
    // Has to come after SIGPIPE is put back to its default: the start-up is what must keep the
    // signal from ending the process, and resetting it later would undo that.
    shell::configureApplication();
    form.actions().chooseFile = [&](QWidget*, const QString&) { return fifo; };
    // Far more than the pipe holds.
    ui(form).SpinEdit1->setText(QStringLiteral("200"));
    const auto shown = messageOf(ui(form).Button14, "pdfAction");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->name, QStringLiteral("saveError"));
    EXPECT_TRUE(shown->text.contains(QStringLiteral("pipe.pdf"))) << shown->text.toStdString();
    EXPECT_TRUE(form.isEnabled());
    struct stat info {};
    // lstat looks at the path itself. A save that wrote a new file and renamed it over this path
    // would have left a regular file here.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe is still a pipe";
}

// Printing to a file: every job of a teacher's-copy run has a file of its
// own, numbered over the run, and existing ones are asked for first.
// Above a class's worth of sheets, a run that uses paper asks first, with
// いいえ as the default; いいえ makes and prints nothing. A PDF uses no paper
// and does not ask.
TEST_F(Actions, ALargePrintRunAsksFirstAndNoMakesNothing) {
    watchOpenings();
    // A click prints through this printer object and not through `sendKeptCopy`, so PDF output
    // keeps it off paper and makes a print visible as click-1.pdf.
    form.controller().printer().setOutputFormat(QPrinter::PdfFormat);
    form.controller().printer().setOutputFileName(dir.filePath(QStringLiteral("click.pdf")));
    struct Row {
        const char* why;
        int sheets;
        std::function<void()> act;
        bool asks;
        bool yes;
        std::size_t recorded; // teacher's-copy jobs recorded in all, after the row
    };
    // The totals run on from row to row: two jobs per sheet make 2 * 41 = 82, 40 more sheets make
    // 82 + 80 = 162, and the PDF adds none. The click's own jobs are not in this count, so its row
    // is settled by the check for click-1.pdf at the end.
    const Row rows[] = {
        {"a click of 41, answered with the default", 41, [&] { ui(form).Button3->click(); }, true, false, 0},
        {"the teacher's copy of 41, answered no", 41, [&] { pick(ui(form).Button3, "teacherCopyAction"); }, true, false,
         0},
        {"the teacher's copy of 41, answered yes", 41, [&] { pick(ui(form).Button3, "teacherCopyAction"); }, true, true,
         82},
        {"the teacher's copy of 40: no question", 40, [&] { pick(ui(form).Button3, "teacherCopyAfterAction"); }, false,
         false, 162},
        {"a PDF of 41: no paper, no question", 41, [&] { pick(ui(form).Button3, "pdfAction"); }, false, false, 162},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ui(form).SpinEdit1->setText(QString::number(r.sheets));
        QString text;
        bool defaultIsNo = false;
        const bool seen = onModal<QMessageBox>(r.act, [&](QMessageBox& box) {
            // Some other message box is accepted and leaves `text` empty, so it does not count as
            // the question.
            if (box.objectName() != QStringLiteral("largeRun")) {
                box.accept();
                return;
            }
            text = box.text();
            // The default button is what Enter presses, so an unthinking Enter must not start a
            // large run.
            defaultIsNo = box.defaultButton() == box.button(QMessageBox::No);
            box.button(r.yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        EXPECT_EQ(seen && !text.isEmpty(), r.asks);
        if (r.asks) {
            EXPECT_EQ(text, QStringLiteral("%1枚を印刷します。よろしいですか？").arg(r.sheets));
            EXPECT_TRUE(defaultIsNo);
        }
        EXPECT_EQ(sent.size(), r.recorded);
        EXPECT_TRUE(form.isEnabled());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("click-1.pdf")))) << "the click printed nothing";
}

TEST_F(Actions, TeacherCopyToAFileWritesOneFilePerJobAndAsksBeforeReplacing) {
    form.controller().sendKeptCopy = nullptr; // the real print job, into files
    form.controller().printer().setOutputFormat(QPrinter::PdfFormat);
    form.controller().printer().setOutputFileName(dir.filePath(QStringLiteral("t.pdf")));
    ui(form).SpinEdit1->setText(QStringLiteral("2"));
    pick(ui(form).Button3, "teacherCopyAction");
    QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    // Two sheets with two copies of each are four jobs, numbered 1 to 4 through the whole run and
    // not afresh for each sheet.
    EXPECT_EQ(files, (QStringList{QStringLiteral("t-1.pdf"), QStringLiteral("t-2.pdf"), QStringLiteral("t-3.pdf"),
                                  QStringLiteral("t-4.pdf")}));
    for (const QString& f : files) {
        const auto facts = e2e::pdfFacts(dir.filePath(f));
        ASSERT_TRUE(facts) << f.toStdString();
        EXPECT_EQ(facts->pages, 1) << f.toStdString();
    }
    // Again: the files exist, and "置き換えない" keeps them all.
    const QByteArray before = [&] {
        QFile f(dir.filePath(QStringLiteral("t-2.pdf")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QString asked;
    const bool seen = onModal<QMessageBox>([&] { pick(ui(form).Button3, "teacherCopyAction"); },
                                           [&](QMessageBox& box) {
                                               asked = box.objectName();
                                               box.button(QMessageBox::No)->click();
                                           });
    EXPECT_TRUE(seen);
    EXPECT_EQ(asked, QStringLiteral("replaceFiles"));
    QFile again(dir.filePath(QStringLiteral("t-2.pdf")));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // Compared byte for byte, since a replaced file would still be there under the same name.
    EXPECT_EQ(again.readAll(), before);
    EXPECT_TRUE(form.isEnabled());
}

// After any item of its menu the kind button has the focus, wherever it
// was before: the window was held meanwhile, which takes the focus away.
TEST_F(Actions, TheButtonWhoseMenuWasUsedHasTheFocusAfterwards) {
    // QApplication::focusWidget is null while no window of the program is active, so the focus
    // checks need the activation first.
    form.activateWindow();
    QApplication::processEvents();
    struct Row {
        const char* item;
        bool printFromPreview;
        const char* what; // what the item did
    };
    const Row rows[] = {
        {"previewAction", false, "previewed"},
        {"previewAction", true, "printed"},
        {"pdfAction", false, "saved"},
        {"teacherCopyAction", false, "printed"},
    };
    ui(form).SpinEdit1->setText(QStringLiteral("2"));
    for (const Row& r : rows) {
        // Starting once on the button itself and once on another control, the four rows make eight
        // rounds.
        for (QWidget* before : std::initializer_list<QWidget*>{ui(form).Button12, ui(form).SpinEdit1}) {
            SCOPED_TRACE(std::string(r.item) + (r.printFromPreview ? " printed" : "") + ", focus on " +
                         before->objectName().toStdString());
            sent.clear();
            // Belongs to this round and hides the fixture's member of the same name, so a preview
            // from an earlier round is not counted.
            bool previewed = false;
            form.actions().onPreviewShown = [&](QPrintPreviewDialog& d) {
                previewed = true;
                QTimer::singleShot(0, &d, [&d, print = r.printFromPreview] {
                    QAction* action = d.findChild<QAction*>(QStringLiteral("printSheetsAction"));
                    // With the print action missing the dialog is rejected instead, so the round
                    // ends in a failed check and not in a dialog left open.
                    if (print && action)
                        action->trigger();
                    else
                        d.reject();
                });
            };
            const QString pdf = dir.filePath(QStringLiteral("%1.pdf").arg(before->objectName()));
            // Removed beforehand, so that the existence check further down speaks for this round
            // alone.
            QFile::remove(pdf);
            form.actions().chooseFile = [&](QWidget*, const QString&) { return pdf; };
            // (A dialog of the last round may have left no window active.)
            form.activateWindow();
            QApplication::processEvents();
            before->setFocus(Qt::TabFocusReason);
            // The starting focus is a precondition: if it did not take, the round would prove
            // nothing about where the focus goes.
            ASSERT_EQ(QApplication::focusWidget(), before);
            pick(ui(form).Button12, r.item);
            const std::string what = r.what;
            if (what == "previewed") {
                EXPECT_TRUE(previewed);
                EXPECT_TRUE(sent.empty());
            } else if (what == "printed") {
                EXPECT_FALSE(sent.empty());
            } else {
                EXPECT_TRUE(QFile::exists(pdf));
            }
            EXPECT_TRUE(form.isEnabled());
            // The window's control with the focus, which has it again as
            // soon as the window is active (at once, where the window
            // system gives the activation back on closing a dialog).
            EXPECT_EQ(form.focusWidget(), ui(form).Button12);
            form.activateWindow();
            QApplication::processEvents();
            // The form's own focusWidget is the child it remembers, even while inactive; this one
            // is where keys really go.
            EXPECT_EQ(QApplication::focusWidget(), ui(form).Button12);
        }
    }
}

struct PreviewCase {
    const char* why;
    bool print; // press the preview's print button; otherwise close it
};

// Google Test calls this to show the parameter by its description in place of its raw bytes.
void PrintTo(const PreviewCase& c, std::ostream* os) {
    *os << c.why;
}

// Takes the seeded form and the recorded jobs from Actions and runs its test once per PreviewCase.
class Preview : public Actions, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(Preview, OnePagePerSheetInJapaneseAndOnlyItsPrintButtonSendsThoseSheets) {
    const PreviewCase& c = GetParam();
    ui(form).SpinEdit1->setText(QStringLiteral("4"));
    ui(form).RadioGroup1->setItemIndex(1);
    ui(form).CheckBox1->setChecked(false);
    // Stays -1 if the dialog holds no preview widget, which the page check then reports.
    int pages = -1;
    QString title;
    QStringList visibleActions;
    form.actions().onPreviewShown = [&](QPrintPreviewDialog& d) {
        // Runs in an event loop while `pick` below is still waiting for the dialog, so the locals
        // captured by reference are alive.
        QTimer::singleShot(0, &d, [&] {
            title = d.windowTitle();
            if (auto* widget = d.findChild<QPrintPreviewWidget*>())
                pages = widget->pageCount();
            // Texts are gathered before the dialog closes; hidden actions and those without text
            // are left out, as a user would not read them.
            for (QAction* a : d.findChildren<QAction*>())
                if (a->isVisible() && !a->text().isEmpty())
                    visibleActions << a->text();
            QAction* print = d.findChild<QAction*>(QStringLiteral("printSheetsAction"));
            EXPECT_TRUE(print) << "the preview's print button is ours";
            if (c.print && print)
                print->trigger();
            else
                d.reject();
        });
    };
    pick(ui(form).Button9, "previewAction");
    EXPECT_EQ(pages, 4);
    EXPECT_EQ(title, QStringLiteral("印刷プレビュー － 36×2（4枚）"));
    EXPECT_TRUE(visibleActions.contains(QStringLiteral("印刷（1枚ずつ）")));
    EXPECT_TRUE(visibleActions.contains(QStringLiteral("次のページ")));
    for (const QString& a : visibleActions)
        EXPECT_FALSE(a == QStringLiteral("Landscape") || a == QStringLiteral("Page setup")) << a.toStdString();
    const auto expected = expectedSheets(KindId::K36x2, 4, 1, kSeed);
    if (!c.print) {
        EXPECT_TRUE(sent.empty()) << "closing the preview prints nothing";
    } else {
        ASSERT_EQ(sent.size(), 4u) << "one job per sheet";
        for (std::size_t k = 0; k < 4; ++k) {
            // Sheets made afresh for printing would use later random numbers and so differ from
            // the expected ones.
            EXPECT_EQ(sent[k].sheet, expected[k]) << "the sheets shown, not new ones: " << k;
            EXPECT_EQ(sent[k].itemIndex, 1);
            // CheckBox1 was cleared before the menu was opened, and the job has to carry that
            // setting.
            EXPECT_FALSE(sent[k].options.nameHeader);
            EXPECT_FALSE(sent[k].options.answers);
        }
    }
    EXPECT_TRUE(form.isEnabled());
}

// The preview's print button from the keyboard: Tab reaches it from where
// the dialog starts, Space or Enter presses it; Ctrl+P prints from anywhere
// in it.
TEST_F(Actions, ThePreviewPrintsFromTheKeyboard) {
    ui(form).SpinEdit1->setText(QStringLiteral("3"));
    struct Way {
        const char* why;
        bool tab; // Tab to the button and press `key`; otherwise Ctrl+P
        Qt::Key key;
    };
    for (const Way& way : {Way{"Tab, Space", true, Qt::Key_Space}, Way{"Tab, Enter", true, Qt::Key_Return},
                           Way{"Ctrl+P", false, Qt::Key_P}}) {
        SCOPED_TRACE(way.why);
        // The same form serves all three ways, so the list is emptied to expect three jobs per way
        // and not a running total.
        sent.clear();
        bool reached = false;
        bool shown = false;
        QStringList passed; // what Tab went through
        form.actions().onPreviewShown = [&](QPrintPreviewDialog& d) {
            QTimer::singleShot(0, &d, [&] {
                shown = true;
                QAction* print = d.findChild<QAction*>(QStringLiteral("printSheetsAction"));
                auto* bar = d.findChild<QToolBar*>();
                // The toolbar makes a widget for the action, and it is this widget that takes the
                // focus and the keys. Null if either the action or the bar is missing.
                QWidget* button = print && bar ? bar->widgetForAction(print) : nullptr;
                if (!button) {
                    ADD_FAILURE() << "no print button";
                    d.reject();
                    return;
                }
                d.activateWindow();
                QApplication::processEvents();
                if (way.tab) {
                    // At most 40 Tabs, so a focus chain that misses the button ends the loop and
                    // the test fails with the list of widgets passed.
                    for (int i = 0; i < 40 && QApplication::focusWidget() != button; ++i) {
                        QWidget* at = QApplication::focusWidget();
                        if (!at)
                            break;
                        passed << (at->objectName().isEmpty() ? QString::fromLatin1(at->metaObject()->className())
                                                              : at->objectName());
                        // The key goes to whichever widget has the focus at that moment, so a
                        // widget that keeps Tab for itself holds the loop up as it would a user.
                        QTest::keyClick(at, Qt::Key_Tab);
                    }
                    reached = QApplication::focusWidget() == button;
                    if (reached)
                        QTest::keyClick(button, way.key);
                } else {
                    QWidget* at = QApplication::focusWidget();
                    // With no focus widget the dialog itself gets the keys; the shortcut has to
                    // work without moving to the button first.
                    QTest::keyClick(at ? at : &d, Qt::Key_P, Qt::ControlModifier);
                }
                // Printing closes the dialog; otherwise the key did nothing.
                if (d.isVisible())
                    d.reject();
            });
        };
        pick(ui(form).Button6, "previewAction");
        // If the hook did not run, `reached` and `sent` would say nothing about the keyboard.
        ASSERT_TRUE(shown);
        if (way.tab) {
            EXPECT_TRUE(reached) << "Tab went through " << passed.join(QStringLiteral(", ")).toStdString();
        }
        EXPECT_EQ(sent.size(), 3u) << "the sheets shown were printed";
        EXPECT_TRUE(form.isEnabled());
    }
}

// Covers both ways out of the preview: closed, where `sent` must stay empty, and printed from,
// where four jobs are expected.
INSTANTIATE_TEST_SUITE_P(Closing, Preview,
                         ::testing::Values(PreviewCase{"closed", false}, PreviewCase{"printed from", true}));

} // namespace
