// Takes the screenshots of the kind buttons' context menu and of the print
// preview for the README: the real window on an X display (run it through
// tools/menu-screenshots, which starts a private Xvfb), 3 sheets of "67×3".
//   menu_screenshots <folder>   writes context-menu.png and print-preview.png
#include "../tests/shell/form_controls.h"
#include "shell/sheet_actions.h"
#include "shell/startup.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <cstdio>

using shell::testing::ui;

namespace {

// The screen's pixels within a top-level widget's frame, with a margin.
QImage grab(const QRect& area, int margin) {
    QApplication::processEvents();
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(
        area.adjusted(-margin, -margin, margin, margin));
}

void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: menu_screenshots <folder>\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QApplication app(argc, argv);
    shell::configureApplication();
    shell::MainWindows windows;
    shell::TForm1& form = windows.form1;
    form.controller().random() = generation::Random::withFixedSeed(20261215);
    ui(form).SpinEdit1->setText(QStringLiteral("3"));
    ui(form).RadioGroup1->setItemIndex(2);
    form.show();
    pause(800);

    bool ok = true;
    ui(form).Button20->setFocus();
    QMenu* menu = form.actions().openMenu(
        ui(form).Button20,
        ui(form).Button20->mapToGlobal(QPoint(ui(form).Button20->width() / 2, ui(form).Button20->height() / 2)));
    pause(500);
    if (menu) {
        const QRect area = form.frameGeometry().united(menu->frameGeometry());
        ok &= grab(area, 8).save(out.filePath(QStringLiteral("context-menu.png")));
        menu->close();
    }
    pause(200);

    form.actions().onPreviewShown = [&](QPrintPreviewDialog& dialog) {
        dialog.resize(1000, 760);
        QTimer::singleShot(1000, &dialog, [&] {
            // The print button's Japanese tooltip, as a hover shows it.
            if (QAction* print = dialog.findChild<QAction*>(QStringLiteral("printSheetsAction"))) {
                for (QToolButton* button : dialog.findChildren<QToolButton*>()) {
                    if (button->defaultAction() == print)
                        QToolTip::showText(button->mapToGlobal(QPoint(button->width() / 2, button->height())),
                                           print->toolTip(), button);
                }
            }
        });
        QTimer::singleShot(1600, &dialog, [&] {
            ok &= grab(dialog.frameGeometry(), 0).save(out.filePath(QStringLiteral("print-preview.png")));
            dialog.reject();
        });
    };
    form.actions().showPreview(generation::KindId::K67x3);
    return ok && menu ? 0 : 1;
}
