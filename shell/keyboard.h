#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QAbstractButton;

namespace shell {

// Lets Enter and keypad Enter press the focused button it is installed on,
// as Space does. Outside a dialog Qt's push buttons take only Space, and a
// tool button never takes Enter.
class EnterPressesButton : public QObject {
    Q_OBJECT
public:
    explicit EnterPressesButton(QObject* parent = nullptr) : QObject(parent) {}
    void watch(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Gives `widget` the keyboard focus back after a click or a menu item: the
// window is disabled while one runs, and Qt takes the focus from a control
// it disables and does not return it. Nothing happens while the window still
// takes no input, or for a control that is gone or hidden.
void giveFocusBack(QWidget* widget);

// A ring around the control that has the keyboard focus, plain to see on the
// dark blue window at any size: a black band right around the control
// (against a light button face, the white box or the sky-blue group) and a
// yellow band around that (against the blue). It covers nothing of the
// control it marks; it is an overlay over the whole window that takes no
// input and moves or sizes no control.
class FocusFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBand = 2; // pixels of each colour
    static constexpr int kWidth = 2 * kBand;
    static inline const QColor kOuter{255, 255, 0};
    static inline const QColor kInner{0, 0, 0};

    // Covers `window` and follows the focus among its controls.
    explicit FocusFrame(QWidget* window);

    // The control ringed now, or nullptr.
    QWidget* target() const { return target_; }
    // The control's own rectangle in the window's coordinates; empty with no
    // target. The ring lies in the kWidth pixels around it.
    QRect targetRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* focused);
    void setWatched(QWidget* widget, bool on);
    void refresh();

    QPointer<QWidget> target_;
    QRect painted_; // the ring's outer rectangle as last painted
};

} // namespace shell
