/*
 * Looks up a window's controls by object name and keeps the results as constant pointers, so that
 * a test can click a button or set a value directly. Building the struct runs one lookup per
 * control through the same template, and a helper function builds it anew on each call from the
 * window passed in. The window has to outlive the struct, which holds a reference and pointers
 * into it and owns nothing.
 */
#pragma once

// The main window's controls as a user (and a test) finds them: by their
// object names. The window keeps them to itself.

#include "shell/Unit1.h"
#include "shell/controls.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace shell::testing {

struct FormControls {
    explicit FormControls(const QWidget& form) : form_(form) {}

    // Gives null when no direct child has both this name and this type, so a control whose class
    // changes is lost here just as a renamed one is. Children of nested widgets are not searched.
    template <class T> T* find(const char* name) const {
        return form_.findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }

    // Has to stay declared before the pointers: members are initialised in the order of
    // declaration, and the lookups below read it.
    const QWidget& form_;
    QPushButton* const Button3 = button("Button3");
    QPushButton* const Button6 = button("Button6");
    QPushButton* const Button9 = button("Button9");
    QPushButton* const Button5 = button("Button5");
    QPushButton* const Button10 = button("Button10");
    QPushButton* const Button20 = button("Button20");
    QPushButton* const Button4 = button("Button4");
    QPushButton* const Button7 = button("Button7");
    QPushButton* const Button8 = button("Button8");
    QPushButton* const Button11 = button("Button11");
    QPushButton* const Button12 = button("Button12");
    QPushButton* const Button13 = button("Button13");
    QPushButton* const Button16 = button("Button16");
    QPushButton* const Button15 = button("Button15");
    QPushButton* const Button19 = button("Button19");
    QPushButton* const Button14 = button("Button14");
    TSpinEdit* const SpinEdit1 = find<TSpinEdit>("SpinEdit1");
    QLabel* const Label1 = find<QLabel>("Label1");
    TRadioGroup* const RadioGroup1 = find<TRadioGroup>("RadioGroup1");
    QCheckBox* const CheckBox1 = find<QCheckBox>("CheckBox1");
    QLabel* const Label4 = find<QLabel>("Label4");
    QCheckBox* const CheckBox3 = find<QCheckBox>("CheckBox3");
    QLabel* const Label5 = find<QLabel>("Label5");
    QToolButton* const BitBtn1 = find<QToolButton>("BitBtn1");
    QLabel* const Label3 = find<QLabel>("Label3");
    QPushButton* const Button1 = button("Button1");
    QPushButton* const print02 = button("print02");
    QPushButton* const resize = button("resize");
    TImage* const Image = find<TImage>("Image");
};

inline FormControls ui(const QWidget& form) {
    return FormControls(form);
}

} // namespace shell::testing
