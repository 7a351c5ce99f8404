#pragma once

#include "records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace classes {

// A problem's place on the board: nothing sent yet, ○ (right at the first
// check) or ✕ (wrong at the first check; `mended` when the pupil then got it
// right).
enum class Mark { Empty, Right, Wrong };

struct Cell {
    Mark mark = Mark::Empty;
    bool mended = false;
    int multiplicand = 0; // the problem of this pupil's sheet at this place;
    int multiplier = 0;   // 0 × 0 when the kind or the count is unknown
    // As received (Result), for the CSV; empty while the cell is empty.
    std::string answer;
    std::string firstAnswer;
    std::vector<std::string> mistakes;
    int seconds = 0;
};

// Where a pupil is in one assignment.
//   NotStarted  nothing received
//   Finished    every problem received
//   Stuck       begun, not finished, the assignment still open, and either the
//               newest result is more than kStuckAfterSeconds old, or the two
//               newest results (by time received) were both wrong at the
//               first check
//   Working     begun and none of the above
//   NotAssigned the assignment is for some other pupils: the row has no
//               cells, and counts in none of the assignment's counts
enum class PupilState { NotStarted, Working, Stuck, Finished, NotAssigned };

inline constexpr std::int64_t kStuckAfterSeconds = 180;

// One mistake id ("carry-forgotten@1", marking.h) counted: how many pupils
// made it (at least once) and how often in all.
struct MistakeCount {
    std::string id;
    std::string label; // mistakeLabel(id)
    int pupils = 0;
    int times = 0;
};

struct PupilRow {
    int number = 0; // 出席番号
    PupilState state = PupilState::NotStarted;
    std::vector<Cell> cells;            // positions 1..problems
    int firstRight = 0;                 // ○
    int done = 0;                       // cells not empty
    std::int64_t lastAt = 0;            // the newest result's time, 0 for none
    std::vector<MistakeCount> mistakes; // this pupil's, most first (pupils = 1)
};

struct AssignmentBoard {
    Assignment assignment;
    std::string caption;                // the kind's caption ("67×3"); the id when unknown
    std::vector<PupilRow> pupils;       // 1..N, those it is not for too (NotAssigned)
    std::vector<MistakeCount> mistakes; // the class's in this assignment, most pupils first
    int notStarted = 0, working = 0, stuck = 0, finished = 0;
};

// 「つぎのおすすめ」: a kind to practise next (a generation kind id, "36x2"),
// and why, in the teacher's words.
struct Recommendation {
    int pupil = 0;
    std::string kind;
    std::string caption;
    std::string reason;
    std::string because; // the mistake id it answers; empty when none
};

struct Board {
    ClassInfo cls;
    std::int64_t now = 0;
    std::vector<AssignmentBoard> assignments;    // newest first
    std::vector<MistakeCount> mistakes;          // over every assignment, most pupils first
    std::vector<Recommendation> recommendations; // one per pupil once there is an assignment
};

// The board from what the store holds. Results of other assignments, of
// pupils outside 1..N or of positions outside 1..problems are left out; an
// assignment has at most 40 positions (the most a sheet has), and a second
// result for the same problem is left out too (the store keeps the first),
// and so are the results of a pupil the assignment is not for.
// `now`: Unix seconds. A recommendation is made from the newest assignment
// the pupil has begun:
//   - their most frequent mistake (ties: 九九 before the place slips and the
//     carries, then the lower place) chooses a kind that practises just that
//     step: 九九 or a shift → the kind without carries (33x2, 333x2); a carry
//     into the tens → the carry into the tens alone (36x2, 336x2); a carry
//     into the hundreds → 363x2; the final carry → 63x2 (333x2 for three
//     digits, whose 633×2 carries into the thousands);
//   - no mistake → the next harder kind than the one assigned;
//   - not begun anything → the kind of the newest assignment for them again
//     (of the newest assignment when none is for them).
Board buildBoard(const ClassInfo& cls, const std::vector<Assignment>& assignments, const std::vector<Result>& results,
                 std::int64_t now);

// The board for the page's polling script, UTF-8 JSON (`<`, `>`, `&` escaped
// as \u003c..., so it may sit inside a <script> too):
// {
//   "class": {"name": "3年2組", "pupils": 30},
//   "now": 1765900000, "stuckAfter": 180,
//   "assignments": [{                       // newest first
//     "id": 3, "kind": "67x3", "caption": "67×3", "problems": 20,
//     "sameSheet": false, "paper": false, "closed": false, "createdAt": 1765890000,
//     "for": [2, 5],                        // the pupils it is for; [] the whole class
//     "counts": {"notStarted": 2, "working": 3, "stuck": 1, "finished": 24},
//     "pupils": [{                          // 出席番号 1..N in order
//       "number": 1,
//       "state": "not-started" | "working" | "stuck" | "finished" | "not-assigned",
//       "marks": "oox.m",                   // one character a position from 1 ("" when not assigned):
//                                           //   '.' empty, 'o' ○, 'x' ✕, 'm' ✕ then mended
//       "firstRight": 2, "done": 4, "lastAt": 1765899990,   // lastAt 0: none
//       "mistakes": [{"id": "carry-forgotten@1", "label": "十のくらいの…", "times": 1}]
//     }],
//     "mistakes": [{"id": "carry-forgotten@1", "label": "…", "pupils": 7, "times": 9}]
//   }],
//   "mistakes": [{"id": …, "label": …, "pupils": …, "times": …}],   // every assignment
//   "recommendations": [{"pupil": 1, "kind": "36x2", "caption": "36×2",
//                        "reason": "…", "because": "carry-forgotten@1"}]
// }
// Strings that are not valid UTF-8 have U+FFFD for the bad bytes.
std::string boardJson(const Board& board);

// Every pupil × problem of every assignment (newest first; the pupils it is
// for), UTF-8 with a BOM
// for spreadsheet programs, CRLF lines. Columns: 課題, 出席番号, 問題, 式,
// こたえ, 最初のこたえ, 正誤 (○, ✕, ✕→○ when mended, empty), まちがいの種類
// (labels joined by 「、」), 秒. A cell starting with = + - @ (or a tab or
// CR) gets a leading ' so that no spreadsheet takes it for a formula.
std::string boardCsv(const Board& board);

// "not-started", "working", "stuck", "finished", "not-assigned".
const char* stateName(PupilState state);

} // namespace classes
