#include "Unit1.h"

#include "control_layout.h"
#include "icons.h"
#include "keyboard.h"
#include "sheet_actions.h"
#include "sheet_progress.h"

#include "generation/driver.h"
#include "printing/Unit2.h"
#include "printing/cups_status.h"
#include "printing/fonts.h"
#include "printing/print_job.h"
#include "printing/sheet_run.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <optional>

namespace shell {

namespace {

const QColor kWindowColour(34, 85, 136); // 8934690 with red in the low byte
const QColor kSkyBlue(166, 202, 240);
const QColor kAqua(0, 255, 255);
const QString kPrintErrorTitle = QStringLiteral("印刷できません");

// The screen the window stands on; a made-up 1080-high one where the
// platform reports none, so sizing still has something to go by.
QRect screenArea(const QWidget& widget) {
    const QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
}

void setBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// Sets a control's font size in points. The layout shrinks fonts with the
// window and has no minimum; a size of 0 or less leaves no readable text, so
// the font becomes one pixel high rather than an invalid point size.
void applyFontSize(QWidget* widget, std::int32_t points) {
    QFont font = widget->font();
    if (points > 0)
        font.setPointSize(points);
    else
        font.setPixelSize(1);
    widget->setFont(font);
}

// Holds the window for the length of a click (or a sheet): disabled, with
// the wait cursor. At the end the input that arrived meanwhile (a second
// click, a key) is handled once more while the window is still disabled, so
// it is dropped instead of reaching the enabled buttons afterwards and
// printing again; then the window is enabled. Nested holds leave the window
// to the outer one.
class ClickHold {
public:
    explicit ClickHold(QWidget& window) : window_(window), wasEnabled_(window.isEnabled()) {
        window_.setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~ClickHold() {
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

// A question or message of the click is answered with the normal cursor.
class NormalCursor {
public:
    NormalCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~NormalCursor() { QApplication::restoreOverrideCursor(); }
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;
};

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kCaption);
    setWindowIcon(applicationIcon());
    QFont font(printing::kUiFontFace);
    font.setPixelSize(12);
    setFont(font);
    // The size at design; FormCreate replaces it before the window is shown.
    QWidget::resize(680, 339);
    createControls();
    FormCreate();
    created_ = true;
}

TForm1::~TForm1() = default;

void TForm1::createControls() {
    struct KindButton {
        QPushButton*& button;
        const char* name;
        QString caption;
        void (TForm1::*handler)(QObject*);
        generation::KindId kind;
    };
    using generation::KindId;
    const KindButton kindButtons[] = {
        {Button3, "Button3", QStringLiteral("33×2"), &TForm1::Button3Click, KindId::K33x2},
        {Button6, "Button6", QStringLiteral("63×2"), &TForm1::Button6Click, KindId::K63x2},
        {Button9, "Button9", QStringLiteral("36×2"), &TForm1::Button9Click, KindId::K36x2},
        {Button5, "Button5", QStringLiteral("66×3"), &TForm1::Button5Click, KindId::K66x3},
        {Button10, "Button10", QStringLiteral("34×3"), &TForm1::Button10Click, KindId::K34x3},
        {Button20, "Button20", QStringLiteral("67×3"), &TForm1::Button20Click, KindId::K67x3},
        {Button4, "Button4", QStringLiteral("3*×*"), &TForm1::Button4Click, KindId::K3sx},
        {Button7, "Button7", QStringLiteral("6*×*"), &TForm1::Button7Click, KindId::K6sx},
        {Button8, "Button8", QStringLiteral("**×*"), &TForm1::Button8Click, KindId::Kssx},
        {Button11, "Button11", QStringLiteral("333×2  633×2"), &TForm1::Button11Click, KindId::K333x2},
        {Button12, "Button12", QStringLiteral("336×2  636×2"), &TForm1::Button12Click, KindId::K336x2},
        {Button13, "Button13", QStringLiteral("363×2  663×2"), &TForm1::Button13Click, KindId::K363x2},
        {Button16, "Button16", QStringLiteral("366×2  666×2"), &TForm1::Button16Click, KindId::K366x2},
        {Button15, "Button15", QStringLiteral("342×3  672×3 ･･"), &TForm1::Button15Click, KindId::K342x3},
        {Button19, "Button19", QStringLiteral("334×3 ･･"), &TForm1::Button19Click, KindId::K334x3},
        {Button14, "Button14", QStringLiteral("***×*"), &TForm1::Button14Click, KindId::Ksssx},
    };
    Actions = new SheetActions(*this);
    for (const KindButton& k : kindButtons) {
        k.button = new QPushButton(k.caption, this);
        k.button->setObjectName(QString::fromLatin1(k.name));
        setTextColour(k.button, Qt::black);
        QPushButton* button = k.button;
        auto handler = k.handler;
        connect(button, &QPushButton::clicked, this, [this, button, handler] { (this->*handler)(button); });
        Actions->attach(button, k.kind);
    }
    auto* enter = new EnterPressesButton(this);
    for (const KindButton& k : kindButtons)
        enter->watch(k.button);

    auto makeLabel = [this](const char* name, const QString& caption, const QColor& colour) {
        auto* label = new QLabel(caption, this);
        label->setObjectName(QString::fromLatin1(name));
        setTextColour(label, colour);
        label->adjustSize();
        return label;
    };

    SpinEdit1 = new TSpinEdit(this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setValue(1);
    SpinEdit1->QWidget::resize(41, SpinEdit1->sizeHint().height());
    setTextColour(SpinEdit1, Qt::black);
    Label1 = makeLabel("Label1", QStringLiteral("枚数"), Qt::white);

    RadioGroup1 = new TRadioGroup({QStringLiteral("１０題"), QStringLiteral("１５題"), QStringLiteral("２０題"),
                                   QStringLiteral("２５題"), QStringLiteral("３０題"), QStringLiteral("４０題")},
                                  2, this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    setBackground(RadioGroup1, kSkyBlue);
    setTextColour(RadioGroup1, kAqua);

    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    CheckBox1->setFixedSize(25, 24);
    Label4 = makeLabel("Label4", QStringLiteral("名前欄"), Qt::white);

    CheckBox3 = new QCheckBox(this);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    CheckBox3->setChecked(false);
    CheckBox3->setFixedSize(17, 24);
    Label5 = makeLabel("Label5", QStringLiteral("答え"), Qt::white);

    BitBtn1 = new QToolButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setText(QStringLiteral("印刷設定"));
    BitBtn1->setIcon(QIcon(printerPicture()));
    BitBtn1->setIconSize(QSize(16, 16));
    BitBtn1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setTextColour(BitBtn1, Qt::black);
    connect(BitBtn1, &QToolButton::clicked, this, [this] { BitBtn1Click(BitBtn1); });
    enter->watch(BitBtn1);

    Label3 = makeLabel("Label3", kCaption, QColor(255, 255, 0));

    auto makeHidden = [this](const char* name, const QString& caption) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        button->hide();
        return button;
    };
    Button1 = makeHidden("Button1", QStringLiteral("print"));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    print02 = makeHidden("print02", QStringLiteral("print02"));
    connect(print02, &QPushButton::clicked, this, [this] { print02Click(print02); });
    resize = makeHidden("resize", QStringLiteral("resize"));
    connect(resize, &QPushButton::clicked, this, [this] { resizeClick(resize); });
    Image = new TImage(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->hide();

    // Last, so that it lies over every control.
    new FocusFrame(this);

    setTabOrder();
}

void TForm1::setTabOrder() {
    QWidget* const order[] = {SpinEdit1, Button3,  CheckBox1,   Button4,  Button5,  Button6,  Button7,
                              Button8,   Button9,  Button10,    Button11, Button12, Button13, Button14,
                              Button15,  Button19, RadioGroup1, BitBtn1,  Button20, Button16, CheckBox3};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    // The group passes focus on to its selected item.
    RadioGroup1->setFocusPolicy(Qt::TabFocus);
    RadioGroup1->setFocusProxy(RadioGroup1->item(RadioGroup1->ItemIndex()));
    for (int i = 0; i < RadioGroup1->count(); ++i) {
        connect(RadioGroup1->item(i), &QRadioButton::toggled, RadioGroup1, [this, i](bool on) {
            if (on)
                RadioGroup1->setFocusProxy(RadioGroup1->item(i));
        });
    }
}

WindowSize TForm1::outerSize() const {
    const QSize outer = frameGeometry().size();
    return {outer.width(), outer.height()};
}

void TForm1::setOuterSize(WindowSize size) {
    const QSize frame = frameGeometry().size() - QWidget::size();
    QWidget::resize(size.width - frame.width(), size.height - frame.height());
}

void TForm1::FormCreate() {
    setBackground(this, kWindowColour);
    const WindowSize size = initialWindowSize(screenArea(*this).height());
    frameExtra_ = frameGeometry().size() - QWidget::size();
    placedWithFrame_ = !frameExtra_.isNull();
    applyMinimumSize();
    setOuterSize(size);
    centreOnScreen();
    savedHeight = outerSize().height;
    savedWidth = outerSize().width;
    resize->click();
}

void TForm1::FormResize() {
    const WindowSize current = outerSize();
    const WindowSize next = aspectLockStep(current, {savedWidth, savedHeight});
    if (next != current)
        setOuterSize(next); // may raise the resize event again, here or later
    // Nested runs may have changed the size since: store what it is now.
    savedWidth = outerSize().width;
    savedHeight = outerSize().height;
    resize->click();
}

bool TForm1::adoptFrame() {
    const QSize extra = frameGeometry().size() - QWidget::size();
    if (extra == frameExtra_)
        return false;
    // The frame arrived with the window (or the window manager changed it):
    // that is no resize by the user, so the outer size stays as it was set,
    // and a window not yet placed with its frame is centred again.
    frameExtra_ = extra;
    applyMinimumSize();
    setOuterSize({savedWidth, savedHeight});
    if (!placedWithFrame_) {
        placedWithFrame_ = true;
        centreOnScreen();
    }
    resize->click();
    return true;
}

void TForm1::applyMinimumSize() {
    setMinimumSize(std::max(1, kMinimumWindowSize.width - frameExtra_.width()),
                   std::max(1, kMinimumWindowSize.height - frameExtra_.height()));
}

void TForm1::centreOnScreen() {
    const QRect area = screenArea(*this);
    const QSize outer = frameGeometry().size();
    move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (created_ && !adoptFrame())
        FormResize();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    adoptFrame();
}

void TForm1::resizeClick(QObject*) {
    const auto label1WidthAt = [this](std::int32_t points) {
        applyFontSize(Label1, points);
        Label1->adjustSize();
        return static_cast<std::int32_t>(Label1->width());
    };
    const ControlLayout layout = computeControlLayout(width(), height(), label1WidthAt, SpinEdit1->width());
    for (int i = 0; i < kControlCount; ++i) {
        const auto control = static_cast<Control>(i);
        const Placement& p = layout[control];
        auto* widget = findChild<QWidget*>(QString::fromLatin1(controlName(control)), Qt::FindDirectChildrenOnly);
        if (!widget)
            continue;
        widget->move(p.left.value_or(widget->x()), p.top.value_or(widget->y()));
        if (p.fontSize) {
            applyFontSize(widget, *p.fontSize);
            if (qobject_cast<QLabel*>(widget))
                widget->adjustSize();
        }
        if (p.width || p.height)
            widget->QWidget::resize(p.width.value_or(widget->width()), p.height.value_or(widget->height()));
    }
    // The sheet-count box keeps its width; its height follows its font.
    SpinEdit1->QWidget::resize(SpinEdit1->width(), SpinEdit1->sizeHint().height());
}

void TForm1::BitBtn1Click(QObject*) {
    // Qt's dialog lists the print service's queues and asks about them with
    // no time limit, so the service is asked first, on a bounded connection:
    // a service that took the connection and never answers is reported
    // instead of holding the window. With no printer chosen yet, the dialog
    // opens on the service's default destination.
    {
        const ClickHold hold(*this);
        printing::PrintServer server;
        const printing::QueueStatus found = server.defaultDestination();
        if (found.state == printing::QueueState::NoAnswer) {
            showPrintError(
                QStringLiteral("印刷サービス（CUPS）が応答しません。接続はできましたが、%1 秒待っても返事が"
                               "ありませんでした。しばらく待ってから、もう一度「印刷設定」を開いてください。")
                    .arg(printing::kServerBudgetMs / 1000));
            return;
        }
        if (found.state == printing::QueueState::Ready && printing::hasNoPrinter(Printer))
            printing::selectPrinter(Printer, found.detail);
    }
    // Qt's dialog changes the printer as the user moves through it; a
    // cancel puts everything back, so where the sheets go and on which paper
    // stays exactly as it was.
    const printing::PrinterChoice before = printing::choiceOf(Printer);
    QPrintDialog dialog(&Printer, this);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog1"));
    dialog.setWindowTitle(QStringLiteral("印刷設定"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // Accepting only keeps the choice; Qt's caption "Print" would promise a job.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (QPushButton* accept = buttons->button(QDialogButtonBox::Ok))
            accept->setText(QStringLiteral("OK"));
    }
    // Printing to a file is shown as such. Qt's dialog, as it is made and
    // shown, selects a queue (and points the printer at it); once it is up,
    // the file entry (the last one) and the file name are chosen again.
    if (!before.outputFile.isEmpty()) {
        QTimer::singleShot(0, &dialog, [&dialog, file = before.outputFile] {
            auto* destinations = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
            if (!destinations || !name || destinations->count() == 0)
                return;
            destinations->setCurrentIndex(destinations->count() - 1);
            name->setText(file);
        });
    }
    if (dialog.exec() != QDialog::Accepted)
        printing::restoreChoice(Printer, before);
}

bool TForm1::Button1Click(QObject*) {
    // The window takes no input while the sheet is printed, and is enabled
    // again on every path; when the whole click holds it disabled, it stays so.
    const ClickHold hold(*this);

    const std::optional<printing::SheetPictures> pictures = sheetPictures();
    if (!pictures)
        return false;
    // The click's connection to the print service; a sheet printed on its own
    // has one of its own. Every sheet has the full time budget.
    std::optional<printing::PrintServer> own;
    printing::PrintServer& server = server_ ? *server_ : own.emplace();
    // No printer chosen yet: the service's default destination, if it has one.
    if (const auto missing = adoptDefaultPrinter(server)) {
        showPrintError(missing->message);
        return false;
    }
    const printing::SheetOptions options{CheckBox1->isChecked(), CheckBox3->isChecked()};
    const printing::SheetNumber sheet{sheetIndex_, sheetsInClick_};
    const printing::PrintResult result =
        printing::printSheet(Printer, sheets.ProblemTable, RadioGroup1->ItemIndex(), options, *pictures, sheet, &server,
                             clickCaption_.isEmpty() ? QByteArray() : printing::jobName(clickCaption_, sheet));
    if (!result.ok) {
        showPrintError(result.message);
        return false;
    }
    return true;
}

std::optional<printing::PrintResult> TForm1::adoptDefaultPrinter(printing::PrintServer& server) {
    return printing::adoptDefaultPrinter(Printer, server);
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

void TForm1::print02Click(QObject*) {
    // Any code outside the glyph set leaves the picture as it was.
    if (!Form2)
        return;
    if (const QImage* picture = Form2->glyphFor(glyphCode))
        Image->Picture = *picture;
}

void TForm1::runKind(generation::KindId kind, QObject* Sender) {
    // No setting may change while the click runs: the window stays disabled
    // until its last sheet has gone out or the click was stopped.
    const ClickHold hold(*this);
    printing::PrintServer server;
    server_ = &server;
    clickCaption_ = printing::captionOf(generation::kind(kind));
    const auto done = qScopeGuard([this] {
        server_ = nullptr;
        clickCaption_.clear();
    });
    printSheets(
        kind, [this](std::int32_t count) { return confirmSheetFiles(count); },
        [this, Sender] { return Button1Click(Sender); });
}

void TForm1::printSheets(generation::KindId kind, const std::function<bool(std::int32_t count)>& beforeFirst,
                         const std::function<bool()>& printOne) {
    const auto reset = qScopeGuard([this] {
        sheetIndex_ = 0;
        sheetsInClick_ = 0;
    });
    SheetProgress progress;
    const generation::SheetInputs inputs{
        [this, &progress, &beforeFirst] {
            sheetsInClick_ = SpinEdit1->Value();
            if (sheetsInClick_ > 0 && beforeFirst && !beforeFirst(sheetsInClick_))
                sheetsInClick_ = 0;
            if (sheetsInClick_ > 1)
                progress = SheetProgress(makeProgressDialog(sheetsInClick_));
            return sheetsInClick_;
        },
        [this] { return RadioGroup1->ItemIndex(); },
        [this, &progress, &printOne] {
            ++sheetIndex_;
            if (!progress.before(sheetIndex_, sheetsInClick_))
                return false;
            const bool printed = printOne();
            progress.after(sheetIndex_);
            return printed;
        },
    };
    generation::runSheets(generation::kind(kind), inputs, random, sheets);
}

bool TForm1::printKeptSheets(const std::vector<generation::Sheet>& kept, int itemIndex,
                             const printing::SheetOptions& options, bool teacherCopy, const QString& caption) {
    if (kept.empty())
        return true;
    // As a click: the window takes no input (nor keeps any queued for it)
    // until the last sheet has gone out or the run was stopped; one
    // connection to the print service for the run; sheet files asked for
    // before any is replaced, numbered over all the run's jobs.
    const ClickHold hold(*this);
    printing::PrintServer server;
    server_ = &server;
    const auto done = qScopeGuard([this] { server_ = nullptr; });
    const int count = static_cast<int>(kept.size());
    const int jobs = count * static_cast<int>(printing::copiesOfSheet(options, teacherCopy).size());
    if (!confirmSheetFiles(jobs))
        return false;
    std::optional<printing::SheetPictures> pictures;
    if (!sendKeptCopy) {
        pictures = sheetPictures();
        if (!pictures)
            return false;
    }
    SheetProgress progress;
    if (count > 1)
        progress = SheetProgress(makeProgressDialog(count));
    printing::RunHooks hooks;
    hooks.beforeSheet = [&progress](int index, int total) { return progress.before(index, total); };
    hooks.afterSheet = [&progress](int index, int) { progress.after(index); };
    hooks.retryTeacherCopy = [this](int sheet, const printing::PrintResult& failure) {
        return askRetryTeacherCopy(sheet, failure);
    };
    const printing::SendCopy send = [&](const generation::Table& table, const printing::SheetOptions& copy,
                                        printing::SheetNumber job) {
        if (sendKeptCopy)
            return sendKeptCopy(table, itemIndex, copy, job);
        if (auto missing = adoptDefaultPrinter(server))
            return *missing;
        return printing::printSheet(Printer, table, itemIndex, copy, *pictures, job, &server,
                                    caption.isEmpty() ? QByteArray() : printing::runJobName(caption, job, teacherCopy));
    };
    const printing::RunResult result = printing::sendSheets(kept, options, teacherCopy, send, hooks);
    progress = SheetProgress();
    if (!result.ok())
        showPrintError(result.message());
    return result.ok() && !result.cancelled;
}

bool TForm1::askRetryTeacherCopy(int sheet, const printing::PrintResult& failure) {
    QMessageBox box(
        QMessageBox::Warning, kPrintErrorTitle,
        QStringLiteral("%1枚目の先生用の控え（答えつき）を送れませんでした。児童用のシートはもう送ってあります。\n")
                .arg(sheet) +
            failure.message +
            QStringLiteral("\nプリンターを確かめてから「もう一度送る」を押すと、この控えをもう一度送ります。"));
    box.setObjectName(QStringLiteral("teacherCopyRetry"));
    const NormalCursor cursor;
    QPushButton* again = box.addButton(QStringLiteral("もう一度送る"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("やめる"), QMessageBox::RejectRole);
    box.setWindowModality(Qt::ApplicationModal);
    box.adjustSize();
    box.move(frameGeometry().center() - box.rect().center());
    box.exec();
    return box.clickedButton() == again;
}

bool TForm1::confirmSheetFiles(std::int32_t count) {
    if (Printer.outputFormat() != QPrinter::PdfFormat || Printer.outputFileName().isEmpty())
        return true;
    const QString chosen = Printer.outputFileName();
    if (printing::isFolderName(chosen)) {
        showPrintError(
            QStringLiteral("「%1」はフォルダーです。「印刷設定」でファイルの名前を指定してください。").arg(chosen));
        return false;
    }
    QStringList existing;
    for (const QString& name : printing::sheetFileNames(chosen, count))
        if (QFileInfo::exists(name))
            existing << name;
    if (existing.isEmpty())
        return true;
    constexpr qsizetype kListed = 5;
    QString list = existing.mid(0, kListed).join(QLatin1Char('\n'));
    if (existing.size() > kListed)
        list += QStringLiteral("\nほか %1 件").arg(existing.size() - kListed);
    const NormalCursor cursor;
    // Without a parent, so it can be answered while the window is disabled.
    QMessageBox box(QMessageBox::Question, QStringLiteral("ファイルの置き換え"),
                    QStringLiteral("次のファイルはすでにあります。置き換えますか？\n%1").arg(list),
                    QMessageBox::Yes | QMessageBox::No);
    box.setObjectName(QStringLiteral("replaceFiles"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("置き換える"));
    box.button(QMessageBox::No)->setText(QStringLiteral("置き換えない"));
    box.setDefaultButton(QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    box.adjustSize();
    box.move(frameGeometry().center() - box.rect().center());
    return box.exec() == QMessageBox::Yes;
}

void TForm1::showPrintError(const QString& message) {
    const NormalCursor cursor;
    // Without a parent, so it can be answered while the window is disabled.
    QMessageBox box(QMessageBox::Warning, kPrintErrorTitle, message, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("printError"));
    box.setWindowModality(Qt::ApplicationModal);
    box.adjustSize();
    box.move(frameGeometry().center() - box.rect().center());
    box.exec();
}

std::unique_ptr<QProgressDialog> TForm1::makeProgressDialog(std::int32_t sheetCount, const QString& title) {
    // Without a parent, so it stays usable while the window is disabled; it is
    // application modal, so nothing else of the program takes input meanwhile.
    auto dialog = std::make_unique<QProgressDialog>(QStringLiteral("1 / %1 枚").arg(sheetCount), QStringLiteral("中止"),
                                                    0, sheetCount);
    dialog->setWindowTitle(title.isEmpty() ? QStringLiteral("印刷中") : title);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setValue(0);
    dialog->move(frameGeometry().center() - dialog->rect().center());
    return dialog;
}

using generation::KindId;
void TForm1::Button3Click(QObject* Sender) {
    runKind(KindId::K33x2, Sender);
}
void TForm1::Button6Click(QObject* Sender) {
    runKind(KindId::K63x2, Sender);
}
void TForm1::Button9Click(QObject* Sender) {
    runKind(KindId::K36x2, Sender);
}
void TForm1::Button5Click(QObject* Sender) {
    runKind(KindId::K66x3, Sender);
}
void TForm1::Button10Click(QObject* Sender) {
    runKind(KindId::K34x3, Sender);
}
void TForm1::Button20Click(QObject* Sender) {
    runKind(KindId::K67x3, Sender);
}
void TForm1::Button4Click(QObject* Sender) {
    runKind(KindId::K3sx, Sender);
}
void TForm1::Button7Click(QObject* Sender) {
    runKind(KindId::K6sx, Sender);
}
void TForm1::Button8Click(QObject* Sender) {
    runKind(KindId::Kssx, Sender);
}
void TForm1::Button11Click(QObject* Sender) {
    runKind(KindId::K333x2, Sender);
}
void TForm1::Button12Click(QObject* Sender) {
    runKind(KindId::K336x2, Sender);
}
void TForm1::Button13Click(QObject* Sender) {
    runKind(KindId::K363x2, Sender);
}
void TForm1::Button16Click(QObject* Sender) {
    runKind(KindId::K366x2, Sender);
}
void TForm1::Button15Click(QObject* Sender) {
    runKind(KindId::K342x3, Sender);
}
void TForm1::Button19Click(QObject* Sender) {
    runKind(KindId::K334x3, Sender);
}
void TForm1::Button14Click(QObject* Sender) {
    runKind(KindId::Ksssx, Sender);
}

} // namespace shell
