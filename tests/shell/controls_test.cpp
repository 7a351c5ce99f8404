// The window's controls as a hand and a keyboard use them: clicks anywhere in
// a radio cell, arrow keys in the group, Enter on a focused button, the focus
// frame on every control at several window sizes, and the sheet-count box
// showing two digits whole. The layout keeps every control where it puts it.
#include "form_controls.h"
#include "modal_watch.h"
#include "settle.h"
#include "shell/Unit1.h"
#include "shell/control_layout.h"
#include "shell/keyboard.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

using shell::testing::ui;

using shell::FocusFrame;
using shell::TForm1;

namespace {

const QColor kWindowColour(34, 85, 136);

// Relative luminance and contrast ratio as WCAG 2 defines them.
double luminance(const QColor& c) {
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A click as the window system delivers it: to whatever widget lies under
// the point of the window.
void clickAt(QWidget& window, const QPoint& point) {
    QWidget* target = window.childAt(point);
    ASSERT_NE(target, nullptr) << point.x() << "," << point.y();
    const QPointF local = target->mapFrom(&window, point);
    const QPointF global = window.mapToGlobal(point);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(target, &release);
}

// Where the line edit draws its cursor now, in its own coordinates.
int cursorX(const QLineEdit& edit) {
    return edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
}

class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        form.show();
        form.activateWindow();
        settle();
        // No sheet: a kind button pressed by a key runs its click and prints nothing.
        ui(form).SpinEdit1->setText(QStringLiteral("0"));
    }
    std::vector<QWidget*> tabOrder() const {
        return {ui(form).SpinEdit1, ui(form).Button3,     ui(form).CheckBox1, ui(form).Button4,  ui(form).Button5,
                ui(form).Button6,   ui(form).Button7,     ui(form).Button8,   ui(form).Button9,  ui(form).Button10,
                ui(form).Button11,  ui(form).Button12,    ui(form).Button13,  ui(form).Button14, ui(form).Button15,
                ui(form).Button19,  ui(form).RadioGroup1, ui(form).BitBtn1,   ui(form).Button20, ui(form).Button16,
                ui(form).CheckBox3};
    }
    std::vector<QPushButton*> kindButtons() const {
        return {ui(form).Button3,  ui(form).Button6,  ui(form).Button9,  ui(form).Button5,
                ui(form).Button10, ui(form).Button20, ui(form).Button4,  ui(form).Button7,
                ui(form).Button8,  ui(form).Button11, ui(form).Button12, ui(form).Button13,
                ui(form).Button16, ui(form).Button15, ui(form).Button19, ui(form).Button14};
    }
    // Where every laid-out control stands and how large it is.
    std::map<QString, QRect> geometries() const {
        std::map<QString, QRect> all;
        for (int i = 0; i < shell::kControlCount; ++i) {
            const QString name = QString::fromLatin1(shell::controlName(static_cast<shell::Control>(i)));
            if (auto* w = form.findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
                all[name] = w->geometry();
        }
        return all;
    }
    FocusFrame* frame() const { return form.findChild<FocusFrame*>(); }

    TForm1 form;
};

TEST_F(Controls, EveryRadioCellTakesAClickAtItsFarRight) {
    shell::TRadioGroup& group = *ui(form).RadioGroup1;
    // The six cells tile the group's inside: two columns of three rows.
    QRegion cells;
    for (int i = 0; i < group.count(); ++i) {
        const QRect cell = group.item(i)->geometry();
        EXPECT_FALSE(cells.intersects(cell)) << "cell " << i << " overlaps another";
        cells += cell;
        // Equal shares, but for the pixel left over when the size does not divide.
        EXPECT_LE(std::abs(cell.width() - group.item(0)->width()), 1) << "cell " << i;
        EXPECT_LE(std::abs(cell.height() - group.item(0)->height()), 1) << "cell " << i;
    }
    const QRect inside = group.contentsRect().marginsRemoved(group.layout()->contentsMargins());
    EXPECT_LE(std::abs(cells.boundingRect().width() - inside.width()), 1);
    EXPECT_LE(std::abs(cells.boundingRect().height() - inside.height()), 1);
    EXPECT_EQ(cells.rectCount(), 1) << "the cells leave gaps";

    for (int i = 0; i < group.count(); ++i) {
        const QRect cell = group.item(i)->geometry();
        // Far right of the cell, middle and last row: well past the caption.
        for (const QPoint inCell : {QPoint(cell.right(), cell.center().y()), cell.bottomRight()}) {
            group.setItemIndex((i + 1) % group.count());
            clickAt(form, group.mapTo(&form, inCell));
            EXPECT_EQ(group.ItemIndex(), i) << "click at " << inCell.x() << "," << inCell.y() << " in cell " << i;
        }
        // The caption itself is only a small part of the cell.
        EXPECT_LT(group.item(i)->fontMetrics().horizontalAdvance(group.item(i)->text()), cell.width() / 2);
    }
}

TEST_F(Controls, ArrowKeysStillMoveTheChoice) {
    shell::TRadioGroup& group = *ui(form).RadioGroup1;
    group.setItemIndex(0);
    group.item(0)->setFocus();
    settle();
    struct Step {
        int key;
        int expected;
    };
    // Down and up within a column, right and left across the columns.
    const Step steps[] = {{Qt::Key_Down, 1},  {Qt::Key_Down, 2}, {Qt::Key_Up, 1},
                          {Qt::Key_Right, 4}, {Qt::Key_Up, 3},   {Qt::Key_Left, 0}};
    for (const Step& s : steps) {
        pressKey(QApplication::focusWidget(), s.key);
        EXPECT_EQ(group.ItemIndex(), s.expected) << "key " << s.key;
        EXPECT_EQ(QApplication::focusWidget(), group.item(s.expected));
    }
}

TEST_F(Controls, EveryControlStaysWhereTheLayoutPutsItAtEverySize) {
    for (const shell::WindowSize size :
         {shell::WindowSize{1101, 648}, shell::WindowSize{1600, 941}, shell::WindowSize{400, 235},
          shell::WindowSize{120, 70}, shell::WindowSize{20, 11}}) {
        form.setOuterSize(size);
        settle();
        const auto layout = shell::computeControlLayout(
            form.width(), form.height(), [&](std::int32_t) { return ui(form).Label1->width(); },
            ui(form).SpinEdit1->width());
        for (int i = 0; i < shell::kControlCount; ++i) {
            const auto control = static_cast<shell::Control>(i);
            const shell::Placement& p = layout[control];
            auto* w = form.findChild<QWidget*>(QString::fromLatin1(shell::controlName(control)));
            ASSERT_NE(w, nullptr);
            const std::string where =
                std::string(shell::controlName(control)) + " at width " + std::to_string(size.width);
            EXPECT_EQ(w->pos(), QPoint(*p.left, *p.top)) << where;
            if (p.width) {
                EXPECT_EQ(w->width(), *p.width) << where;
            }
            if (p.height) {
                EXPECT_EQ(w->height(), *p.height) << where;
            }
        }
        EXPECT_EQ(ui(form).SpinEdit1->width(), 41);
    }
}

TEST_F(Controls, EnterAndKeypadEnterPressAFocusedButton) {
    struct Key {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        int clicks;
    };
    const Key keys[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, false, 1},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, false, 1},
        {"Space, as before", Qt::Key_Space, Qt::NoModifier, false, 1},
        {"Ctrl+Enter is another command", Qt::Key_Return, Qt::ControlModifier, false, 0},
        {"a held Enter's repeats", Qt::Key_Return, Qt::NoModifier, true, 0},
    };
    const std::vector<QPushButton*> kinds = kindButtons();
    std::vector<QAbstractButton*> buttons(kinds.begin(), kinds.end());
    buttons.push_back(ui(form).BitBtn1);
    for (QAbstractButton* button : buttons) {
        int clicks = 0;
        const auto counted = QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        for (const Key& k : keys) {
            if (!form.isActiveWindow()) { // back from the set-up dialog
                form.activateWindow();
                settle();
            }
            button->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), button) << button->objectName().toStdString();
            clicks = 0;
            // The set-up button opens its dialog: close it again.
            std::optional<ModalWatch> setUp;
            if (button == ui(form).BitBtn1 && k.clicks > 0)
                setUp.emplace([](QDialog& d) { d.reject(); });
            pressKey(button, k.key, k.modifiers, k.autoRepeat);
            EXPECT_EQ(clicks, k.clicks) << button->objectName().toStdString() << ": " << k.name;
            if (setUp) {
                EXPECT_TRUE(setUp->seen()) << k.name;
            }
        }
        QObject::disconnect(counted);
    }
    // The check boxes keep Qt's keys: Enter does not toggle them.
    ui(form).CheckBox1->setFocus();
    const bool before = ui(form).CheckBox1->isChecked();
    pressKey(ui(form).CheckBox1, Qt::Key_Return);
    EXPECT_EQ(ui(form).CheckBox1->isChecked(), before);
}

