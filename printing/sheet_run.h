#pragma once

#include "qr_sink.h"
#include "sheet_sink.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace generation {
struct Kind;
}

namespace printing {

// One run of sheets made from a seed, as rikomin-sheets and rikomin-web make
// it: the same seed gives the same sheets in both.
struct RunSpec {
    const generation::Kind* kind = nullptr;
    int problems = 10; // problems a sheet (the QR link names it)
    int itemIndex = 0; // the problem-count choice 0..5 of the window
    int sheets = 1;
    SheetOptions sheet; // every pupil's sheet drawn so
    bool teacherCopy = false;
    CopyOrder copyOrder = CopyOrder::Interleaved;
    // The service address every page's QR code links to (as linkBase gives
    // it); none: no code.
    std::optional<QString> qrBase;
    std::uint64_t seed = 0;
};

// A teacher's copy sink's hooks (TeacherCopySink::beforeCopy, afterCopy):
// only copies kept for the end of the run ask them.
struct CopyHooks {
    std::function<bool(int index, int count)> beforeCopy;
    std::function<void(int index, int count)> afterCopy;
};

// What the caller decides while a run goes on. Every member may be empty.
struct RunControl {
    // Asked before each sheet is handed on, and once more before the run is
    // finished: false stops the run there and drops what it made (abandon).
    std::function<bool()> keepGoing;
    CopyHooks copies;
    // Once the sinks are open, before the first sheet is made (choosing the
    // printer, say): a failure ends the run there, unfinished.
    std::function<Outcome()> afterOpen;
};

// How a run ended; the outcome says it for the user.
enum class RunEnd {
    Finished,        // finish() said how it went (ok or not)
    OpenFailed,      // open() failed; nothing was made
    StartFailed,     // afterOpen failed; nothing was made or finished
    Stopped,         // keepGoing said no; the sinks were abandoned
    CopiesCancelled, // beforeCopy said no while the copies kept for the end went out
};

struct RunOutcome {
    RunEnd end = RunEnd::Finished;
    Outcome outcome;
    bool stoppedEarly() const { return end == RunEnd::Stopped || end == RunEnd::CopiesCancelled; }
};

// A destination behind the sinks a run's pages pass through: first the
// teacher's copies (each copy is a page of its own), then the QR code on
// every page, a teacher's copy's included.
class SheetChain {
public:
    // Teacher's copies only, in `order`, when `teacherCopy` (sheets kept in
    // the window, which carry no code).
    SheetChain(SheetSink& destination, bool teacherCopy, CopyOrder order, const CopyHooks& hooks = {});
    // The codes and copies `run` asks for.
    SheetChain(SheetSink& destination, const RunSpec& run, const CopyHooks& hooks = {});
    SheetChain(const SheetChain&) = delete;
    SheetChain& operator=(const SheetChain&) = delete;

    // Where the pages go in.
    SheetSink& sink() { return *sink_; }
    // Stopped by beforeCopy while the kept copies went out.
    bool copiesCancelled() const { return copies_ && copies_->cancelled(); }

private:
    void addCopies(bool teacherCopy, CopyOrder order, const CopyHooks& hooks);

    std::optional<QrCodeSink> codes_;
    std::optional<TeacherCopySink> copies_;
    SheetSink* sink_;
};

// Makes the sheets of `run` with its seed (every reseed of the fill takes
// the next seed of that source) and hands them through the chain `run`
// asks for to `destination`: open, every sheet, finish, or abandon when
// `control` stops the run.
RunOutcome runSheets(const RunSpec& run, SheetSink& destination, const RunControl& control = {});

// The title a document of the run carries: "<caption> <problems>題".
QString documentTitle(const generation::Kind& kind, int problems);

} // namespace printing
