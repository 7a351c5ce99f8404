#pragma once

// What became of a print job: its status and the words that tell the user.

#include <QString>

namespace printing {

enum class PrintStatus {
    Ok,
    NoPrinter,        // no printer installed / none chosen
    PrinterNotFound,  // the chosen printer no longer exists
    ServiceDown,      // the print service (CUPS) cannot be reached
    NoAnswer,         // the print service took the connection but did not answer in time
    PrinterStopped,   // the queue is paused
    PrinterRejecting, // the queue does not accept jobs
    CannotStart,      // the job (or the output file) could not be opened
    NotSent,          // the page was drawn but the service refused the job
    FileIncomplete,   // the output file (or the spool file) was cut short, e.g. a full disk
    Aborted,          // the drawing ended early; the job was dropped, nothing sent
    MaybeSent,        // the job went out whole but the service did not answer: it may be queued
};

struct PrintResult {
    bool ok = false;
    PrintStatus status = PrintStatus::NotSent;
    QString message; // for the window's user, in Japanese: the cause, then any hint; empty when ok
    QString cause;   // what went wrong, in Japanese, for any caller
    QString hint;    // the window's advice (its printer set-up); empty when that cannot mend it

    // A job that went out.
    static PrintResult sent() { return {true, PrintStatus::Ok, {}, {}, {}}; }
};

} // namespace printing
