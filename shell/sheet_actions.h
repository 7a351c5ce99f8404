#pragma once

#include "generation/kinds.h"
#include "generation/sheet.h"
#include "printing/sheet_painter.h"
#include "printing/sheet_sink.h"
#include "printing/tee_canvas.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QAbstractButton;
class QMenu;
class QPrintPreviewDialog;
class QWidget;

namespace shell {

class RunView;
class SheetController;

// What the context menu of a kind button offers: see the sheets of a click
// before they are printed, keep them as one PDF file, or print them with a
// teacher's copy carrying the answers. Each acts on its button's kind with
// the window's current settings (枚数, 問題数, 名前欄, 答え) and makes the
// sheets with the same driver as a click.
class SheetActions : public QObject {
    Q_OBJECT
public:
    // Acts on `window`'s settings through its controller, whose view they
    // are; the window is the parent of the menus and dialogs.
    SheetActions(QWidget& window, SheetController& controller);

    // Gives a kind button its context menu (right click, the Menu key,
    // Shift+F10) and a tooltip saying so.
    void attach(QAbstractButton* button, generation::KindId kind);
    // The menu of a button, opened at `globalPos`; nullptr for a button
    // without one. It deletes itself when closed.
    QMenu* openMenu(QAbstractButton* button, const QPoint& globalPos);

    // The three items of the menu.
    void showPreview(generation::KindId kind);
    void saveAsPdf(generation::KindId kind);
    void printWithTeacherCopy(generation::KindId kind);
    // The same with every copy after all the pupils' sheets.
    void printWithTeacherCopyAfter(generation::KindId kind);

    // The save dialog: gets the suggested path, returns the chosen one or an
    // empty string for a cancel. The default is a Japanese QFileDialog.
    std::function<QString(QWidget* parent, const QString& suggested)> chooseFile;
    // The day the suggested file name carries (today by default).
    std::function<QDate()> today;
    // Called with the preview dialog once it is set up, before it is shown.
    std::function<void(QPrintPreviewDialog&)> onPreviewShown;
    // Another canvas each preview page is drawn on too (tests record the pages).
    printing::AlsoDrawOn previewAlsoDrawOn;

    // The most sheets one item makes. A preview keeps every page it shows as
    // a recording of its drawing, about 12 MB for a page of 40 problems with
    // answers (measured), so it shows a class's worth; one PDF is streamed
    // and the teacher's copy keeps only the problems, so they go as far as
    // the command line does.
    static constexpr int kMaxPreviewSheets = 40;
    static constexpr int kMaxKeptSheets = 10000;

    static const QString kPreviewItem;
    static const QString kPdfItem;
    static const QString kTeacherCopyItem;
    static const QString kTeacherCopyAfterItem;
    static const QString kToolTip;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The click's sheets with the current settings; none for 枚数 0 or less,
    // and none, after a message, above `limit`.
    std::vector<generation::Sheet> makeSheets(generation::KindId kind, int limit);
    // Whether 枚数 is within `limit` of `item`; otherwise says so.
    bool withinLimit(int limit, const QString& item);
    QString captionOf(generation::KindId kind) const;
    QPoint menuPosition(const QAbstractButton& button) const;
    void printTeacherCopies(generation::KindId kind, printing::CopyOrder order, const QString& item);

    QWidget& window_;
    SheetController& controller_;
    RunView& view_; // the controller's
    std::map<const QObject*, generation::KindId> kinds_;
    // A Menu key press waits for the context-menu event some platforms send
    // with it, so the menu opens once.
    const QObject* pendingKeyMenu_ = nullptr;
};

} // namespace shell
