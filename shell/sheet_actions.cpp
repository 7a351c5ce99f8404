#include "sheet_actions.h"

#include "keyboard.h"
#include "run_view.h"
#include "sheet_controller.h"

#include "printing/document_name.h"
#include "printing/job_name.h"
#include "printing/printer_setup.h"
#include "printing/sheet_document.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>

namespace shell {

const QString SheetActions::kPreviewItem = QStringLiteral("印刷プレビュー…");
const QString SheetActions::kPdfItem = QStringLiteral("PDFに保存…");
const QString SheetActions::kTeacherCopyItem = QStringLiteral("先生用の控え（答えつき）も印刷");
const QString SheetActions::kTeacherCopyAfterItem =
    QStringLiteral("先生用の控え（答えつき）も印刷（控えは最後にまとめて）");
const QString SheetActions::kToolTip =
    QStringLiteral("クリックで印刷します。右クリック（またはメニューキー、Shift+F10）で、"
                   "印刷プレビュー・PDFに保存・先生用の控え（答えつき）の印刷ができます。");

namespace {

// Qt's own names of the preview's tool buttons, as Qt translates them (so
// they are found whatever translation is loaded), and ours in Japanese.
struct PreviewActionText {
    const char* source;
    const char* japanese;
};
constexpr PreviewActionText kPreviewActions[] = {
    {"Next page", "次のページ"},
    {"Previous page", "前のページ"},
    {"First page", "最初のページ"},
    {"Last page", "最後のページ"},
    {"Fit width", "幅に合わせる"},
    {"Fit page", "ページ全体を表示"},
    {"Zoom in", "拡大"},
    {"Zoom out", "縮小"},
    {"Show single page", "1ページずつ表示"},
    {"Show facing pages", "見開きで表示"},
    {"Show overview of all pages", "全ページを一覧表示"},
    {"Print", "印刷（1枚ずつ）"},
};

QAction* previewAction(QPrintPreviewDialog& dialog, const char* source) {
    const QString text = QCoreApplication::translate("QPrintPreviewDialog", source);
    for (QAction* action : dialog.findChildren<QAction*>())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The printer a preview draws on: the window's paper, margins and resolution,
// without touching the window's printer (the preview's own orientation and
// page set-up buttons would otherwise change it) and without a print service.
void setUpPreviewPrinter(QPrinter& preview, const printing::PageSetup& setup) {
    preview.setOutputFormat(QPrinter::PdfFormat);
    preview.setResolution(setup.resolution);
    preview.setPageLayout(setup.layout);
}

} // namespace

SheetActions::SheetActions(QWidget& window, SheetController& controller)
    : QObject(&window), window_(window), controller_(controller), view_(controller.view()) {
    setObjectName(QStringLiteral("sheetActions"));
    today = [] { return QDate::currentDate(); };
    chooseFile = [](QWidget* parent, const QString& suggested) {
        // Qt's own dialog, so its labels are ours in Japanese whatever the desktop.
        QFileDialog dialog(parent, QStringLiteral("PDFに保存"), suggested, QStringLiteral("PDF ファイル (*.pdf)"));
        dialog.setObjectName(QStringLiteral("pdfSaveDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("保存先:"));
        dialog.setLabelText(QFileDialog::FileName, QStringLiteral("ファイル名:"));
        dialog.setLabelText(QFileDialog::FileType, QStringLiteral("ファイルの種類:"));
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("保存"));
        dialog.setLabelText(QFileDialog::Reject, QStringLiteral("キャンセル"));
        const QFileInfo offered(suggested);
        dialog.setDirectory(offered.absolutePath());
        dialog.selectFile(offered.fileName());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
}

void SheetActions::attach(QAbstractButton* button, generation::KindId kind) {
    kinds_[button] = kind;
    button->setToolTip(kToolTip);
    button->installEventFilter(this);
    connect(button, &QObject::destroyed, this, [this](QObject* gone) { kinds_.erase(gone); });
}

QPoint SheetActions::menuPosition(const QAbstractButton& button) const {
    // Opened from the keyboard: just below the button, as a menu bar would.
    return button.mapToGlobal(QPoint(0, button.height()));
}

bool SheetActions::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !kinds_.count(watched))
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ContextMenu) {
        const auto* e = static_cast<QContextMenuEvent*>(event);
        pendingKeyMenu_ = nullptr;
        openMenu(button, e->reason() == QContextMenuEvent::Mouse ? e->globalPos() : menuPosition(*button));
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* e = static_cast<QKeyEvent*>(event);
        const bool menuKey = e->key() == Qt::Key_Menu && e->modifiers() == Qt::NoModifier;
        const bool shiftF10 = e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier;
        if (menuKey || shiftF10) {
            // The X11 platform follows a Menu key press with a context-menu
            // event of its own; whichever comes first opens the menu.
            pendingKeyMenu_ = button;
            QTimer::singleShot(0, this, [this, button = QPointer<QAbstractButton>(button)] {
                if (button && pendingKeyMenu_ == button.data()) {
                    pendingKeyMenu_ = nullptr;
                    openMenu(button, menuPosition(*button));
                }
            });
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QMenu* SheetActions::openMenu(QAbstractButton* button, const QPoint& globalPos) {
    const auto found = kinds_.find(button);
    if (found == kinds_.end() || !button->isEnabled() || !window_.isEnabled())
        return nullptr;
    const generation::KindId kind = found->second;
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("sheetMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The actions run once the menu has closed, so a dialog they open is not
    // stacked on a closing popup. Then the button has the focus, as after a
    // click of it: the window was held meanwhile, which took the focus away.
    const QPointer<QAbstractButton> source(button);
    auto add = [&](const QString& text, const char* name, void (SheetActions::*run)(generation::KindId)) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, kind, run, source] {
            QTimer::singleShot(0, this, [this, kind, run, source] {
                (this->*run)(kind);
                giveFocusBack(source);
            });
        });
    };
    add(kPreviewItem, "previewAction", &SheetActions::showPreview);
    add(kPdfItem, "pdfAction", &SheetActions::saveAsPdf);
    add(kTeacherCopyItem, "teacherCopyAction", &SheetActions::printWithTeacherCopy);
    add(kTeacherCopyAfterItem, "teacherCopyAfterAction", &SheetActions::printWithTeacherCopyAfter);
    menu->popup(globalPos);
    return menu;
}

QString SheetActions::captionOf(generation::KindId kind) const {
    return printing::captionOf(generation::kind(kind));
}

bool SheetActions::withinLimit(int limit, const QString& item) {
    const std::int32_t count = view_.sheetCount();
    if (count <= limit)
        return true;
    view_.showTooManySheets(item, limit, count);
    return false;
}

std::vector<generation::Sheet> SheetActions::makeSheets(generation::KindId kind, int limit) {
    const std::int32_t count = view_.sheetCount();
    if (count <= 0 || count > limit)
        return {};
    return controller_.keepSheets(kind, count);
}

void SheetActions::showPreview(generation::KindId kind) {
    if (!withinLimit(kMaxPreviewSheets, kPreviewItem))
        return;
    const std::vector<generation::Sheet> sheets = makeSheets(kind, kMaxPreviewSheets);
    if (sheets.empty())
        return;
    const std::optional<printing::SheetPictures> pictures = view_.pictures();
    if (!pictures)
        return;
    const int itemIndex = view_.itemIndex();
    const printing::SheetOptions options = view_.sheetOptions();

    // The pages are those the printer would print: with none chosen yet, the
    // service's default destination, if it has one. The preview's printer is
    // made without asking the print service, which Qt would do with no time limit.
    QPrinter printer = printing::printerWithoutService();
    setUpPreviewPrinter(printer, controller_.pageSetup());
    QPrintPreviewDialog dialog(&printer, &window_);
    dialog.setObjectName(QStringLiteral("sheetPreview"));
    dialog.setWindowTitle(
        QStringLiteral("印刷プレビュー － %1（%2枚）").arg(captionOf(kind)).arg(static_cast<int>(sheets.size())));
    connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        QPainter painter(target);
        const QSize printable = target->pageLayout().paintRectPixels(target->resolution()).size();
        controller_.drawPages(painter, *target, printable, sheets, itemIndex, options, *pictures, previewAlsoDrawOn);
    });
    // Found by Qt's own texts before they are replaced by ours.
    QAction* printAction = previewAction(dialog, "Print");
    // The paper is the one chosen in 印刷設定; turning it in the preview would
    // show pages the printer does not print.
    for (const char* source : {"Portrait", "Landscape", "Page setup"})
        if (QAction* action = previewAction(dialog, source))
            action->setVisible(false);
    for (const PreviewActionText& t : kPreviewActions) {
        if (QAction* action = previewAction(dialog, t.source)) {
            action->setText(QString::fromUtf8(t.japanese));
            action->setToolTip(QString::fromUtf8(t.japanese));
        }
    }
    // Qt's print button would print all pages as one job, or after a print
    // dialog of its own; ours sends the sheets shown, one job each, as a click.
    bool print = false;
    if (printAction) {
        printAction->setObjectName(QStringLiteral("printSheetsAction"));
        printAction->disconnect(&dialog);
        connect(printAction, &QAction::triggered, &dialog, [&] {
            print = true;
            dialog.accept();
        });
        // From the keyboard too: Ctrl+P anywhere in the preview, and Tab
        // stops at the button (a tool bar's buttons take no focus of their
        // own), where Space or Enter presses it.
        printAction->setShortcut(QKeySequence::Print);
        printAction->setShortcutContext(Qt::WindowShortcut);
        const QString shortcut = printAction->shortcut().toString(QKeySequence::NativeText);
        printAction->setToolTip(QStringLiteral("%1 (%2)").arg(printAction->text(), shortcut));
        for (QToolBar* bar : dialog.findChildren<QToolBar*>()) {
            if (auto* button = qobject_cast<QAbstractButton*>(bar->widgetForAction(printAction))) {
                button->setFocusPolicy(Qt::TabFocus);
                auto* enter = new EnterPressesButton(&dialog);
                enter->watch(button);
            }
        }
    }
    if (onPreviewShown)
        onPreviewShown(dialog);
    dialog.exec();
    if (print)
        controller_.printKeptSheets(sheets, itemIndex, options, false, captionOf(kind));
}

