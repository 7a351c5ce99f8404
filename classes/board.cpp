/*
 * Turns a class's assignments and the results received for them into a Board with cells, pupil
 * states, mistake counts and recommendations. buildBoard works in passes whose order matters: it
 * sorts the assignments newest first and lays out empty cells with their problems, files the
 * results into those cells, then derives states and sorted mistake counts from the filled cells,
 * and last hands the rows to recommend. Tally does the counting per pupil, per assignment and for
 * the class. The order set by basicFirst settles which mistake leads among equals, and so which
 * kind is recommended.
 */
#include "board.h"

#include "marking.h"
#include "sheet_problems.h"

#include "generation/kinds.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

namespace classes {

namespace {

// The order mistakes of equal count are shown and chosen in: the most basic
// step first.
constexpr std::array<std::string_view, 6> kKindOrder{"times-table", "misplaced",   "carry-forgotten",
                                                     "carry-twice", "carry-wrong", "last-carry"};

// Position of the id's kind in kKindOrder, smaller being more basic: misplaced gives 1,
// carry-forgotten 2. A kind outside the list gives 6, the list's size, and sorts behind the listed
// ones.
int kindRank(std::string_view id) {
    const std::string_view kind = mistakeKind(id);
    for (std::size_t i = 0; i < kKindOrder.size(); ++i) {
        if (kKindOrder[i] == kind)
            return static_cast<int>(i);
    }
    return static_cast<int>(kKindOrder.size());
}

// Rank decides, then place, then the id text. The last step keeps two different ids from comparing
// equal, which std::sort would otherwise leave in no fixed order.
bool basicFirst(const std::string& a, const std::string& b) {
    const int ra = kindRank(a);
    const int rb = kindRank(b);
    if (ra != rb)
        return ra < rb;
    if (mistakePlace(a) != mistakePlace(b))
        return mistakePlace(a) < mistakePlace(b);
    return a < b;
}

// Counts of mistake ids: the pupils who made each, and how often in all.
struct Tally {
    std::map<std::string, std::set<int>> pupils;
    std::map<std::string, int> times;

    // Both maps gain the id in the same call, so sorted() can use pupils.at() without a check. The
    // set counts a pupil once however often the mistake is repeated.
    void add(int pupil, const std::string& id) {
        pupils[id].insert(pupil);
        ++times[id];
    }

