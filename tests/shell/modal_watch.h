#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

// Answers the modal dialog that an action brings up, once it is up. A timer
// looks every few milliseconds for as long as the watch lives, so a dialog
// that opens late (the window asks the print service first) is still found;
// a single fixed delay would fire before it and leave it open, and the
// action's exec() waiting for ever. The first dialog found is handed to
// `answer`, which must close it. Still nothing after `boundMs`: the test
// fails then, and a dialog that comes after all is closed all the same, so
// the action returns.
class ModalWatch {
public:
    explicit ModalWatch(std::function<void(QDialog&)> answer, int boundMs = 60000)
        : answer_(std::move(answer)), boundMs_(boundMs) {
        clock_.start();
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start();
    }
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

    // Whether a dialog came up and was answered.
    bool seen() const { return seen_; }

private:
    void look() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            timer_.stop();
            seen_ = true;
            if (late_)
                dialog->reject();
            else
                answer_(*dialog);
            return;
        }
        if (!late_ && clock_.elapsed() > boundMs_) {
            late_ = true;
            ADD_FAILURE() << "no modal dialog came up within " << boundMs_ << " ms";
        }
    }

    std::function<void(QDialog&)> answer_;
    int boundMs_;
    QTimer timer_;
    QElapsedTimer clock_;
    bool seen_ = false;
    bool late_ = false;
};
