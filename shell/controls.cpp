#include "controls.h"

#include "whole_number.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <limits>

namespace shell {

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setSingleStep(1);
    setKeyboardTracking(true);
    // The box must keep what was typed, even text that is no number.
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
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

TRadioGroup::TRadioGroup(const QStringList& items, int columns, QWidget* parent) : QGroupBox(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setSpacing(0);
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        grid->addWidget(button, i % rows, i / rows);
        items_.push_back(button);
    }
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

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::paintEvent(QPaintEvent*) {
    if (Picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(rect(), Picture);
}

} // namespace shell