    std::vector<MistakeCount> sorted() const {
        std::vector<MistakeCount> out;
        out.reserve(times.size());
        for (const auto& [id, n] : times)
            out.push_back({id, mistakeLabel(id), static_cast<int>(pupils.at(id).size()), n});
        // In a tally of one pupil the pupil counts are all 1, so times decides: 3 carry-wrong come
        // before 2 times-table, but at 2 against 2 basicFirst puts times-table ahead.
        std::sort(out.begin(), out.end(), [](const MistakeCount& a, const MistakeCount& b) {
            if (a.pupils != b.pupils)
                return a.pupils > b.pupils;
            if (a.times != b.times)
                return a.times > b.times;
            return basicFirst(a.id, b.id);
        });
        return out;
    }
};

bool threeDigit(const std::string& kindId) {
    const generation::Kind* kind = generation::findKind(kindId);
    if (kind == nullptr)
        return false;
    for (const generation::KindId id :
         {generation::KindId::K333x2, generation::KindId::K336x2, generation::KindId::K363x2,
          generation::KindId::K366x2, generation::KindId::K342x3, generation::KindId::K334x3,
          generation::KindId::Ksssx}) {
        // Compares addresses, not ids, so it relies on findKind and generation::kind handing out
        // the same object for a kind.
        if (&generation::kind(id) == kind)
            return true;
    }
    return false;
}

// The next harder kind: the two-digit kinds in the order their carries grow,
// the mixtures after them, then the same for three digits; the last stays.
std::string harderThan(const std::string& kindId) {
    static const std::map<std::string, std::string, std::less<>> next{
        {"33x2", "63x2"},   {"63x2", "36x2"},   {"36x2", "66x3"},   {"66x3", "34x3"},
        {"34x3", "67x3"},   {"67x3", "ssx"},    {"3sx", "6sx"},     {"6sx", "ssx"},
        {"ssx", "333x2"},   {"333x2", "336x2"}, {"336x2", "363x2"}, {"363x2", "366x2"},
        {"366x2", "342x3"}, {"342x3", "334x3"}, {"334x3", "sssx"},  {"sssx", "sssx"},
    };
    const generation::Kind* kind = generation::findKindAnyCase(kindId);
    if (kind == nullptr)
        return "33x2";
    // A known kind without an entry maps to itself, as sssx does through its own entry; recommend
    // takes an unchanged id to mean that nothing harder follows.
    const auto found = next.find(kind->id);
    return found == next.end() ? std::string(kind->id) : found->second;
}

std::string captionOf(const std::string& kindId) {
    const generation::Kind* kind = generation::findKind(kindId);
    return kind == nullptr ? kindId : std::string(kind->caption);
}

// newest is dereferenced when begun is null, so the two must not both be null. pupil counts from 1
// and needs a row in begun. because is filled only when a mistake made the choice.
Recommendation recommend(int pupil, const AssignmentBoard* begun, const Assignment* newest) {
    Recommendation r;
    r.pupil = pupil;
    if (begun == nullptr) {
        r.kind = newest->kind;
        r.reason = "まだ取り組んでいないので、いまの課題から。";
    } else {
        const PupilRow& row = begun->pupils[static_cast<std::size_t>(pupil - 1)];
        const std::string& assigned = begun->assignment.kind;
        const bool three = threeDigit(assigned);
        if (row.mistakes.empty()) {
            r.kind = harderThan(assigned);
            const generation::Kind* kind = generation::findKindAnyCase(assigned);
            r.reason = kind != nullptr && r.kind == kind->id
                           ? "まちがいがなかったので、いちばんむずかしいこの種類をもう一度。"
                           : "まちがいがなかったので、つぎのむずかしさの問題へ。";
        } else {
            // row.mistakes is most first, basic first among equals.
            const MistakeCount& top = row.mistakes.front();
            r.because = top.id;
            const std::string_view kind = mistakeKind(top.id);
            const int place = mistakePlace(top.id);
            std::string what;
            if (kind == "times-table" || kind == "misplaced") {
                r.kind = three ? "333x2" : "33x2";
                what = kind == "times-table" ? "くり上がりのない問題で九九をたしかめる。"
                                             : "くり上がりのない問題で、くらいをそろえて書く。";
            } else if (kind == "last-carry") {
                // This branch comes before the test of the place; otherwise a last carry at place
                // 2 or above on a three-digit kind would be sent to 363x2.
                r.kind = three ? "333x2" : "63x2";
                what = three ? "百のくらいのかけ算が千のくらいに上がる問題で、さいごのくり上がりを書く。"
                             : "十のくらいのかけ算が百のくらいに上がる問題で、さいごのくり上がりを書く。";
            } else if (place >= 2 && three) {
                // In 363×2, 6×2 = 12 carries 1 into the hundreds, and 3×2 + 1 = 7 ends it without
                // another carry: 726.
                r.kind = "363x2";
                what = "十のくらいから百のくらいへのくり上がりだけの問題。";
            } else {
                // Takes what is left: carries at a lower place, a two-digit assignment's carries
                // whatever their place, and unlisted kinds. In 36×2, 6×2 = 12 carries 1 and 3×2 +
                // 1 = 7, giving 72.
                r.kind = three ? "336x2" : "36x2";
                what = "一のくらいから十のくらいへのくり上がりだけの問題。";
            }
            r.reason = top.label + "が" + std::to_string(top.times) + "問あったので、" + what;
        }
    }
    r.caption = captionOf(r.kind);
    return r;
}

} // namespace

// boardJson writes these names out, so changing one changes the JSON format. The return after the
// switch covers a value outside the enum.
const char* stateName(PupilState state) {
    switch (state) {
    case PupilState::NotStarted:
        return "not-started";
    case PupilState::Working:
        return "working";
    case PupilState::Stuck:
        return "stuck";
    case PupilState::Finished:
        return "finished";
    case PupilState::NotAssigned:
        return "not-assigned";
    }
    return "working";
}

Board buildBoard(const ClassInfo& cls, const std::vector<Assignment>& assignments, const std::vector<Result>& results,
                 std::int64_t now) {
    Board board;
    board.cls = cls;
    board.now = now;
    // A negative count becomes 0 here, before the cast to std::size_t would turn it into a huge
    // row count.
    const int pupils = std::max(cls.pupils, 0);

    std::vector<Assignment> ordered = assignments;
    // Among equal creation times the higher id comes first. The searches for a pupil's begun and
    // newest assignment at the end stop at the first match and depend on this order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Assignment& a, const Assignment& b) {
        return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.id > b.id;
    });

    std::unordered_map<std::int64_t, std::size_t> indexOf;
    board.assignments.reserve(ordered.size());
    for (const Assignment& a : ordered) {
        // A repeated id is skipped, so the copy that sorted first is the one results are filed
        // under.
        if (indexOf.count(a.id) != 0)
            continue;
        indexOf[a.id] = board.assignments.size();
        AssignmentBoard ab;
        ab.assignment = a;
        ab.caption = captionOf(a.kind);
        // No sheet has more than 40 problems: a count beyond is no sheet's.
        const int problems = std::clamp(a.problems, 0, generation::kMaxFilledPosition);
        // One sheet for all, or each pupil the sheet of their number.
        const generation::Kind* kind = generation::findKind(a.kind);
        std::vector<generation::Problem> shared;
        // An unknown kind leaves the sheet empty; its cells keep 0 × 0 but still take results.
        if (kind != nullptr && a.sameSheet)
            shared = sheetProblems(*kind, problems, a.seed, 1);
        ab.pupils.resize(static_cast<std::size_t>(pupils));
        for (int n = 1; n <= pupils; ++n) {
            PupilRow& row = ab.pupils[static_cast<std::size_t>(n - 1)];
            row.number = n;
            if (!a.isFor(n)) {
                row.state = PupilState::NotAssigned; // no cells: no result finds a place
                continue;
            }
            row.cells.resize(static_cast<std::size_t>(problems));
            const std::vector<generation::Problem> own = kind != nullptr && !a.sameSheet
                                                             ? sheetProblems(*kind, problems, a.seed, n)
                                                             : std::vector<generation::Problem>{};
            const std::vector<generation::Problem>& sheet = a.sameSheet ? shared : own;
            for (std::size_t p = 0; p < sheet.size() && p < row.cells.size(); ++p) {
                row.cells[p].multiplicand = sheet[p].multiplicand;
                row.cells[p].multiplier = sheet[p].multiplier;
            }
        }
        board.assignments.push_back(std::move(ab));
    }

    // The results into their cells; per pupil and assignment, the two newest.
    struct Newest {
        const Result* last = nullptr;
        const Result* before = nullptr;
    };
    std::map<std::pair<std::size_t, int>, Newest> newest;
    // Results received at the same time are ranked by position, the higher one counting as later.
    const auto later = [](const Result* a, const Result* b) {
        return a->receivedAt != b->receivedAt ? a->receivedAt > b->receivedAt : a->position > b->position;
    };
    for (const Result& r : results) {
        const auto found = indexOf.find(r.assignmentId);
        if (found == indexOf.end() || r.pupil < 1 || r.pupil > pupils)
            continue;
        AssignmentBoard& ab = board.assignments[found->second];
        PupilRow& row = ab.pupils[static_cast<std::size_t>(r.pupil - 1)];
        if (row.state == PupilState::NotAssigned || r.position < 1 || r.position > static_cast<int>(row.cells.size()))
            continue;
        Cell& cell = row.cells[static_cast<std::size_t>(r.position - 1)];
        if (cell.mark != Mark::Empty)
            continue; // one result a problem: the first kept
        // The mark keeps the outcome of the first check: wrong at first and right afterwards stays
        // Wrong, with mended set.
        cell.mark = r.firstRight ? Mark::Right : Mark::Wrong;
        cell.mended = !r.firstRight && r.right;
        cell.answer = r.answer;
        cell.firstAnswer = r.firstAnswer;
        cell.mistakes = r.mistakes;
        cell.seconds = r.seconds;
        // Reached once per cell, since filled cells were skipped above, so done equals
        // cells.size() exactly when the sheet is complete.
        ++row.done;
        row.firstRight += r.firstRight ? 1 : 0;
        row.lastAt = std::max(row.lastAt, r.receivedAt);
        Newest& two = newest[{found->second, r.pupil}];
        // Finds the two newest in whatever order results come. With times 100, 300, 200: last is
        // 100, then last is 300 and before 100, then 200 replaces 100 as before.
        if (two.last == nullptr || later(&r, two.last)) {
            two.before = two.last;
            two.last = &r;
        } else if (two.before == nullptr || later(&r, two.before)) {
            two.before = &r;
        }
    }

    Tally classTally;
    for (std::size_t i = 0; i < board.assignments.size(); ++i) {
        AssignmentBoard& ab = board.assignments[i];
        Tally tally;
        for (PupilRow& row : ab.pupils) {
            if (row.state == PupilState::NotAssigned)
                continue;
            Tally own;
            for (const Cell& cell : row.cells) {
                for (const std::string& id : cell.mistakes) {
                    own.add(row.number, id);
                    tally.add(row.number, id);
                    // Spans the assignments: a pupil who makes the same mistake once in each of
                    // two assignments adds 1 to its pupils and 2 to its times.
                    classTally.add(row.number, id);
                }
            }
            row.mistakes = own.sorted();
            // Tested before the finished case because a sheet without problems has done and
            // cells.size() both 0; it comes out as not started.
            if (row.done == 0) {
                row.state = PupilState::NotStarted;
                ++ab.notStarted;
            } else if (row.done == static_cast<int>(row.cells.size())) {
                row.state = PupilState::Finished;
                ++ab.finished;
            } else {
                // done is above 0 here, so last is set; before is still null after a single
                // result.
                const Newest& two = newest[{i, row.number}];
                // Strictly more: after exactly 180 seconds the pupil is still working, after 181
                // quiet.
                const bool quiet = now - row.lastAt > kStuckAfterSeconds;
                const bool twoWrong = two.before != nullptr && !two.last->firstRight && !two.before->firstRight;
                if (!ab.assignment.closed && (quiet || twoWrong)) {
                    row.state = PupilState::Stuck;
                    ++ab.stuck;
                } else {
                    row.state = PupilState::Working;
                    ++ab.working;
                }
            }
        }
        ab.mistakes = tally.sorted();
    }
    board.mistakes = classTally.sorted();

    if (!board.assignments.empty()) {
        for (int n = 1; n <= pupils; ++n) {
            const AssignmentBoard* begun = nullptr;
            for (const AssignmentBoard& ab : board.assignments) {
                if (ab.pupils[static_cast<std::size_t>(n - 1)].done > 0) {
                    begun = &ab;
                    break;
                }
            }
            // Starts from the newest assignment of the class, so recommend gets a non-null pointer
            // even when none is for this pupil.
            const Assignment* newest = &board.assignments.front().assignment;
            for (const AssignmentBoard& ab : board.assignments) {
                if (ab.assignment.isFor(n)) {
                    newest = &ab.assignment;
                    break;
                }
            }
            board.recommendations.push_back(recommend(n, begun, newest));
        }
    }
    return board;
}

} // namespace classes
