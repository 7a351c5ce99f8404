#pragma once

#include <QGroupBox>
#include <QImage>
#include <QSpinBox>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <vector>

class QAbstractButton;
class QLabel;
class QRadioButton;

namespace shell {

// Makes a click on `caption` a click on `button`, as a click on a check
// box's own text is: the caption beside a box toggles it and gives it the
// focus. A left press and release both on the caption make a click, as on
// a button; nothing while the button takes no input. The caption keeps its
// look, place and size.
void clickThrough(QLabel* caption, QAbstractButton* button);

// A whole-number box without bounds: any text may be typed, and Value()
// reads it as readWholeNumber does (no number reads as 0).
class TSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);
    std::int32_t Value() const;
    void setText(const QString& text);
    // As high as the box's own font asks, whatever size its text is shown at.
    QSize sizeHint() const override;

    // The smallest pixel size the text is shrunk to; longer numbers scroll.
    static constexpr int kSmallestTextPixels = 8;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    void fixup(QString& input) const override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Gives the line edit the box's font, or a smaller one where that leaves
    // no room for two digits or for the number typed.
    void fitText();
    bool fitting_ = false;
};

// A group of radio buttons laid out in columns, top to bottom, then left to
// right; one item is always selected.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QStringList& items, int columns, QWidget* parent = nullptr);
    int ItemIndex() const;
    void setItemIndex(int index);
    QRadioButton* item(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    int count() const { return static_cast<int>(items_.size()); }

private:
    std::vector<QRadioButton*> items_;
};

// A picture control that stretches its picture over its whole area.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    QImage Picture; // empty until the first selection

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace shell
