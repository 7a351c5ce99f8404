/*
 * Drives the main window through its real widgets and checks what a user would see: captions,
 * geometry, focus, dialogs and the PDF files that a click leaves on disk. Tests that need geometry
 * or focus show the form and call settle() before reading results, and call it again after a
 * resize. Printing tests first hand the form a glyph store and point its printer at a PDF in a
 * temporary folder, then click a kind button and look at the files. Message boxes open inside that
 * click, so a timer started beforehand answers them. The expected sizes assume a screen 1080
 * pixels high.
 */
#include "fault_seams.h"
#include "form_controls.h"
#include "modal_watch.h"
#include "printing/sheet_painter.h"
#include "settle.h"
#include "shell/Unit1.h"
#include "shell/Unit2.h"
#include "shell/control_layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <vector>

using shell::testing::ui;

using shell::TForm1;
using shell::WindowSize;

namespace {

// Collects Qt warnings, so a test can show a code path raises none.
std::vector<QString>* gWarnings = nullptr;
// Qt takes a plain function as message handler, so the target vector is reached through gWarnings;
// while that is null, messages are dropped. Debug and info output is ignored, which leaves
// warnings and more severe types.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (gWarnings && type != QtDebugMsg && type != QtInfoMsg)
        gWarnings->push_back(message);
}

// GoogleTest builds a new fixture object for each test, so a resize, a typed sheet count or a
// printer setting in one test does not reach the next one's form.
class Window : public ::testing::Test {
protected:
    TForm1 form;
};

} // namespace

TEST_F(Window, StartsWithItsCaptionSizeAndSettings) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tavelo Ver4.01 2021.10.23"));
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Rikomin"));
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(34, 85, 136));
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    // Both icon sizes are requested because a pixmap comes back null when the icon has nothing to
    // draw for it.
    EXPECT_FALSE(form.windowIcon().pixmap(32, 32).isNull());
    EXPECT_FALSE(form.windowIcon().pixmap(16, 16).isNull());

    // Caption, flags and palette are readable on an unshown form; the frame geometry below is
    // meaningful only once the window is on screen and its events have been handled.
    form.show();
    settle();
    // The screen is 1080 high: 648 high, 1101 wide, centred; outer size.
    const QRect outer = form.frameGeometry();
    // 648 * 17 / 10 is 1101.6, cut to 1101: the opening size already has the 17 : 10 ratio that
    // the resize tests check.
    EXPECT_EQ(outer.size(), QSize(1101, 648));
    const QRect screen = form.screen()->geometry();
    // One pixel of slack, since an odd extent such as 1101 cannot sit exactly in the middle of an
    // even one.
    EXPECT_LE(std::abs(outer.center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(outer.center().y() - screen.center().y()), 1);
    EXPECT_EQ(form.savedSize().width, 1101);
    EXPECT_EQ(form.savedSize().height, 648);

    EXPECT_EQ(ui(form).SpinEdit1->Value(), 1);
    EXPECT_EQ(ui(form).RadioGroup1->ItemIndex(), 0);
    EXPECT_TRUE(ui(form).CheckBox1->isChecked());
    EXPECT_FALSE(ui(form).CheckBox3->isChecked());
    EXPECT_TRUE(ui(form).Image->Picture.isNull());
}

