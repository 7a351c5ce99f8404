#include "controls.h"

#include "whole_number.h"

#include <QEvent>
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QRadioButton>
#include <QStyleOptionSpinBox>
#include <QStylePainter>
#include <algorithm>
#include <limits>

namespace shell {

namespace {

// The sheet-count box keeps its 41 pixels of width at every window size, and
// at the window's default size its font is about 20 pixels high, where two
// digits need some 26 pixels. Fusion gives the box a 3-pixel frame and
// 14-pixel arrows, which leaves room for one digit. This style keeps Fusion's
// drawing and its height but trims the frame to its 1-pixel line and the
// arrows to kArrowWidth, and hands the rest to the text. (The font grows
// with the window, the width does not: larger windows also need the text
// smaller than the box's font, see TSpinEdit::fitText.)
class TrimmedSpinStyle : public QProxyStyle {
public:
    static constexpr int kFrame = 1;
    static constexpr int kArrowWidth = 11;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        if (control != CC_SpinBox)
            return QProxyStyle::subControlRect(control, option, sub, widget);
        const auto* box = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
        if (!box || !box->frame || box->buttonSymbols == QAbstractSpinBox::NoButtons)
            return QProxyStyle::subControlRect(control, option, sub, widget);
        const QRect r = option->rect;
        const int arrows = std::min(kArrowWidth, std::max(0, r.width() - 2 * kFrame));
        const int arrowLeft = r.right() - kFrame - arrows + 1;
        const int middle = r.top() + r.height() / 2;
        switch (sub) {
        case SC_SpinBoxFrame:
            return r;
        case SC_SpinBoxEditField:
            return QRect(r.left() + kFrame, r.top() + kFrame, std::max(0, arrowLeft - r.left() - kFrame),
                         std::max(0, r.height() - 2 * kFrame));
        case SC_SpinBoxUp:
            return QRect(arrowLeft, r.top() + kFrame, arrows, std::max(0, middle - r.top() - kFrame));
        case SC_SpinBoxDown:
            return QRect(arrowLeft, middle, arrows, std::max(0, r.bottom() - kFrame - middle + 1));
        default:
            return QProxyStyle::subControlRect(control, option, sub, widget);
        }
    }
};

// QLineEdit's own margin left and right of its text, inside the text margins.
constexpr int kEditMarginX = 2;
// Our text margin on each side, less than QLineEdit's own by one.
constexpr int kTextMargin = -1;

} // namespace

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
    auto* trimmed = new TrimmedSpinStyle;
    trimmed->setParent(this);
    setStyle(trimmed);
    // The line edit's own 2-pixel text margin less one on each side: the
    // text starts 2 pixels inside the frame line.
    lineEdit()->setTextMargins(kTextMargin, 0, kTextMargin, 0);
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setSingleStep(1);
    setKeyboardTracking(true);
    // The box must keep what was typed, even text that is no number.
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { fitText(); });
    fitText();
}

void TSpinEdit::fitText() {
    // Setting the line edit's font may come back here through its events.
    if (fitting_)
        return;
    fitting_ = true;
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this);
    // The text's room, with a pixel left for the cursor after it.
    const int room = field.width() - 2 * (kEditMarginX + kTextMargin) - 1;
    const QString text = lineEdit()->text();
    // Room for any two digits at least, so the usual counts keep one size.
    auto needs = [&text](const QFont& f) {
        const QFontMetrics metrics(f);
        int width = metrics.horizontalAdvance(text);
        for (char c = '0'; c <= '9'; ++c)
            width = std::max(width, metrics.horizontalAdvance(QString(2, QLatin1Char(c))));
        return width;
    };
    QFont shown = font();
    if (needs(shown) > room) {
        // The largest pixel size below the box's own at which the text fits.
        int pixels = QFontInfo(shown).pixelSize() - 1;
        for (; pixels > kSmallestTextPixels; --pixels) {
            shown.setPixelSize(pixels);
            if (needs(shown) <= room)
                break;
        }
        shown.setPixelSize(std::max(pixels, std::min(kSmallestTextPixels, QFontInfo(font()).pixelSize())));
    }
    if (lineEdit()->font() != shown)
        lineEdit()->setFont(shown);
    fitting_ = false;
}

