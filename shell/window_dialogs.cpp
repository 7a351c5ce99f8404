// What a run reads from the main window and shows on it: the settings, the
// hold on input, the progress dialog, the questions and the messages.

#include "Unit1.h"

#include "Unit2.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

namespace shell {

namespace {

const QString kPrintErrorTitle = QStringLiteral("印刷できません");

// Holds the window for the length of a click (or a sheet): disabled, with
// the wait cursor. At the end the input that arrived meanwhile (a second
// click, a key) is handled once more while the window is still disabled, so
// it is dropped instead of reaching the enabled buttons afterwards and
// printing again; then the window is enabled. Nested holds leave the window
// to the outer one.
class ClickHold final : public RunView::Hold {
public:
    explicit ClickHold(QWidget& window) : window_(window), wasEnabled_(window.isEnabled()) {
        window_.setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~ClickHold() override {
        QApplication::restoreOverrideCursor();
        if (!wasEnabled_)
            return;
        QApplication::processEvents();
        window_.setEnabled(true);
    }
    ClickHold(const ClickHold&) = delete;
    ClickHold& operator=(const ClickHold&) = delete;

private:
    QWidget& window_;
    const bool wasEnabled_;
};

// The cursor as long as it lives: the wait cursor for a short wait, the
// normal one for a question or message of a click.
class OverrideCursor final : public RunView::Hold {
public:
    explicit OverrideCursor(Qt::CursorShape shape) { QApplication::setOverrideCursor(shape); }
    ~OverrideCursor() override { QApplication::restoreOverrideCursor(); }
    OverrideCursor(const OverrideCursor&) = delete;
    OverrideCursor& operator=(const OverrideCursor&) = delete;
};

// The progress of a run of several sheets in a dialog with 中止, which the
// event loop is spun for before every sheet.
class DialogProgress final : public RunProgress {
public:
    explicit DialogProgress(std::unique_ptr<QProgressDialog> dialog) : dialog_(std::move(dialog)) {}

