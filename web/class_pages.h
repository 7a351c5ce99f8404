#pragma once

// The pages of classes: the board a teacher opens (with its login), the
// forms to assign and to delete, and a pupil's own page. HTML that works
// without script; board.js refreshes the board, pupil pages send results.

#include "classes/board.h"
#include "classes/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace web {

struct BoardPage {
    classes::ClassInfo cls;
    std::string token;     // the board link's secret (c=)
    std::string boardUrl;  // the whole board link, for the box shown once
    bool justMade = false; // the class was just made: show the link and its QR code
    std::string csrf;
    classes::Board board; // the grid, the mistakes, the recommendations
    std::string notice;   // a line at the top (「課題を出しました」)
    int keepDays = 400;   // how long an unused class is kept
};

// The page to make a class, and to give the teacher's page's settings
// (`kind`, `problems`; empty: none) to a class this browser has opened
// (board.js lists them).
std::string renderClassesPage(const std::string& csrf, const std::string& kind, int problems, bool available,
                              int keepDays);

// The whole board page.
std::string renderBoard(const BoardPage& page);
// Only the part that changes (board.js fetches it every few seconds).
std::string renderBoardLive(const BoardPage& page);

// The passphrase asked once per browser before the board opens.
std::string renderBoardLogin(const std::string& className, const std::string& token, const std::string& csrf,
                             const std::string& message);

// The form that makes an assignment of `kind` with `problems` (from the
// teacher's page's settings).
std::string renderAssignForm(const classes::ClassInfo& cls, const std::string& token, const std::string& csrf,
                             const std::string& kind, int problems);

// A teacher's page of one message (a refusal, or a class deleted), with a
// link back.
std::string renderClassMessage(const std::string& title, const std::string& text, const std::string& backHref,
                               const std::string& backText);

// A pupil's own page: their open assignments, each a link to work it.
struct PupilAssignment {
    classes::Assignment assignment;
    std::string kindName; // in a pupil's words
    int done = 0;         // problems finished
};
std::string renderPupilHome(const classes::ClassInfo& cls, int number, const std::string& token,
                            const std::vector<PupilAssignment>& open);
// A pupil's page that cannot open (an unknown link, a closed assignment).
std::string renderPupilMessage(const std::string& title, const std::string& text);

} // namespace web