TEST_F(Window, ControlsCarryTheirCaptionsAndColours) {
    struct Caption {
        const char* name;
        const char* text;
    };
    const Caption captions[] = {
        {"Button3", "33×2"},          {"Button6", "63×2"},
        {"Button9", "36×2"},          {"Button5", "66×3"},
        {"Button10", "34×3"},         {"Button20", "67×3"},
        {"Button4", "3*×*"},          {"Button7", "6*×*"},
        {"Button8", "**×*"},          {"Button11", "333×2  633×2"},
        {"Button12", "336×2  636×2"}, {"Button13", "363×2  663×2"},
        {"Button16", "366×2  666×2"}, {"Button15", "342×3  672×3 ･･"},
        {"Button19", "334×3 ･･"},     {"Button14", "***×*"},
        {"Button1", "print"},         {"print02", "print02"},
        {"resize", "resize"},
    };
    for (const Caption& c : captions) {
        // The lookup goes by object name, so this table pins the names as well as the captions.
        // The ASSERT stops the test before a null button is used.
        auto* button = form.findChild<QPushButton*>(QString::fromLatin1(c.name));
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(c.text)) << c.name;
    }
    // A child of an unshown window reports isVisible() as false whatever its own state is. The
    // form must be on screen for the check below to prove that these controls are hidden
    // themselves.
    form.show();
    settle();
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{ui(form).Button1, ui(form).print02, ui(form).resize, ui(form).Image})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();

    EXPECT_EQ(ui(form).Label1->text(), QStringLiteral("枚数"));
    EXPECT_EQ(ui(form).Label4->text(), QStringLiteral("名前欄"));
    EXPECT_EQ(ui(form).Label5->text(), QStringLiteral("答え"));
    EXPECT_EQ(ui(form).Label3->text(), form.windowTitle());
    EXPECT_EQ(ui(form).BitBtn1->text(), QStringLiteral("印刷設定"));
    EXPECT_FALSE(ui(form).BitBtn1->icon().pixmap(16, 16).isNull());
    for (QLabel* white : {ui(form).Label1, ui(form).Label4, ui(form).Label5})
        EXPECT_EQ(white->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(ui(form).Label3->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    EXPECT_EQ(ui(form).RadioGroup1->palette().color(QPalette::Window), QColor(166, 202, 240));
    EXPECT_EQ(ui(form).RadioGroup1->item(0)->palette().color(QPalette::WindowText), QColor(0, 255, 255));
    EXPECT_EQ(ui(form).Button3->palette().color(QPalette::ButtonText), QColor(Qt::black));

    const QStringList items = {QStringLiteral("１０題"), QStringLiteral("１５題"), QStringLiteral("２０題"),
                               QStringLiteral("２５題"), QStringLiteral("３０題"), QStringLiteral("４０題")};
    // An ASSERT, because the loop below dereferences item(0) to item(5) and must not run on a
    // shorter group.
    ASSERT_EQ(ui(form).RadioGroup1->count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ui(form).RadioGroup1->item(i)->text(), items[i]);
    // Two columns, filled top to bottom: items 0-2 left, 3-5 right.
    EXPECT_LT(ui(form).RadioGroup1->item(0)->x(), ui(form).RadioGroup1->item(3)->x());
    // Items 0 and 2 share a column and item 3 starts the next one; together with item 1 lying
    // below item 0 this tells column filling from row filling.
    EXPECT_EQ(ui(form).RadioGroup1->item(0)->x(), ui(form).RadioGroup1->item(2)->x());
    EXPECT_LT(ui(form).RadioGroup1->item(0)->y(), ui(form).RadioGroup1->item(1)->y());
}

TEST_F(Window, JapaneseCaptionsUseAnInstalledJapaneseFace) {
    // font().family() gives the family that was asked for, which need not be installed. The glyph
    // checks below work on the face Qt resolved it to, and QFontInfo names that face when one
    // fails.
    EXPECT_EQ(ui(form).Label1->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    for (QWidget* w : std::initializer_list<QWidget*>{ui(form).Label1, ui(form).Label4, ui(form).RadioGroup1->item(0),
                                                      ui(form).BitBtn1}) {
        const QFontMetrics metrics(w->font());
        for (char32_t c : {U'枚', U'名', U'題', U'印', U'１'})
            EXPECT_TRUE(metrics.inFontUcs4(c)) << QFontInfo(w->font()).family().toStdString();
    }
}

TEST_F(Window, TabOrderRunsThroughTheControls) {
    // This is the order that the keyboard test relies on when it expects Tab to go from Button3 to
    // CheckBox1.
    const std::vector<QWidget*> expected = {
        ui(form).SpinEdit1, ui(form).Button3,     ui(form).CheckBox1, ui(form).Button4,  ui(form).Button5,
        ui(form).Button6,   ui(form).Button7,     ui(form).Button8,   ui(form).Button9,  ui(form).Button10,
        ui(form).Button11,  ui(form).Button12,    ui(form).Button13,  ui(form).Button14, ui(form).Button15,
        ui(form).Button19,  ui(form).RadioGroup1, ui(form).BitBtn1,   ui(form).Button20, ui(form).Button16,
        ui(form).CheckBox3};
    std::vector<QWidget*> seen;
    QWidget* w = ui(form).SpinEdit1;
    // The focus chain is a ring that also holds widgets not listed here, so those are skipped and
    // only the relative order counts. The 200-step cap ends the walk if an expected widget is not
    // in the ring; the comparison then fails instead of the loop running on.
    for (int steps = 0; steps < 200 && seen.size() < expected.size(); ++steps, w = w->nextInFocusChain()) {
        // The second search keeps a widget from being recorded twice when the walk comes round the
        // ring again.
        if (std::find(expected.begin(), expected.end(), w) != expected.end() &&
            std::find(seen.begin(), seen.end(), w) == seen.end())
            seen.push_back(w);
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(Window, SheetCountReadsTypedText) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Text that is not a whole number reads as 0, not as its leading digits: "2.5" gives 0, not 2.
    // 4294967296 is 2 to the power 32, too large for the 32-bit result, and also gives 0.
    // Full-width digits count as digits.
    for (const Case& c : {Case{"5", 5}, Case{"", 0}, Case{"-", 0}, Case{"2.5", 0}, Case{"-4", -4},
                          Case{"4294967296", 0}, Case{"１２", 12}}) {
        ui(form).SpinEdit1->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(ui(form).SpinEdit1->Value(), c.value) << c.text;
    }
}

TEST_F(Window, AspectLockFollowsADragAndLaysTheControlsOutAgain) {
    form.show();
    settle();
    // A drag of the right edge: the height follows the width.
    form.setOuterSize({1300, 648});
    settle();
    const WindowSize widened = form.outerSize();
    // Re-running the lock until nothing changes, or nested runs: both settle
    // at 17 : 10.
    EXPECT_TRUE(widened == (WindowSize{1298, 764}) || widened == (WindowSize{1292, 760}))
        << widened.width << " x " << widened.height;
    // The saved size must be the one the lock settled on, not the 1300 x 648 that was asked for.
    EXPECT_EQ(form.savedSize().width, widened.width);
    EXPECT_EQ(form.savedSize().height, widened.height);

    // The layout ran for the new client size.
    const auto layout = shell::computeControlLayout(
        form.width(), form.height(), [&](std::int32_t) { return ui(form).Label1->width(); },
        ui(form).SpinEdit1->width());
    // The expected geometry is computed here from the form's client size, which excludes the
    // frame, and from the current widths of Label1 and SpinEdit1. The test therefore checks that
    // the layout was applied for the new size and does not repeat its numbers.
    const shell::Placement& b14 = layout[shell::Control::Button14];
    EXPECT_EQ(ui(form).Button14->geometry(), QRect(*b14.left, *b14.top, *b14.width, *b14.height));
    EXPECT_EQ(ui(form).Button14->font().pointSize(), *b14.fontSize);
    EXPECT_EQ(ui(form).SpinEdit1->width(), 41);

    // A drag of the bottom edge alone: the width follows the height.
    form.setOuterSize({widened.width, 800});
    settle();
    EXPECT_EQ(form.outerSize(), (WindowSize{1360, 800}));
}

TEST_F(Window, ShrinksWithoutWarningsAndStopsAtTheSmallestSize) {
    form.show();
    settle();
    std::vector<QString> warnings;
    // The target is set before the handler is installed and cleared after the old handler is back,
    // so collectWarnings finds a live vector for as long as Qt can call it. The checks in between
    // are EXPECTs: an ASSERT would return early and leave the handler pointing at a dead local.
    gWarnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    for (int width : {400, 120, 40, 12, 5}) {
        // The heights keep the 17 : 10 ratio with the fraction dropped: 400 gives 235, 40 gives 23
        // and 5 gives 2. The last requests lie below the minimum and have to be raised to it.
        form.setOuterSize({width, width * 10 / 17});
        settle();
        EXPECT_GE(form.outerSize().width, shell::kMinimumWindowSize.width) << "asked " << width;
        EXPECT_GE(form.outerSize().height, shell::kMinimumWindowSize.height) << "asked " << width;
    }
    qInstallMessageHandler(previous);
    gWarnings = nullptr;
    // Reported only after the old handler is restored, with one failure per message so that the
    // log shows the text of each.
    for (const QString& w : warnings)
        ADD_FAILURE() << w.toStdString();
    EXPECT_EQ(form.outerSize(), shell::kMinimumWindowSize);
    EXPECT_TRUE(form.isVisible());
    // The layout ran for that size, with its small fonts.
    const auto layout = shell::computeControlLayout(
        form.width(), form.height(), [&](std::int32_t) { return ui(form).Label1->width(); },
        ui(form).SpinEdit1->width());
    EXPECT_EQ(ui(form).Button3->geometry().width(), *layout[shell::Control::Button3].width);
    // A QFont holds its size either in pixels or in points and returns -1 for the other unit, so
    // the test reads whichever one is set.
    EXPECT_LE(ui(form).Button3->font().pixelSize() > 0 ? ui(form).Button3->font().pixelSize()
                                                       : ui(form).Button3->font().pointSize(),
              3);
}

TEST_F(Window, AResizeToThreeByThreeAndBackLeavesAVisibleWindow) {
    form.show();
    settle();
    form.setOuterSize({3, 3});
    settle();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isHidden());
    // The request is raised to the minimum, and the saved size has to agree, so 3 x 3 is never
    // what gets remembered.
    EXPECT_EQ(form.outerSize(), shell::kMinimumWindowSize);
    EXPECT_EQ(form.savedSize().width, shell::kMinimumWindowSize.width);
    EXPECT_EQ(form.savedSize().height, shell::kMinimumWindowSize.height);

    form.setOuterSize({1101, 648});
    settle();
    EXPECT_TRUE(form.isVisible());
    // Back above the smallest size the lock works as before: the width wins
    // and the height follows at 17 : 10 (the nested runs may end a few pixels
    // short of a re-run to stillness, as in the drag test above).
    const WindowSize back = form.outerSize();
    // The slack covers the rounding described in the drag test. 1101 * 10 / 17 = 647 and 647 * 17
    // / 10 = 1099; repeated to the end this comes to rest at 1088 x 640, 13 below the request.
    EXPECT_NEAR(back.width, 1101, 20);
    // Holds wherever the rounding stops, because the width is the last value derived: 640 * 17 /
    // 10 = 1088.
    EXPECT_EQ(back.width, back.height * 17 / 10);
    // Shows that the controls grew back too and did not keep the tiny layout of the minimum size.
    EXPECT_GT(ui(form).Button3->width(), 20);
}

TEST_F(Window, CancellingThePrinterSetupChangesNothing) {
    form.show();
    settle();
    const QString printerBefore = form.controller().printer().printerName();
    const QPageLayout layoutBefore = form.controller().printer().pageLayout();
    const QString fileBefore = form.controller().printer().outputFileName();
    // Has to exist before the click, since the setup dialog runs its own event loop and click()
    // returns only after the dialog is closed.
    const ModalWatch cancel([](QDialog& dialog) { dialog.reject(); });
    ui(form).BitBtn1->click();
    // Without this check the comparisons below would also pass if no dialog had opened at all.
    EXPECT_TRUE(cancel.seen());
    EXPECT_EQ(form.controller().printer().printerName(), printerBefore);
    EXPECT_TRUE(form.controller().printer().pageLayout().isEquivalentTo(layoutBefore));
    EXPECT_EQ(form.controller().printer().outputFileName(), fileBefore);
    EXPECT_TRUE(form.isEnabled());
}

TEST_F(Window, GlyphSelectionPutsThePictureForTheCodeIntoImage) {
    const shell::TForm2 store;
    form.setGlyphStore(&store);
    ASSERT_TRUE(ui(form).Image->Picture.isNull());
    struct Step {
        std::int32_t code;
        std::int32_t expectedPicture; // index into GlyphSet of what Image then holds
    };
    // Codes outside the set leave the previous picture in place. The
    // worksheet printer selects a glyph by setting the code and running
    // print02Click; the picture it draws is Image's.
    const std::optional<printing::SheetPictures> pictures = form.sheetPictures();
    ASSERT_TRUE(pictures);
    // The order matters, because an out-of-range code is expected to show the picture of the step
    // before it: 15 and -1 both keep 13, and the largest 32-bit value keeps 14. Going to 7 in
    // between proves that a valid code still takes effect after refused ones.
    const Step steps[] = {{0, 0}, {13, 13}, {15, 13}, {-1, 13}, {7, 7}, {14, 14}, {2147483647, 14}};
    for (const Step& step : steps) {
        // The returned picture and Image's own are compared separately, so a selection that
        // updates only one of them is caught.
        const QImage& drawn = pictures->selectGlyph(step.code);
        EXPECT_EQ(ui(form).Image->Picture, store.GlyphSet[step.expectedPicture]) << step.code;
        EXPECT_EQ(drawn, ui(form).Image->Picture) << step.code;
    }
}

TEST_F(Window, EveryKindButtonFillsASheetAndPrintsIt) {
    const shell::TForm2 store;
    form.setGlyphStore(&store);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    form.controller().printer().setOutputFormat(QPrinter::PdfFormat);
    struct Case {
        QPushButton* button;
        std::int32_t tag; // 1: two-digit kinds, 2: three-digit kinds
    };
    const Case cases[] = {
        {ui(form).Button3, 1},  {ui(form).Button6, 1},  {ui(form).Button9, 1},  {ui(form).Button5, 1},
        {ui(form).Button10, 1}, {ui(form).Button20, 1}, {ui(form).Button4, 1},  {ui(form).Button7, 1},
        {ui(form).Button8, 1},  {ui(form).Button11, 2}, {ui(form).Button12, 2}, {ui(form).Button13, 2},
        {ui(form).Button16, 2}, {ui(form).Button15, 2}, {ui(form).Button19, 2}, {ui(form).Button14, 2},
    };
    for (const Case& c : cases) {
        const QString name = c.button->objectName();
        // A file of its own for each button: a non-empty file then proves that this click printed,
        // and no replace question comes up, which nothing in this test would answer.
        const QString file = dir.filePath(name + QStringLiteral(".pdf"));
        form.controller().printer().setOutputFileName(file);
        // Cleared before each click, so a problem left by the previous button cannot satisfy the
        // checks.
        form.controller().state().ProblemTable.at(1) = {};
        c.button->click();
        const generation::Problem first = form.controller().state().ProblemTable.at(1);
        EXPECT_EQ(first.tag, c.tag) << name.toStdString();
        // The smallest two-digit number is 10 and the smallest three-digit number 100, so the
        // bound follows from the tag.
        EXPECT_GE(first.multiplicand, c.tag == 1 ? 10 : 100) << name.toStdString();
        EXPECT_TRUE(QFileInfo(file).size() > 0) << name.toStdString() << ": no sheet printed";
        EXPECT_TRUE(form.isEnabled());
    }
}

TEST_F(Window, NoSheetCountPrintsNothing) {
    const shell::TForm2 store;
    form.setGlyphStore(&store);
    QTemporaryDir dir;
    form.controller().printer().setOutputFormat(QPrinter::PdfFormat);
    form.controller().printer().setOutputFileName(dir.filePath(QStringLiteral("none.pdf")));
    for (const char* text : {"0", "-2", "", "abc"}) {
        ui(form).SpinEdit1->setText(QString::fromUtf8(text));
        ui(form).Button3->click();
        // The untouched entry shows that the click stops before any problem is generated, not
        // merely before printing.
        EXPECT_EQ(form.controller().state().ProblemTable.at(1), generation::Problem{}) << text;
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// A key as the keyboard delivers it: to the widget with the focus.
void pressFocused(int key, const QString& text) {
    // The target is looked up once, so the release goes to the same widget as the press even if
    // the press moves the focus. sendEvent returns after the event is handled, so callers can
    // check results straight away. The ASSERT leaves only this helper; the calling test goes on.
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no widget has the focus";
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// A kind button clicked from the keyboard prints, and keeps the focus once
// the click has held the window: the same key prints again, Tab goes on from
// the button.
TEST_F(Window, AKindButtonKeepsTheFocusAfterAClickFromTheKeyboard) {
    const shell::TForm2 store;
    form.setGlyphStore(&store);
    form.show();
    // Focus belongs to the active window, so without activation focusWidget() may be null and no
    // key could be delivered.
    form.activateWindow();
    settle();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    form.controller().printer().setOutputFormat(QPrinter::PdfFormat);
    struct Key {
        const char* name;
        int key;
        const char* text;
    };
    const Key keys[] = {{"Space", Qt::Key_Space, " "}, {"Enter", Qt::Key_Return, "\r"}};
    for (QPushButton* button : {ui(form).Button3, ui(form).Button14, ui(form).Button16}) {
        for (const Key& k : keys) {
            const std::string what = button->objectName().toStdString() + ", " + k.name;
            button->setFocus(Qt::TabFocusReason);
            // pressFocused sends to whatever has the focus, so going on without it would test
            // another widget.
            ASSERT_EQ(QApplication::focusWidget(), button) << what;
            // The second press is the real check: it reaches the button again only if the focus
            // survived the first sheet. Each press gets its own file, so the size check cannot be
            // met by the earlier one.
            for (int n = 1; n <= 2; ++n) {
                const QString file =
                    dir.filePath(QStringLiteral("%1-%2-%3.pdf").arg(button->objectName(), k.name).arg(n));
                form.controller().printer().setOutputFileName(file);
                pressFocused(k.key, QString::fromLatin1(k.text));
                EXPECT_GT(QFileInfo(file).size(), 0) << what << ", press " << n << ": no sheet printed";
                EXPECT_TRUE(form.isEnabled()) << what;
                EXPECT_EQ(QApplication::focusWidget(), button) << what << ", press " << n;
            }
        }
    }
    // Tab goes on from the button, in the window's order.
    ui(form).Button3->setFocus(Qt::TabFocusReason);
    // A new name again, so that this press prints without a replace question.
    form.controller().printer().setOutputFileName(dir.filePath(QStringLiteral("tab.pdf")));
    pressFocused(Qt::Key_Space, QStringLiteral(" "));
    pressFocused(Qt::Key_Tab, QString());
    EXPECT_EQ(QApplication::focusWidget(), ui(form).CheckBox1);
}

namespace {

// Every message box a click shows, in order, answered by `answer` (the
// button to press, by its standard role).
struct Asked {
    QString name;
    QString text;
    QStringList buttons;
};
// click() blocks while a message box is open, so the answering is done by a zero-interval timer
// that the box's own event loop keeps firing. Each timeout records the active box and presses one
// button; the next timeout finds the next box, if there is one. The result is complete when
// click() returns, and it is empty if nothing was asked.
std::vector<Asked> clickAnswering(QAbstractButton* button, QMessageBox::StandardButton answer) {
    std::vector<Asked> asked;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The cast gives null both when no modal widget is open and when the modal widget is not a
        // message box; the timer then simply tries again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        QStringList captions;
        for (QAbstractButton* b : box->buttons())
            captions << b->text();
        asked.push_back({box->objectName(), box->text(), captions});
        QAbstractButton* pressed = box->button(answer);
        // Lets one call answer a question and the plain message after it: with Yes as the answer,
        // a box that offers only OK is still closed.
        if (!pressed)
            pressed = box->button(QMessageBox::Ok);
        pressed->click();
    });
    watch.start();
    button->click();
    return asked;
}

// Gives each test an empty temporary folder and a form that prints PDFs into it. The store is
// declared before the form and so destroyed after it, which keeps the pointer passed to
// setGlyphStore valid for the form's whole life.
class SheetFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // usable folder.
        ASSERT_TRUE(dir.isValid());
        form.setGlyphStore(&store);
        form.controller().printer().setOutputFormat(QPrinter::PdfFormat);
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // Sorted by name, so lists can be compared directly; "-" sorts before ".", which puts
    // kuku-1.pdf ahead of kuku.pdf.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
    // Returns void because ASSERT_TRUE needs a plain return. The file is flushed and closed when f
    // goes out of scope, before the click looks for it.
    static void write(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A missing file reads as empty, which differs from the "old" content and so fails a check
    // that the file was kept.
    static QByteArray read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    const shell::TForm2 store;
    TForm1 form;
    QTemporaryDir dir;
};

} // namespace

TEST_F(SheetFiles, ExistingSheetFilesAreReplacedOnlyWhenTheUserSaysSo) {
    struct Case {
        const char* why;
        const char* chosen;
        int sheets;
        QStringList existing; // files there before the click
        QMessageBox::StandardButton answer;
        QStringList after; // files there after it
        bool replaced;     // the existing files hold new sheets
    };
    const QString old = QStringLiteral("old");
    const Case cases[] = {
        {"nothing there: no question",
         "kuku.pdf",
         3,
         {},
         QMessageBox::No,
         {"kuku-1.pdf", "kuku-2.pdf", "kuku-3.pdf"},
         false},
        {"one numbered file there, No: nothing written",
         "kuku.pdf",
         3,
         {"kuku-2.pdf"},
         QMessageBox::No,
         {"kuku-2.pdf"},
         false},
        {"one numbered file there, Yes: all three written",
         "kuku.pdf",
         3,
         {"kuku-2.pdf"},
         QMessageBox::Yes,
         {"kuku-1.pdf", "kuku-2.pdf", "kuku-3.pdf"},
         true},
        {"the chosen file itself for one sheet, No", "kuku.pdf", 1, {"kuku.pdf"}, QMessageBox::No, {"kuku.pdf"}, false},
        {"the chosen file itself for one sheet, Yes",
         "kuku.pdf",
         1,
         {"kuku.pdf"},
         QMessageBox::Yes,
         {"kuku.pdf"},
         true},
        {"another extension: numbers go before it",
         "kuku.txt",
         2,
         {},
         QMessageBox::No,
         {"kuku-1.txt", "kuku-2.txt"},
         false},
        {"no extension: numbers at the end", "kuku", 2, {"kuku-1"}, QMessageBox::Yes, {"kuku-1", "kuku-2"}, true},
        {"the unnumbered name is not one of a two-sheet click's files",
         "kuku.pdf",
         2,
         {"kuku.pdf"},
         QMessageBox::No,
         {"kuku-1.pdf", "kuku-2.pdf", "kuku.pdf"},
         false},
    };
    for (const Case& c : cases) {
        // The cases share one folder, so what the previous one left is removed before this one's
        // files are laid out.
        for (const QString& f : files())
            QFile::remove(path(f.toUtf8().constData()));
        for (const QString& f : c.existing)
            write(dir.filePath(f), old.toUtf8());
        form.controller().printer().setOutputFileName(path(c.chosen));
        ui(form).SpinEdit1->setText(QString::number(c.sheets));
        const std::vector<Asked> asked = clickAnswering(ui(form).Button3, c.answer);

        // Questions are counted apart from the other boxes, so that an unexpected error message
        // shows up as a difference between the two totals.
        int questions = 0;
        for (const Asked& a : asked) {
            if (a.name != QStringLiteral("replaceFiles"))
                continue;
            ++questions;
            for (const QString& f : c.existing)
                EXPECT_TRUE(a.text.contains(dir.filePath(f))) << c.why << ": the question names " << f.toStdString();
            EXPECT_EQ(a.buttons.size(), 2) << c.why;
        }
        // No question is due if nothing exists, or if only kuku.pdf exists and several sheets are
        // printed, since those go to kuku-1.pdf and onwards. With one sheet kuku.pdf is itself the
        // target, so that case expects one question.
        EXPECT_EQ(questions, c.existing.isEmpty() || (c.sheets > 1 && c.existing == QStringList{"kuku.pdf"}) ? 0 : 1)
            << c.why << ": asked once, before the first sheet";
        EXPECT_EQ(asked.size(), static_cast<std::size_t>(questions)) << c.why << ": and nothing else";
        EXPECT_EQ(files(), c.after) << c.why;
        // Replaced files must be complete PDFs whatever their extension, and kept ones must still
        // hold exactly the bytes written before the click.
        for (const QString& f : c.existing) {
            const QByteArray now = read(dir.filePath(f));
            if (c.replaced)
                EXPECT_TRUE(printing::testing::isWholePdf(dir.filePath(f))) << c.why << ": " << f.toStdString();
            else
                EXPECT_EQ(now, old.toUtf8()) << c.why << ": " << f.toStdString() << " kept";
        }
        EXPECT_TRUE(form.isEnabled()) << c.why;
    }
}

TEST_F(SheetFiles, AFolderNameIsRefusedWithAMessage) {
    // With and without the trailing slash, because only the first form can be recognised as a
    // folder from the text alone; the second needs a look at the disk.
    for (const QString& chosen : {dir.path() + QLatin1Char('/'), dir.path()}) {
        form.controller().printer().setOutputFileName(chosen);
        for (int sheets : {1, 3}) {
            ui(form).SpinEdit1->setText(QString::number(sheets));
            const std::vector<Asked> asked = clickAnswering(ui(form).Button3, QMessageBox::Yes);
            // One message for three sheets as well as for one: the refusal ends the whole click
            // and is not repeated for each sheet.
            ASSERT_EQ(asked.size(), 1u) << chosen.toStdString() << ", " << sheets;
            EXPECT_TRUE(asked.front().text.contains(QStringLiteral("フォルダー"))) << asked.front().text.toStdString();
            EXPECT_TRUE(files().isEmpty()) << "nothing written in or beside it";
            EXPECT_TRUE(form.isEnabled());
        }
    }
}

TEST_F(SheetFiles, AFullDiskEndsTheClickWithAMessageNamingTheFile) {
    // /dev/full: the device exists, so the click asks first; then every write fails.
    form.controller().printer().setOutputFileName(QStringLiteral("/dev/full"));
    ui(form).SpinEdit1->setText(QStringLiteral("1"));
    // Yes answers the question first; the error box that follows is closed by the same call.
    std::vector<Asked> asked = clickAnswering(ui(form).Button3, QMessageBox::Yes);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].name, QStringLiteral("replaceFiles"));
    EXPECT_EQ(asked[1].name, QStringLiteral("printError"));
    EXPECT_TRUE(asked[1].text.contains(QStringLiteral("「/dev/full」"))) << asked[1].text.toStdString();
    EXPECT_TRUE(form.isEnabled());

    // A disk that fills up during sheet 2 of 3: sheet 1 stays whole, sheet 2
    // is removed, sheet 3 is never started.
    form.controller().printer().setOutputFileName(path("voll.pdf"));
    ui(form).SpinEdit1->setText(QStringLiteral("1"));
    clickAnswering(ui(form).Button3, QMessageBox::Yes);
    // A complete sheet is printed first only to learn its size, from which the limit further down
    // is taken.
    const qint64 sheetSize = QFileInfo(path("voll.pdf")).size();
    ASSERT_GT(sheetSize, 1000);
    // Removed so that the final listing can show only what the three-sheet click leaves behind.
    QFile::remove(path("voll.pdf"));
    ui(form).SpinEdit1->setText(QStringLiteral("3"));
    int printed = 0;
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error instead, and the click can handle that like a
    // full disk.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    // The limit comes on once sheet 1 is written: its file appears.
    QTimer limiter;
    limiter.setInterval(0);
    QObject::connect(&limiter, &QTimer::timeout, [&] {
        // The timer gets its turn only when the click lets events through. The printed flag makes
        // the limit go on once and later proves that it did.
        if (printed == 0 && QFileInfo::exists(path("voll-1.pdf"))) {
            printed = 1;
            rlimit limit = before;
            // Half a sheet leaves a wide margin, so sheet 2 breaks off part way even if it is
            // somewhat smaller than the measured one. Only the soft limit is lowered, which lets
            // the process raise it again without special rights.
            limit.rlim_cur = static_cast<rlim_t>(sheetSize / 2);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
    limiter.start();
    asked = clickAnswering(ui(form).Button3, QMessageBox::Yes);
    limiter.stop();
    // The limit and the signal handler apply to the whole process, so both are put back before the
    // first ASSERT, which could leave the test early and pass them on to later tests.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    ASSERT_EQ(printed, 1) << "the limit came on after sheet 1";
    // None of the three target names existed, so no replace question is due and the single box has
    // to be the error.
    ASSERT_EQ(asked.size(), 1u) << "one message, then the click ends";
    EXPECT_TRUE(asked[0].text.contains(QStringLiteral("「%1」").arg(path("voll-2.pdf"))))
        << asked[0].text.toStdString();
    // The exact listing shows that the partial sheet 2 is gone and that sheet 3 left no file.
    EXPECT_EQ(files(), QStringList{QStringLiteral("voll-1.pdf")});
    EXPECT_TRUE(printing::testing::isWholePdf(path("voll-1.pdf")));
    EXPECT_TRUE(form.isEnabled());
}
