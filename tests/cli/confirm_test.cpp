// The question before a large print run, answered from a stream standing in
// for the terminal: who is asked, what is said, which answers go ahead.
#include "cli/confirm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace cli {
namespace {

// One row sets the options and the terminal, then says what must come back: stop is 2 when there
// is nobody to ask, 1 when the answer is no, and unset when the run goes ahead.
struct Case {
    const char* name;
    Destination destination;
    int sheets;
    bool teacherCopy;
    bool yes;
    bool terminal;
    std::string typed;       // what the terminal holds to be read
    std::optional<int> stop; // the exit status; none: the run goes on
    std::string said;        // everything written on the terminal
};

// 「N枚を印刷します。よろしいですか？ [y/N] 」
std::string question(int sheets) {
    return std::to_string(sheets) + "枚を印刷します。よろしいですか？ [y/N] ";
}

// Pressing Enter has already ended the question's line on a real terminal, so this text starts
// without a line break. At end of input no Enter was pressed, and that row expects an extra
// newline before it.
const std::string kDeclined = "rikomin-sheets: 印刷しませんでした。\n";

TEST(Confirm, OnlyALargePrintRunAsksAndOnlyYesGoesAhead) {
    const std::string needsYes =
        "rikomin-sheets: 40枚を超える印刷（41枚）には確認が要りますが、答える端末がありません。"
        "このまま印刷してよければ --yes を付けてください。\n";
    const auto P = Destination::Printer;
    // The limit is tested on both sides, 40 and 41, and counts the sheets alone: 40 with copies
    // still runs unasked. Some rows that must not ask have typed text waiting, so that reading it
    // would be noticed below. The answer yesterday begins with yes and must still be a no.
    const Case cases[] = {
        // Without a terminal: --yes or nothing.
        {"41, no terminal", P, 41, false, false, false, "y\n", 2, needsYes},
        {"41 with copies, no terminal", P, 41, true, false, false, "", 2, needsYes},
        {"41, no terminal, --yes", P, 41, false, true, false, "", std::nullopt, ""},
        {"40 is a class: not asked", P, 40, false, false, false, "", std::nullopt, ""},
        {"40 with copies: the copies do not count", P, 40, true, false, false, "", std::nullopt, ""},
        {"a PDF never asks", Destination::PdfFile, 10000, true, false, false, "", std::nullopt, ""},
        {"a PDF on standard output never asks", Destination::PdfStdout, 300, false, false, true, "n\n", std::nullopt,
         ""},
        {"data never ask", Destination::DataStdout, 10000, false, false, true, "n\n", std::nullopt, ""},
        // On a terminal.
        {"y", P, 300, false, false, true, "y\n", std::nullopt, question(300)},
        {"YES", P, 300, false, false, true, "YES\n", std::nullopt, question(300)},
        {"yes with blanks", P, 300, false, false, true, "  yes \n", std::nullopt, question(300)},
        {"full-width ｙ", P, 300, false, false, true, "ｙ\n", std::nullopt, question(300)},
        {"はい", P, 300, false, false, true, "はい\n", std::nullopt, question(300)},
        {"Enter alone is no", P, 300, false, false, true, "\n", 1, question(300) + kDeclined},
        {"n", P, 41, false, false, true, "n\n", 1, question(41) + kDeclined},
        {"not quite yes", P, 41, false, false, true, "yesterday\n", 1, question(41) + kDeclined},
        {"end of input is no", P, 41, false, false, true, "", 1, question(41) + "\n" + kDeclined},
        {"the copies are named", P, 41, true, false, true, "y\n", std::nullopt,
         "41枚と先生用41枚を印刷します。よろしいですか？ [y/N] "},
        {"--yes skips the question", P, 300, false, true, true, "n\n", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        options.destination = c.destination;
        options.sheets = c.sheets;
        options.teacherCopy = c.teacherCopy;
        options.yes = c.yes;
        // A real file stands in for the keyboard. Rewinding makes the typed text readable from its
        // start, and C requires such a repositioning between writing to a stream and reading from
        // it.
        std::FILE* answers = std::tmpfile();
        ASSERT_NE(answers, nullptr);
        std::fputs(c.typed.c_str(), answers);
        std::rewind(answers);
        char* buffer = nullptr;
        std::size_t size = 0;
        std::FILE* questions = ::open_memstream(&buffer, &size);
        ASSERT_NE(questions, nullptr);

        const std::optional<int> stop = askBeforePrinting(options, {c.terminal, answers, questions});
        // The memory stream sets buffer and size when it is flushed or closed, so it is closed
        // before they are read. The buffer belongs to the caller, hence the free once the text is
        // copied.
        std::fclose(questions);
        const std::string said(buffer, size);
        std::free(buffer);
        EXPECT_EQ(stop, c.stop);
        EXPECT_EQ(said, c.said);
        // Nothing is read unless a question was asked.
        const bool asked = c.said.find("[y/N]") != std::string::npos;
        // Rows with nothing typed are left out, since position 0 would prove nothing there.
        if (!asked && !c.typed.empty()) {
            EXPECT_EQ(std::ftell(answers), 0);
        }
        std::fclose(answers);
    }
}

} // namespace
} // namespace cli