    bool before(int index, int count) override {
        QApplication::processEvents();
        if (dialog_->wasCanceled())
            return false;
        dialog_->setLabelText(QStringLiteral("%1 / %2 枚").arg(index).arg(count) + note_);
        dialog_->setValue(index - 1);
        return true;
    }
    void after(int index) override { dialog_->setValue(index); }
    void setNote(const QString& note) override { note_ = note; }
    bool active() const override { return true; }

private:
    std::unique_ptr<QProgressDialog> dialog_;
    QString note_;
};

} // namespace

std::int32_t TForm1::sheetCount() const {
    return SpinEdit1->Value();
}

int TForm1::itemIndex() const {
    return RadioGroup1->ItemIndex();
}

printing::SheetOptions TForm1::sheetOptions() const {
    return {CheckBox1->isChecked(), CheckBox3->isChecked()};
}

std::optional<printing::SheetPictures> TForm1::pictures() {
    return sheetPictures();
}

std::optional<printing::SheetPictures> TForm1::sheetPictures() {
    if (!Form2) {
        showPrintError(QStringLiteral("数字の絵が読み込まれていないため、印刷できません。"));
        return std::nullopt;
    }
    printing::SheetPictures pictures;
    pictures.selectGlyph = [this](std::int32_t code) -> const QImage& {
        glyphCode = code;
        print02Click(print02);
        return Image->Picture;
    };
    pictures.nameWord = Form2->Image41;
    pictures.openParen = Form2->Image42;
    pictures.closeParen = Form2->Image43;
    return pictures;
}

std::unique_ptr<RunView::Hold> TForm1::hold() {
    return std::make_unique<ClickHold>(*this);
}

std::unique_ptr<RunView::Hold> TForm1::waitCursor() {
    return std::make_unique<OverrideCursor>(Qt::WaitCursor);
}

void TForm1::placeBox(QWidget& box) const {
    // Without a parent, so it can be answered while the window is disabled;
    // application modal, so nothing else of the program takes input meanwhile.
    box.setWindowModality(Qt::ApplicationModal);
    box.adjustSize();
    box.move(frameGeometry().center() - box.rect().center());
}

std::unique_ptr<RunProgress> TForm1::progress(std::int32_t count, const QString& title) {
    auto dialog =
        std::make_unique<QProgressDialog>(QStringLiteral("1 / %1 枚").arg(count), QStringLiteral("中止"), 0, count);
    dialog->setWindowTitle(title.isEmpty() ? QStringLiteral("印刷中") : title);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setValue(0);
    dialog->move(frameGeometry().center() - dialog->rect().center());
    return std::make_unique<DialogProgress>(std::move(dialog));
}

bool TForm1::askYesNo(const QString& title, const char* name, const QString& text, const QString& yes,
                      const QString& no) {
    const OverrideCursor cursor(Qt::ArrowCursor);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No);
    box.setObjectName(QString::fromLatin1(name));
    box.button(QMessageBox::Yes)->setText(yes);
    box.button(QMessageBox::No)->setText(no);
    // No is what a hasty Enter or Esc answers.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    placeBox(box);
    return box.exec() == QMessageBox::Yes;
}

void TForm1::showMessage(QMessageBox::Icon icon, const QString& title, const char* name, const QString& text) {
    const OverrideCursor cursor(Qt::ArrowCursor);
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    box.setObjectName(QString::fromLatin1(name));
    placeBox(box);
    box.exec();
}

bool TForm1::askLargeRun(int sheets) {
    return askYesNo(QStringLiteral("印刷の確認"), "largeRun",
                    QStringLiteral("%1枚を印刷します。よろしいですか？").arg(sheets), QStringLiteral("はい"),
                    QStringLiteral("いいえ"));
}

void TForm1::showCancelled(const QString& sent) {
    showMessage(QMessageBox::Information, QStringLiteral("印刷を中止しました"), "printCancelled", sent);
}

bool TForm1::askReplaceFiles(const QStringList& existing) {
    constexpr qsizetype kListed = 5;
    QString list = existing.mid(0, kListed).join(QLatin1Char('\n'));
    if (existing.size() > kListed)
        list += QStringLiteral("\nほか %1 件").arg(existing.size() - kListed);
    return askYesNo(QStringLiteral("ファイルの置き換え"), "replaceFiles",
                    QStringLiteral("次のファイルはすでにあります。置き換えますか？\n%1").arg(list),
                    QStringLiteral("置き換える"), QStringLiteral("置き換えない"));
}

bool TForm1::askRetryTeacherCopy(int sheet, const QString& failure) {
    QMessageBox box(
        QMessageBox::Warning, kPrintErrorTitle,
        QStringLiteral("%1枚目の先生用の控え（答えつき）を送れませんでした。児童用のシートはもう送ってあります。\n")
                .arg(sheet) +
            failure +
            QStringLiteral("\nプリンターを確かめてから「もう一度送る」を押すと、この控えをもう一度送ります。"));
    box.setObjectName(QStringLiteral("teacherCopyRetry"));
    const OverrideCursor cursor(Qt::ArrowCursor);
    QPushButton* again = box.addButton(QStringLiteral("もう一度送る"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("やめる"), QMessageBox::RejectRole);
    placeBox(box);
    box.exec();
    return box.clickedButton() == again;
}

void TForm1::showTooManySheets(const QString& item, int limit, std::int32_t count) {
    QString what = item;
    what.remove(QChar(0x2026)); // the item's trailing "…"
    showMessage(QMessageBox::Information, what, "tooManySheets",
                QStringLiteral("「%1」で一度に作れるのは %2 枚までです（枚数は %3 枚になっています）。"
                               "枚数を %2 枚以下にしてください。")
                    .arg(what)
                    .arg(limit)
                    .arg(count));
}

void TForm1::showPrintError(const QString& message) {
    showMessage(QMessageBox::Warning, kPrintErrorTitle, "printError", message);
}

void TForm1::showSaveError(const QString& message) {
    showMessage(QMessageBox::Warning, QStringLiteral("PDFに保存できません"), "saveError", message);
}

} // namespace shell
