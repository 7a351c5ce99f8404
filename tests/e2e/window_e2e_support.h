#pragma once

// The real main window, with the real glyph store, printing to the private
// CUPS queue of with-cups.sh: a fixture, a click that is watched from inside,
// and what a stored sheet must look like.

#include "cups_fixture.h"

#include "generation/kinds.h"
#include "generation/problem.h"
#include "printing/sheet_painter.h"
#include "shell/Unit1.h"
#include "shell/Unit2.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QMessageBox;
class QPrinter;
class QProgressDialog;

namespace e2e {

// The glyph store, made once for the whole run, as the program does.
const shell::TForm2& glyphStore();

// Jobs the server knows on all its queues, finished, cancelled and aborted ones included.
int allJobs();
// Jobs not yet completed on any queue of the server (a job left pending in a
// stopped queue counts).
int pendingJobs();
// Bounded wait for `count` stored documents; what is stored when it ends.
QStringList waitForStored(int count, int seconds);
// The same wait for the jobs of a run already sent, which also ends as soon as
// the server has no job left to finish (the missing ones failed or never
// went out): a failure ends the test at once rather than at the bound.
QStringList waitForSpooled(int count, int seconds);
// Bounded wait until the server has no job left to finish; whether it got there.
// (A queue stopped while its job is still processing puts the job back to
// pending, so a test stops a queue only once its jobs are done.)
bool waitUntilIdle(int seconds);
// Runs an lp/lpadmin style command; %Q, %OUT and %PPD are filled in.
bool runCommand(QStringList command, const QString& queue);

// Whether the text holds kana or kanji.
bool isJapanese(const QString& text);

// A fixed seed for the window, and the tables a click of `sheets` sheets then
// makes (the same driver, the same seed, a table as fresh as the window's).
void seedWindow(shell::TForm1& form, std::uint64_t seed);
std::vector<generation::Table> expectedSheets(generation::KindId kind, int sheets, int itemIndex, std::uint64_t seed);

// What happened inside one click, seen by a timer of interval 0 that runs
// whenever the click lets events through: between sheets (the progress
// dialog) and while a message box is open.
struct ClickLog {
    QStringList messages;       // text of each message box, in order (each is answered with OK)
    QStringList messageNames;   // their object names
    QStringList otherDialogs;   // any other modal dialog (rejected)
    QStringList progressLabels; // the progress dialog's label, each change once
    int ticksWithDialog = 0;    // ticks while a dialog of the click was up
    int enabledWithDialog = 0;  // ... at which the window was enabled
    int progressNotModal = 0;   // ticks at which a visible progress dialog was not the modal one
};
ClickLog click(shell::TForm1& form, QAbstractButton* button,
               const std::function<void(QProgressDialog&)>& onProgress = {});
// The same watch over any action of the window (a context-menu item).
// `onMessage` may answer a message box itself and return true; otherwise it
// is answered with OK as in a click.
ClickLog watch(shell::TForm1& form, const std::function<void()>& act,
               const std::function<void(QProgressDialog&)>& onProgress = {},
               const std::function<bool(QMessageBox&)>& onMessage = {});

// Checks a stored sheet against the table it was made from: one page of the
// queue's paper; one image placement per glyph drawn plus the header pieces,
// each picture embedded once; with `render`, the page rendered and every
// glyph position of every cell holding the right picture or staying blank,
// the header present exactly when chosen, an answer at each cell's answer
// position when chosen.
void expectSheet(const QString& pdf, const generation::Table& table, int itemIndex, printing::SheetOptions options,
                 const QPrinter& printer, const Paper& paper, bool render, const std::string& why);

// A window on the private queue; skips when not run under with-cups.sh.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<shell::TForm1> form;
};

} // namespace e2e
