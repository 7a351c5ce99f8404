#pragma once

#include "controls.h"
#include "window_sizing.h"

#include "generation/kinds.h"
#include "generation/problem.h"
#include "generation/random.h"
#include "generation/sheet.h"
#include "printing/print_job.h"
#include "printing/sheet_painter.h"

#include <QPrinter>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QProgressDialog;
class QLabel;
class QPushButton;
class QToolButton;

namespace printing {
class PrintServer;
class TForm2;
} // namespace printing

namespace shell {

class SheetActions;

// The caption of the window and of its title line.
inline const QString kCaption = QStringLiteral("Tavelo Ver4.01 2021.10.23");

// The main window: the settings for the next worksheets, one button per
// problem kind, and the printer set-up. Every action starts from a click here
// and runs to its end on the user-interface thread.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The glyph store the worksheet printer takes its pictures from.
    void setGlyphStore(const printing::TForm2* store) { Form2 = store; }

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

    // The printer every sheet goes to; changed only by the set-up dialog. It
    // starts with no printer: the print service's default destination is
    // looked up, on a bounded connection, when a sheet needs a printer.
    QPrinter Printer = printing::printerWithoutService();

    std::int32_t savedHeight = 0;
    std::int32_t savedWidth = 0;
    std::int32_t glyphCode = 0;

    generation::GenerationState sheets;
    generation::Random random;
    const printing::TForm2* Form2 = nullptr;

    // The context menu of the kind buttons: preview, PDF, teacher's copy.
    SheetActions* Actions = nullptr;

    // Handlers.
    void FormCreate();
    void FormResize();
    void resizeClick(QObject* Sender);
    void BitBtn1Click(QObject* Sender);
    // Prints the sheet now in the problem table; false when it could not be
    // printed (the message has been shown), which ends the click.
    bool Button1Click(QObject* Sender);
    void print02Click(QObject* Sender);

    // The pictures the worksheet printer draws with: the glyph selection and
    // the store's header pictures; none (after a message) without a store.
    std::optional<printing::SheetPictures> sheetPictures();
    // Prints sheets already made, one job per copy (with `teacherCopy`, each
    // sheet then again with the answers), with a click's progress, cancel
    // between sheets and failure message. False when stopped or failed.
    // `caption` is the kind's, for the jobs' names in the queue.
    bool printKeptSheets(const std::vector<generation::Sheet>& kept, int itemIndex,
                         const printing::SheetOptions& options, bool teacherCopy, const QString& caption = {});
    // With no printer chosen, points Printer at the print service's default
    // destination (bounded in time); nullopt when Printer is ready, else the
    // reason for the user. A printer or file already chosen stays.
    std::optional<printing::PrintResult> adoptDefaultPrinter(printing::PrintServer& server);
    // The progress dialog of a run of several sheets: application modal,
    // with 中止; titled 印刷中 unless `title` says otherwise.
    std::unique_ptr<QProgressDialog> makeProgressDialog(std::int32_t sheetCount, const QString& title = {});

    // One job of printKeptSheets; by default printSheet on Printer with
    // sheetPictures(). Tests put a recorder in front of it.
    std::function<printing::PrintResult(const generation::Table& table, int itemIndex,
                                        const printing::SheetOptions& options, printing::SheetNumber job)>
        sendKeptCopy;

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

    // The outer size (frame and caption included).
    WindowSize outerSize() const;
    void setOuterSize(WindowSize size);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void setTabOrder();
    void runKind(generation::KindId kind, QObject* Sender);
    // The click's sheet loop: runs the sheet driver for the kind, which reads
    // the sheet count once; `beforeFirst` gets that count before any sheet is
    // made and may end the click (false: nothing is made); then each filled
    // sheet goes to `printOne` (false ends the click). More than one sheet
    // shows the progress dialog, whose cancel takes effect between sheets.
    void printSheets(generation::KindId kind, const std::function<bool(std::int32_t count)>& beforeFirst,
                     const std::function<bool()>& printOne);
    // Before a click that prints to a file: refuses a folder name, and asks
    // once before any of the click's sheet files that already exist is
    // replaced. False ends the click with nothing written.
    bool confirmSheetFiles(std::int32_t count);
    void showPrintError(const QString& message);
    bool askRetryTeacherCopy(int sheet, const printing::PrintResult& failure);

    // Keeps the outer size when the window's frame appears or changes.
    bool adoptFrame();
    // The smallest client size that gives the smallest outer size.
    void applyMinimumSize();
    void centreOnScreen();

    bool created_ = false;
    // Which sheet of the running click is printed, and how many it makes.
    std::int32_t sheetIndex_ = 0;
    std::int32_t sheetsInClick_ = 0;
    // The running click's kind caption, for the jobs' names (empty between clicks).
    QString clickCaption_;
    // The running click's connection to the print service (null between clicks).
    printing::PrintServer* server_ = nullptr;
    QSize frameExtra_;
    bool placedWithFrame_ = false;
};

} // namespace shell