bool TSpinEdit::event(QEvent* event) {
    const bool handled = QSpinBox::event(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitText();
    return handled;
}

void TSpinEdit::resizeEvent(QResizeEvent* event) {
    QSpinBox::resizeEvent(event);
    fitText();
}

QSize TSpinEdit::sizeHint() const {
    // Qt's hint is as high as the line edit's font asks. The text may be
    // shown smaller than the box's font; the box stays as high as its font
    // asks. QLineEdit's hint is the font's line height (at least 14 pixels)
    // and margins that do not depend on the font.
    constexpr int kLeast = 14;
    const int margins = lineEdit()->sizeHint().height() - std::max(lineEdit()->fontMetrics().height(), kLeast);
    const int editHeight = std::max(fontMetrics().height(), kLeast) + margins;
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QSize hint = QSpinBox::sizeHint();
    return {hint.width(),
            style()->sizeFromContents(QStyle::CT_SpinBox, &option, QSize(hint.width(), editHeight), this).height()};
}

std::int32_t TSpinEdit::Value() const {
    return readWholeNumber(lineEdit()->text());
}

void TSpinEdit::setText(const QString& text) {
    lineEdit()->setText(text);
}

QValidator::State TSpinEdit::validate(QString&, int&) const {
    return QValidator::Acceptable;
}

int TSpinEdit::valueFromText(const QString& text) const {
    return readWholeNumber(text);
}

void TSpinEdit::fixup(QString&) const {}

namespace {

// A radio item that fills its cell of the group and takes a click anywhere in
// it: the captions are short and the cells wide, so a click beside a caption
// must not be lost. Keys (arrows, space) work as for any radio button.
class TRadioItem : public QRadioButton {
public:
    // The circle and caption stand this far right of the cell's left edge,
    // clear of the focus frame around the item to their left (as wide as
    // FocusFrame::kWidth).
    static constexpr int kInset = 4;

    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.rect.adjust(kInset, 0, 0, 0);
        painter.drawControl(QStyle::CE_RadioButton, option);
    }
};

} // namespace

TRadioGroup::TRadioGroup(const QStringList& items, int columns, QWidget* parent) : QGroupBox(parent) {
    auto* grid = new QGridLayout(this);
    // The first column's cells reach the group's edge; its circles keep
    // their place 4 pixels inside it by the items' own inset.
    grid->setContentsMargins(0, 2, 4, 2);
    grid->setSpacing(0);
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new TRadioItem(items[i], this);
        button->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        // Cells of equal size, each filled by its item (a radio button is
        // otherwise only as high as its caption).
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        grid->addWidget(button, i % rows, i / rows);
        items_.push_back(button);
    }
    for (int r = 0; r < rows; ++r)
        grid->setRowStretch(r, 1);
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    setItemIndex(0);
}

int TRadioGroup::ItemIndex() const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->isChecked())
            return static_cast<int>(i);
    }
    return -1;
}

void TRadioGroup::setItemIndex(int index) {
    if (index >= 0 && index < count())
        item(index)->setChecked(true);
}

namespace {

class CaptionClick : public QObject {
public:
    CaptionClick(QLabel* caption, QAbstractButton* button) : QObject(caption), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* caption = qobject_cast<QWidget*>(watched);
        if (!caption)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton)
                return false;
            pressed_ = button_ && button_->isEnabled();
            return pressed_;
        }
        case QEvent::MouseButtonRelease: {
            const auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton || !pressed_)
                return false;
            pressed_ = false;
            if (button_ && button_->isEnabled() && caption->rect().contains(e->position().toPoint())) {
                button_->setFocus(Qt::MouseFocusReason);
                button_->click();
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    QPointer<QAbstractButton> button_;
    bool pressed_ = false;
};

} // namespace

void clickThrough(QLabel* caption, QAbstractButton* button) {
    caption->installEventFilter(new CaptionClick(caption, button));
}

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::paintEvent(QPaintEvent*) {
    if (Picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(rect(), Picture);
}

} // namespace shell