TEST_F(Controls, FocusFrameRingsEveryControlAtEverySize) {
    ASSERT_NE(frame(), nullptr);
    EXPECT_EQ(frame()->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(frame()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_GE(contrast(FocusFrame::kOuter, kWindowColour), 4.5);
    for (const shell::WindowSize size :
         {shell::WindowSize{1101, 648}, shell::WindowSize{1600, 941}, shell::WindowSize{500, 294}}) {
        form.setOuterSize(size);
        settle();
        const auto placed = geometries();
        for (QWidget* control : tabOrder()) {
            control->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            // The group hands the focus to its chosen item.
            QWidget* ringed = control == ui(form).RadioGroup1
                                  ? ui(form).RadioGroup1->item(ui(form).RadioGroup1->ItemIndex())
                                  : control;
            const std::string name = control->objectName().toStdString() + " at width " + std::to_string(size.width);
            ASSERT_EQ(frame()->target(), ringed) << name;
            const QRect r(ringed->mapTo(&form, QPoint(0, 0)), ringed->size());
            EXPECT_EQ(frame()->targetRect(), r) << name;

            // What is on screen, on all four sides: black right around the
            // control, yellow around that, and nothing of the ring on the
            // control itself.
            const QImage shot = form.grab().toImage();
            const QPoint c = r.center();
            const int b = FocusFrame::kBand;
            struct Probe {
                QPoint at;
                QColor colour;
                bool is; // the pixel has that colour, or must not have it
            };
            const Probe probes[] = {
                {{r.left() - 1, c.y()}, FocusFrame::kInner, true},
                {{r.right() + 1, c.y()}, FocusFrame::kInner, true},
                {{c.x(), r.top() - 1}, FocusFrame::kInner, true},
                {{c.x(), r.bottom() + 1}, FocusFrame::kInner, true},
                {{r.left() - b - 1, c.y()}, FocusFrame::kOuter, true},
                {{r.right() + b + 1, c.y()}, FocusFrame::kOuter, true},
                {{c.x(), r.top() - b - 1}, FocusFrame::kOuter, true},
                {{c.x(), r.bottom() + b + 1}, FocusFrame::kOuter, true},
                {{r.left(), c.y()}, FocusFrame::kInner, false},
                {{r.right(), c.y()}, FocusFrame::kOuter, false},
                {{c.x(), r.top()}, FocusFrame::kInner, false},
                {{c.x(), r.bottom()}, FocusFrame::kOuter, false},
            };
            for (const Probe& p : probes) {
                EXPECT_EQ(shot.pixelColor(p.at) == p.colour, p.is)
                    << name << " at " << p.at.x() << "," << p.at.y() << ": "
                    << shot.pixelColor(p.at).name().toStdString();
            }
            // The frame moves and sizes nothing.
            EXPECT_EQ(geometries(), placed) << name;
        }
        // Focus outside the window's controls: no ring.
        form.setFocus();
        form.clearFocus();
        QApplication::processEvents();
        EXPECT_TRUE(frame()->targetRect().isEmpty());
    }
}

// A click on the caption beside a check box is a click on the box, as on
// the radio items' captions: 名前欄 and 答え toggle their boxes and give them
// the focus, at any size, and move or size nothing.
TEST_F(Controls, ACheckBoxCaptionTakesAClick) {
    struct Row {
        QLabel* caption;
        QCheckBox* box;
    };
    const Row rows[] = {{ui(form).Label4, ui(form).CheckBox1}, {ui(form).Label5, ui(form).CheckBox3}};
    for (const shell::WindowSize size : {shell::WindowSize{1101, 648}, shell::WindowSize{1904, 1120}}) {
        form.setOuterSize(size);
        settle();
        const auto placed = geometries();
        for (const Row& r : rows) {
            const std::string what = r.caption->objectName().toStdString() + " at width " + std::to_string(size.width);
            const QRect caption = r.caption->geometry();
            const QPalette look = r.caption->palette();
            // Left, middle and right of the caption; each click toggles.
            for (const QPoint at : {QPoint(caption.left() + 1, caption.center().y()), caption.center(),
                                    QPoint(caption.right() - 1, caption.center().y())}) {
                const bool before = r.box->isChecked();
                clickAt(form, at);
                EXPECT_EQ(r.box->isChecked(), !before) << what << " at " << at.x() << "," << at.y();
                EXPECT_EQ(QApplication::focusWidget(), r.box) << what;
            }
            // A right click, or a press that leaves the caption, toggles nothing.
            const bool before = r.box->isChecked();
            const QPointF local = r.caption->rect().center();
            QMouseEvent right(QEvent::MouseButtonPress, local, r.caption->mapToGlobal(local), Qt::RightButton,
                              Qt::RightButton, Qt::NoModifier);
            QApplication::sendEvent(r.caption, &right);
            QMouseEvent rightUp(QEvent::MouseButtonRelease, local, r.caption->mapToGlobal(local), Qt::RightButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(r.caption, &rightUp);
            EXPECT_EQ(r.box->isChecked(), before) << what << ": right click";
            QMouseEvent press(QEvent::MouseButtonPress, local, r.caption->mapToGlobal(local), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(r.caption, &press);
            const QPointF away(-20, local.y());
            QMouseEvent release(QEvent::MouseButtonRelease, away, r.caption->mapToGlobal(away), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(r.caption, &release);
            EXPECT_EQ(r.box->isChecked(), before) << what << ": released outside";
            // The caption looks as it did and stands where it stood.
            EXPECT_EQ(r.caption->palette(), look) << what;
            EXPECT_EQ(geometries(), placed) << what;
        }
        // Nothing while a click holds the window.
        form.setEnabled(false);
        const bool held = ui(form).CheckBox1->isChecked();
        clickAt(form, ui(form).Label4->geometry().center());
        EXPECT_EQ(ui(form).CheckBox1->isChecked(), held);
        form.setEnabled(true);
    }
}

TEST_F(Controls, SheetCountShowsTwoDigitsWholeAtTheDefaultSize) {
    ASSERT_EQ(form.outerSize(), (shell::WindowSize{1101, 648}));
    ASSERT_EQ(ui(form).SpinEdit1->width(), 41);
    EXPECT_EQ(ui(form).SpinEdit1->height(), ui(form).SpinEdit1->sizeHint().height());
    QLineEdit* edit = ui(form).SpinEdit1->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    ui(form).SpinEdit1->setFocus();
    for (const char* text : {"12", "10", "88", "99", "1"}) {
        ui(form).SpinEdit1->setText(QString::fromLatin1(text));
        // With the whole text in view the line edit never scrolls it: the
        // cursor at the end stands the text's width right of the cursor at
        // the start. Had it to scroll, the gap would be the field's width.
        edit->setCursorPosition(edit->text().size());
        (void)ui(form).SpinEdit1->grab();
        const int atEnd = cursorX(*edit);
        edit->setCursorPosition(0);
        (void)ui(form).SpinEdit1->grab();
        const int atStart = cursorX(*edit);
        EXPECT_EQ(atEnd - atStart, edit->fontMetrics().horizontalAdvance(edit->text())) << text;
        EXPECT_GE(atStart, 0) << text;
        EXPECT_LT(atEnd, edit->width()) << text;
    }
    // The arrows still work the number.
    ui(form).SpinEdit1->setText(QStringLiteral("12"));
    pressKey(ui(form).SpinEdit1, Qt::Key_Up);
    EXPECT_EQ(ui(form).SpinEdit1->Value(), 13);
}

// The dark pixels of an image: how many, and the rectangle around them.
struct Ink {
    int pixels = 0;
    QRect box;
};
Ink inkOf(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                ++ink.pixels;
                ink.box |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

// `text` drawn alone in `font`, black on white, with room all round.
Ink inkAlone(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 4 * metrics.height(), 3 * metrics.height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(2 * metrics.height(), metrics.height() + metrics.ascent()), text);
    painter.end();
    return inkOf(image);
}

// The sheet-count box at every window size, from the smallest to larger than
// the screen: two digits, and three, show whole. The line edit never has to
// scroll them, and what it draws is all of the text as it looks drawn alone,
// clear of the field's edges. The box stands where the layout puts it, 41
// pixels wide, as high as its font asks; where the text fits, it keeps the
// layout's font size.
TEST_F(Controls, SheetCountShowsItsDigitsWholeAtEverySize) {
    shell::TSpinEdit& box = *ui(form).SpinEdit1;
    QLineEdit* edit = box.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // No cursor and no selection in the pictures.
    ui(form).Button3->setFocus();
    for (const shell::WindowSize size :
         {shell::kMinimumWindowSize, shell::WindowSize{1101, 648}, shell::WindowSize{1360, 800},
          shell::WindowSize{1904, 1120}, shell::WindowSize{2560, 1505}}) {
        form.setOuterSize(size);
        settle();
        const std::string at = std::to_string(size.width) + " x " + std::to_string(size.height);
        // The aspect lock may end a few pixels short of the size asked for.
        ASSERT_NEAR(form.outerSize().width, size.width, 20) << at;
        const auto layout = shell::computeControlLayout(
            form.width(), form.height(), [&](std::int32_t) { return ui(form).Label1->width(); }, box.width());
        const shell::Placement& p = layout[shell::Control::SpinEdit1];
        EXPECT_EQ(box.pos(), QPoint(*p.left, *p.top)) << at;
        EXPECT_EQ(box.width(), 41) << at;
        EXPECT_EQ(box.height(), box.sizeHint().height()) << at;
        EXPECT_EQ(box.font().pointSize() > 0 ? box.font().pointSize() : 0, std::max(*p.fontSize, 0)) << at;
        // The box is as high as its own font asks, whatever size its text
        // is shown at: as high as a plain spin box of its style and font.
        QSpinBox plain;
        plain.setStyle(box.style());
        plain.setFont(box.font());
        EXPECT_EQ(box.height(), plain.sizeHint().height()) << at;

        for (const char* digits : {"1", "12", "30", "99", "120"}) {
            const QString text = QString::fromLatin1(digits);
            const std::string what = at + ": \"" + digits + "\"";
            box.setText(text);
            edit->deselect();
            // No scrolling: the cursor at the end stands the text's advance
            // right of the cursor at the start, both inside the field.
            edit->setCursorPosition(text.size());
            (void)box.grab();
            const int atEnd = cursorX(*edit);
            edit->setCursorPosition(0);
            (void)box.grab();
            const int atStart = cursorX(*edit);
            const int advance = edit->fontMetrics().horizontalAdvance(text);
            EXPECT_EQ(atEnd - atStart, advance) << what;
            EXPECT_GE(atStart, 0) << what;
            EXPECT_LT(atEnd, edit->width()) << what;
            // The field keeps clear of the arrows.
            QStyleOptionSpinBox option;
            option.initFrom(&box);
            option.frame = box.hasFrame();
            option.buttonSymbols = box.buttonSymbols();
            option.subControls = QStyle::SC_All;
            const QRect up = box.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, &box);
            EXPECT_GE(up.width(), 8) << what;
            EXPECT_LT(edit->geometry().right(), up.left()) << what << ": the field reaches under the arrows";

            // What is drawn: every glyph whole, as drawn alone.
            const Ink alone = inkAlone(text, edit->font());
            const Ink shown = inkOf(edit->grab().toImage());
            if (alone.pixels == 0) {
                // A font too small to leave ink (the smallest windows).
                EXPECT_EQ(shown.pixels, 0) << what;
                continue;
            }
            EXPECT_GE(shown.box.width(), alone.box.width() - 1) << what;
            EXPECT_GE(shown.box.height(), alone.box.height() - 1) << what;
            EXPECT_GE(shown.pixels, alone.pixels * 9 / 10) << what;
            EXPECT_GT(shown.box.left(), 0) << what << ": cut at the left";
            EXPECT_LT(shown.box.right(), edit->width() - 1) << what << ": cut at the right";
            EXPECT_GT(shown.box.top(), 0) << what << ": cut at the top";
            EXPECT_LT(shown.box.bottom(), edit->height() - 1) << what << ": cut at the bottom";
            // At the start size, where two digits fit at the layout's font
            // size, they keep it.
            if (size == shell::WindowSize{1101, 648} && text.size() <= 2) {
                EXPECT_EQ(QFontInfo(edit->font()).pixelSize(), QFontInfo(box.font()).pixelSize()) << what;
            }
        }
    }
}

} // namespace
