// Qt's own dialogs speak Japanese: the printer set-up dialog and message
// boxes, found through their widgets while they are open, with Qt's Japanese
// texts loaded as the program loads them at start; and without the file the
// program goes on quietly in English.
#include "form_controls.h"
#include "modal_watch.h"
#include "shell/Unit1.h"
#include "shell/Unit2.h"
#include "shell/startup.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using shell::testing::ui;

namespace {

// Kana or kanji somewhere in the text.
bool isJapanese(const QString& text) {
    for (const QChar c : text) {
        if ((c >= QChar(0x3040) && c <= QChar(0x30ff)) || (c >= QChar(0x4e00) && c <= QChar(0x9fff)))
            return true;
    }
    return false;
}

// Runs `look` on the modal dialog that `open` brings up, then closes it.
void whileOpen(const std::function<void()>& open, const std::function<void(QDialog&)>& look) {
    const ModalWatch watch([&](QDialog& dialog) {
        look(dialog);
        dialog.reject();
    });
    open();
    EXPECT_TRUE(watch.seen()) << "no dialog opened";
}

std::vector<QString> warnings;
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg)
        warnings.push_back(message);
}

class JapaneseDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // As the program starts; the translator it installs belongs to the
        // application, which is how the suite finds it to remove it again.
        shell::configureApplication();
        const auto installed = QCoreApplication::instance()->findChildren<QTranslator*>();
        ASSERT_EQ(installed.size(), 1) << "qtbase_ja.qm missing in " << shell::qtTranslationsFolder().toStdString()
                                       << " (qt6-translations-l10n)";
        translator = installed.front();
    }
    static void TearDownTestSuite() {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    static QTranslator* translator;
};
QTranslator* JapaneseDialogs::translator = nullptr;

TEST_F(JapaneseDialogs, PrinterSetupIsTitledAndAcceptedInJapanese) {
    shell::TForm1 form;
    form.show();
    whileOpen([&] { ui(form).BitBtn1->click(); },
              [](QDialog& dialog) {
                  EXPECT_NE(qobject_cast<QPrintDialog*>(&dialog), nullptr);
                  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("印刷設定"));
                  auto* box = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
                  ASSERT_NE(box, nullptr);
                  // Accepting only keeps the printer and paper: "OK", not "Print".
                  ASSERT_NE(box->button(QDialogButtonBox::Ok), nullptr);
                  EXPECT_EQ(box->button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
                  ASSERT_NE(box->button(QDialogButtonBox::Cancel), nullptr);
                  EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
                  // Every other button of the dialog (options, properties, the
                  // file chooser's "...") is Japanese or has no words.
                  for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
                      if (b == box->button(QDialogButtonBox::Ok) || !b->isVisible())
                          continue;
                      const bool words = b->text().contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}")));
                      EXPECT_TRUE(isJapanese(b->text()) || !words) << b->text().toStdString();
                  }
              });
}

TEST_F(JapaneseDialogs, MessageBoxButtonsAreJapanese) {
    struct Case {
        QMessageBox::StandardButton button;
        const char* text;
    };
    const Case cases[] = {
        {QMessageBox::Ok, "OK"},        {QMessageBox::Cancel, "キャンセル"}, {QMessageBox::Close, "閉じる"},
        {QMessageBox::Yes, "はい(&Y)"}, {QMessageBox::No, "いいえ(&N)"},     {QMessageBox::Retry, "再試行"},
        {QMessageBox::Abort, "中止"},
    };
    QMessageBox::StandardButtons all;
    for (const Case& c : cases)
        all |= c.button;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("印刷できません"), QStringLiteral("テスト"), all);
    whileOpen([&] { box.exec(); },
              [&](QDialog& dialog) {
                  ASSERT_EQ(&dialog, &box);
                  auto* buttons = dialog.findChild<QDialogButtonBox*>();
                  ASSERT_NE(buttons, nullptr);
                  for (const Case& c : cases) {
                      QAbstractButton* b = buttons->button(static_cast<QDialogButtonBox::StandardButton>(c.button));
                      ASSERT_NE(b, nullptr) << c.text;
                      EXPECT_EQ(b->text(), QString::fromUtf8(c.text));
                  }
              });
}

TEST_F(JapaneseDialogs, TheWindowsOwnMessageAndAProgressDialogAreJapanese) {
    // Without the glyph store the printer refuses with the window's own box.
    shell::TForm1 form;
    form.show();
    whileOpen([&] { form.Button1Click(ui(form).Button1); },
              [](QDialog& dialog) {
                  auto* box = qobject_cast<QMessageBox*>(&dialog);
                  ASSERT_NE(box, nullptr);
                  EXPECT_TRUE(isJapanese(box->windowTitle()));
                  EXPECT_TRUE(isJapanese(box->text()));
                  ASSERT_EQ(box->buttons().size(), 1);
                  EXPECT_EQ(box->buttons().front()->text(), QStringLiteral("OK"));
              });
    // A progress dialog's own cancel button, where no caption is given.
    QProgressDialog progress;
    auto* cancel = progress.findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("キャンセル"));
}

TEST(QtTranslations, AMissingFileLeavesEnglishQuietly) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    QTranslator* none = shell::installQtJapanese(empty.path());
    QTranslator* noFolder = shell::installQtJapanese(empty.filePath(QStringLiteral("gone")));
    qInstallMessageHandler(previous);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(noFolder, nullptr);
    for (const QString& w : warnings)
        ADD_FAILURE() << w.toStdString();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("t"), QStringLiteral("m"), QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));
}

} // namespace
