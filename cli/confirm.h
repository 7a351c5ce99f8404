#pragma once

#include "options.h"

#include <cstdio>
#include <optional>

namespace cli {

// Where a question before a print run is asked and answered.
struct Terminal {
    // Someone can answer: standard input and standard error are both a
    // terminal. Input from a pipe or a file is never read as an answer, and
    // a question on a redirected standard error would go unseen.
    bool present = false;
    std::FILE* answers = nullptr;   // standard input
    std::FILE* questions = nullptr; // standard error

    // The program's own standard input and standard error.
    static Terminal standardStreams();
};

// A print run of more than kSheetsPrintedWithoutAsking pupils' sheets first
// asks 「300枚を印刷します。よろしいですか？ [y/N]」 on the terminal; only
// y or yes (any case, full width too) or はい goes ahead. Without a terminal
// such a run needs --yes, which also skips the question. Files and data never
// ask. Returns the exit status when the run must not go ahead (declined: 1,
// no terminal: 2), having said why on `terminal.questions`; none to go on.
std::optional<int> askBeforePrinting(const Options& options, const Terminal& terminal);

} // namespace cli
