#pragma once

#include "options.h"

namespace cli {

// The exit status of the program.
enum ExitCode : int {
    kExitDone = 0,
    kExitFailed = 1, // the work failed: a file not written, a job not sent
    kExitUsage = 2,  // the command line is wrong: unknown option, bad value, no or two destinations
};

// Makes the sheets the options ask for and sends them to their destination,
// one sheet at a time. Messages go to standard error. Needs a QGuiApplication.
int run(const Options& options);

// The seed a run uses: the one given, or one fresh from the clock.
std::uint64_t seedFor(const Options& options);

} // namespace cli
