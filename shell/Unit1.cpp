#include "Unit1.h"

#include "control_layout.h"
#include "icons.h"
#include "keyboard.h"
#include "sheet_actions.h"

#include "Unit2.h"

#include "printing/fonts.h"
#include "printing/job_name.h"
#include "printing/print_job.h"
#include "printing/printer_setup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <optional>

namespace shell {

namespace {

const QColor kWindowColour(34, 85, 136); // 8934690 with red in the low byte
const QColor kSkyBlue(166, 202, 240);
const QColor kAqua(0, 255, 255);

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
        void (TForm1::*handler)(QObject*);
        generation::KindId kind;
    };
    using generation::KindId;
    const KindButton kindButtons[] = {
        {Button3, "Button3", &TForm1::Button3Click, KindId::K33x2},
        {Button6, "Button6", &TForm1::Button6Click, KindId::K63x2},
        {Button9, "Button9", &TForm1::Button9Click, KindId::K36x2},
        {Button5, "Button5", &TForm1::Button5Click, KindId::K66x3},
        {Button10, "Button10", &TForm1::Button10Click, KindId::K34x3},
        {Button20, "Button20", &TForm1::Button20Click, KindId::K67x3},
        {Button4, "Button4", &TForm1::Button4Click, KindId::K3sx},
        {Button7, "Button7", &TForm1::Button7Click, KindId::K6sx},
        {Button8, "Button8", &TForm1::Button8Click, KindId::Kssx},
        {Button11, "Button11", &TForm1::Button11Click, KindId::K333x2},
        {Button12, "Button12", &TForm1::Button12Click, KindId::K336x2},
        {Button13, "Button13", &TForm1::Button13Click, KindId::K363x2},
        {Button16, "Button16", &TForm1::Button16Click, KindId::K366x2},
        {Button15, "Button15", &TForm1::Button15Click, KindId::K342x3},
        {Button19, "Button19", &TForm1::Button19Click, KindId::K334x3},
        {Button14, "Button14", &TForm1::Button14Click, KindId::Ksssx},
    };
    Actions = new SheetActions(*this, controller_);
    for (const KindButton& k : kindButtons) {
        k.button = new QPushButton(printing::captionOf(generation::kind(k.kind)), this);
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
    // The captions beside the boxes take a click, as the radio items' do.
    clickThrough(Label4, CheckBox1);
    clickThrough(Label5, CheckBox3);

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
    // Qt's dialog changes the printer as the user moves through it; a
    // cancel puts everything back, so where the sheets go and on which paper
    // stays exactly as it was. What it was is taken before the dialog is
    // prepared: with no printer chosen yet, the preparation already points
    // the printer at the default destination and its paper, and a cancel
    // leaves no printer chosen, as before.
    QPrinter& printer = controller_.printer();
    const printing::PrinterChoice before = printing::choiceOf(printer);
    // With no printer chosen yet, the dialog opens on the service's default
    // destination; a service that does not answer is reported instead.
    if (!controller_.prepareSetUp())
        return;
    QPrintDialog dialog(&printer, this);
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
        printing::restoreChoice(printer, before);
}

bool TForm1::Button1Click(QObject*) {
    return controller_.printSheet();
}

void TForm1::print02Click(QObject*) {
    // Any code outside the glyph set leaves the picture as it was.
    if (!Form2)
        return;
    if (const QImage* picture = Form2->glyphFor(glyphCode))
        Image->Picture = *picture;
}

void TForm1::runKind(generation::KindId kind, QObject* Sender) {
    const QPointer<QWidget> button = qobject_cast<QWidget*>(Sender);
    controller_.runClick(kind, [this, Sender] { return Button1Click(Sender); });
    // The click held the window, which took the focus from the button: the
    // next Space or Enter presses it again, and Tab goes on from it.
    giveFocusBack(button);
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
