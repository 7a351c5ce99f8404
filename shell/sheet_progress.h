#pragma once

#include <QApplication>
#include <QProgressDialog>
#include <QString>

#include <memory>

namespace shell {

// The progress of a run of several sheets, counting sheets; without a dialog
// (a run of one sheet) it shows nothing and never cancels.
class SheetProgress {
public:
    SheetProgress() = default;
    explicit SheetProgress(std::unique_ptr<QProgressDialog> dialog) : dialog_(std::move(dialog)) {}

    // Before sheet `index` of `count`: false once the user has cancelled. A
    // cancel takes effect between sheets, so every job sent is whole (and a
    // teacher's copy follows its pupil's sheet).
    bool before(int index, int count) {
        if (!dialog_)
            return true;
        QApplication::processEvents();
        if (dialog_->wasCanceled())
            return false;
        dialog_->setLabelText(QStringLiteral("%1 / %2 枚").arg(index).arg(count) + note_);
        dialog_->setValue(index - 1);
        return true;
    }
    // Whether a dialog is shown.
    bool active() const { return dialog_ != nullptr; }
    // Said after the count on every sheet: 「（各3部）」.
    void setNote(const QString& note) { note_ = note; }
    void after(int index) {
        if (dialog_)
            dialog_->setValue(index);
    }

private:
    std::unique_ptr<QProgressDialog> dialog_;
    QString note_;
};

} // namespace shell
