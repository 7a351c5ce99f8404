#pragma once

#include "controls.h"
#include "run_view.h"
#include "sheet_controller.h"
#include "window_sizing.h"

#include "generation/kinds.h"
#include "generation/problem.h"
#include "printing/sheet_painter.h"

#include <QMessageBox>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace shell {

class SheetActions;
class TForm2;

// The caption of the window and of its title line.
inline const QString kCaption = QStringLiteral("Tavelo Ver4.01 2021.10.23");

// The main window: the settings for the next worksheets, one button per
// problem kind, and the printer set-up. Every action starts from a click here
// and runs to its end on the user-interface thread.
class TForm1 : public QWidget, private RunView {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The glyph store the worksheet printer takes its pictures from.
    void setGlyphStore(const TForm2* store) { Form2 = store; }
    // The printer, the generation and the runs behind the window.
    SheetController& controller() { return controller_; }
    // The context menu of the kind buttons: preview, PDF, teacher's copy.
    SheetActions& actions() { return *Actions; }

    // Handlers.
    void FormCreate();
    void FormResize();
    void resizeClick(QObject* Sender);
    void BitBtn1Click(QObject* Sender);
    // Prints the sheet now in the problem table; false when it could not be
    // printed (the message has been shown), which ends the click.
    bool Button1Click(QObject* Sender);
    void print02Click(QObject* Sender);
    void Button3Click(QObject* Sender);
    void Button6Click(QObject* Sender);
    void Button9Click(QObject* Sender);
    void Button5Click(QObject* Sender);
    void Button10Click(QObject* Sender);
    void Button20Click(QObject* Sender);
    void Button4Click(QObject* Sender);
    void Button7Click(QObject* Sender);
    void Button8Click(QObject* Sender);
    void Button11Click(QObject* Sender);
    void Button12Click(QObject* Sender);
    void Button13Click(QObject* Sender);
    void Button16Click(QObject* Sender);
    void Button15Click(QObject* Sender);
    void Button19Click(QObject* Sender);
    void Button14Click(QObject* Sender);

    // The pictures the worksheet printer draws with: the glyph selection and
    // the store's header pictures; none (after a message) without a store.
    std::optional<printing::SheetPictures> sheetPictures();

    // The outer size (frame and caption included).
    WindowSize outerSize() const;
    void setOuterSize(WindowSize size);
    // The outer size the aspect lock keeps, as of the last resize.
    WindowSize savedSize() const { return {savedWidth, savedHeight}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void setTabOrder();
    void runKind(generation::KindId kind, QObject* Sender);

    // What a run reads from and shows on the window.
    std::int32_t sheetCount() const override;
    int itemIndex() const override;
    printing::SheetOptions sheetOptions() const override;
    std::optional<printing::SheetPictures> pictures() override;
    std::unique_ptr<Hold> hold() override;
    std::unique_ptr<Hold> waitCursor() override;
    std::unique_ptr<RunProgress> progress(std::int32_t count, const QString& title) override;
    bool askLargeRun(int sheets) override;
    void showCancelled(const QString& sent) override;
    bool askReplaceFiles(const QStringList& existing) override;
    bool askRetryTeacherCopy(int sheet, const QString& failure) override;
    void showTooManySheets(const QString& item, int limit, std::int32_t count) override;
    void showPrintError(const QString& message) override;
    void showSaveError(const QString& message) override;
    // A message box of the window, application modal and centred on it.
    void placeBox(QWidget& box) const;
    // A question whose default (Enter, Esc) is no; true for yes.
    bool askYesNo(const QString& title, const char* name, const QString& text, const QString& yes, const QString& no);
    // A message with OK, answered with the normal cursor.
    void showMessage(QMessageBox::Icon icon, const QString& title, const char* name, const QString& text);

    // Keeps the outer size when the window's frame appears or changes.
    bool adoptFrame();
    // The smallest client size that gives the smallest outer size.
    void applyMinimumSize();
    void centreOnScreen();

    // Kind buttons.
    QPushButton* Button3 = nullptr;  // "33×2"
    QPushButton* Button6 = nullptr;  // "63×2"
    QPushButton* Button9 = nullptr;  // "36×2"
    QPushButton* Button5 = nullptr;  // "66×3"
    QPushButton* Button10 = nullptr; // "34×3"
    QPushButton* Button20 = nullptr; // "67×3"
    QPushButton* Button4 = nullptr;  // "3*×*"
    QPushButton* Button7 = nullptr;  // "6*×*"
    QPushButton* Button8 = nullptr;  // "**×*"
    QPushButton* Button11 = nullptr;
    QPushButton* Button12 = nullptr;
    QPushButton* Button13 = nullptr;
    QPushButton* Button16 = nullptr;
    QPushButton* Button15 = nullptr;
    QPushButton* Button19 = nullptr;
    QPushButton* Button14 = nullptr; // "***×*"

    // Settings.
    TSpinEdit* SpinEdit1 = nullptr; // sheets per click
    QLabel* Label1 = nullptr;
    TRadioGroup* RadioGroup1 = nullptr; // problems per sheet
    QCheckBox* CheckBox1 = nullptr;     // name header
    QLabel* Label4 = nullptr;
    QCheckBox* CheckBox3 = nullptr; // answers
    QLabel* Label5 = nullptr;
    QToolButton* BitBtn1 = nullptr; // printer set-up
    QLabel* Label3 = nullptr;       // title line

    // Hidden controls that carry shared routines.
    QPushButton* Button1 = nullptr; // the worksheet printer
    QPushButton* print02 = nullptr; // glyph selection
    QPushButton* resize = nullptr;  // the control layout
    TImage* Image = nullptr;        // the glyph selected last

    std::int32_t savedHeight = 0;
    std::int32_t savedWidth = 0;
    std::int32_t glyphCode = 0;
    const TForm2* Form2 = nullptr;

    SheetController controller_{*this};
    SheetActions* Actions = nullptr;

    bool created_ = false;
    QSize frameExtra_;
    bool placedWithFrame_ = false;
};

} // namespace shell
