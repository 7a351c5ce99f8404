#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

// Lets queued window-system events (resizes raised by the handler's own
// changes) arrive until the size has stayed the same for a while.
inline void settle() {
    QElapsedTimer timer;
    timer.start();
    QSize last;
    int stable = 0;
    while (timer.elapsed() < 2000 && stable < 5) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        const QWidget* w = QApplication::topLevelWidgets().isEmpty() ? nullptr : QApplication::activeWindow();
        const QSize now = w ? w->frameGeometry().size() : QSize();
        stable = (now == last) ? stable + 1 : 0;
        last = now;
    }
}