void SheetActions::saveAsPdf(generation::KindId kind) {
    if (view_.sheetCount() <= 0 || !withinLimit(kMaxKeptSheets, kPdfItem))
        return;
    // The documents folder; the home folder where the desktop has none yet.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString suggested = QDir(folder).filePath(printing::suggestedPdfName(captionOf(kind), today()));
    const QString path = chooseFile(&window_, suggested);
    if (path.isEmpty())
        return;
    controller_.savePdf(path, QStringLiteral("かけ算 ") + captionOf(kind), makeSheets(kind, kMaxKeptSheets),
                        view_.itemIndex(), view_.sheetOptions());
}

void SheetActions::printWithTeacherCopy(generation::KindId kind) {
    printTeacherCopies(kind, printing::CopyOrder::Interleaved, kTeacherCopyItem);
}

void SheetActions::printWithTeacherCopyAfter(generation::KindId kind) {
    printTeacherCopies(kind, printing::CopyOrder::After, kTeacherCopyAfterItem);
}

void SheetActions::printTeacherCopies(generation::KindId kind, printing::CopyOrder order, const QString& item) {
    if (!withinLimit(kMaxKeptSheets, item))
        return;
    // Paper is used: a large 枚数 is asked for before any sheet is made.
    if (view_.sheetCount() > 0 && !controller_.confirmLargeRun(view_.sheetCount()))
        return;
    const std::vector<generation::Sheet> sheets = makeSheets(kind, kMaxKeptSheets);
    if (sheets.empty())
        return;
    controller_.printKeptSheets(sheets, view_.itemIndex(), view_.sheetOptions(), true, captionOf(kind), order);
}

} // namespace shell
