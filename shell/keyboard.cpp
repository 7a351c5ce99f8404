#include "keyboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

namespace shell {

void EnterPressesButton::watch(QAbstractButton* button) {
    button->installEventFilter(this);
}

bool EnterPressesButton::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Keypad Enter carries the keypad modifier; any other modifier means
    // another command. A held key repeats: one press is one click.
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !button->isEnabled())
        return false;
    if (!key->isAutoRepeat())
        button->click();
    return true;
}

void giveFocusBack(QWidget* widget) {
    if (!widget || !widget->isEnabled() || !widget->isVisible())
        return;
    widget->setFocus(Qt::OtherFocusReason);
}

namespace {

// Fills a band `width` pixels wide just inside the edge of `r`.
void fillBand(QPainter& painter, const QRect& r, int width, const QColor& colour) {
    if (r.isEmpty())
        return;
    const int w = std::min({width, (r.width() + 1) / 2, (r.height() + 1) / 2});
    painter.fillRect(QRect(r.left(), r.top(), r.width(), w), colour);
    painter.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), colour);
    painter.fillRect(QRect(r.left(), r.top(), w, r.height()), colour);
    painter.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), colour);
}

} // namespace

FocusFrame::FocusFrame(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("FocusFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
    raise();
}

QRect FocusFrame::targetRect() const {
    if (!target_ || !target_->isVisible())
        return {};
    return QRect(target_->mapTo(parentWidget(), QPoint(0, 0)), target_->size());
}

void FocusFrame::follow(QWidget* focused) {
    // Only controls of this window; the frame itself never takes focus.
    QWidget* next = focused && focused != this && parentWidget()->isAncestorOf(focused) ? focused : nullptr;
    if (next == target_)
        return;
    setWatched(target_, false);
    target_ = next;
    setWatched(target_, true);
    refresh();
}

void FocusFrame::setWatched(QWidget* widget, bool on) {
    // The control and its containers up to the window: a move of the radio
    // group moves its focused item without a move event of the item.
    for (QWidget* w = widget; w && w != parentWidget(); w = w->parentWidget()) {
        if (on)
            w->installEventFilter(this);
        else
            w->removeEventFilter(this);
    }
}

void FocusFrame::refresh() {
    update(painted_);
    const QRect control = targetRect();
    painted_ = control.isEmpty() ? QRect() : control.adjusted(-kWidth, -kWidth, kWidth, kWidth);
    update(painted_);
    raise();
}

bool FocusFrame::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == parentWidget())
            setGeometry(parentWidget()->rect());
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched != parentWidget())
            refresh();
        break;
    default:
        break;
    }
    return false;
}

void FocusFrame::paintEvent(QPaintEvent*) {
    const QRect control = targetRect();
    if (control.isEmpty())
        return;
    QPainter painter(this);
    fillBand(painter, control.adjusted(-kWidth, -kWidth, kWidth, kWidth), kBand, kOuter);
    fillBand(painter, control.adjusted(-kBand, -kBand, kBand, kBand), kBand, kInner);
}

} // namespace shell
