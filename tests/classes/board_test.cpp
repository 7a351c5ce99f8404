// The board from stored rows: the grid, who is where, the mistakes counted,
// the recommendations, and the JSON and CSV made of it.
#include "classes/board.h"
#include "classes/marking.h"
#include "classes/sheet_problems.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace {

using namespace classes;

constexpr std::int64_t kNow = 1'765'900'000;

Assignment assignment(std::int64_t id, const char* kind, int problems, std::int64_t createdAt, bool sameSheet = false,
                      bool closed = false) {
    Assignment a;
    a.id = id;
    a.classId = 1;
    a.kind = kind;
    a.problems = problems;
    a.seed = 1000 + static_cast<std::uint64_t>(id);
    a.sameSheet = sameSheet;
    a.createdAt = createdAt;
    a.closed = closed;
    return a;
}

// The result a pupil sends for a problem of their own sheet, marked as the
// server marks it. `first`: the first answer, or empty for the right one;
// `mendedTo`: the final answer, empty for the first.
Result answer(const Assignment& a, int pupil, int position, std::int64_t at, std::string first = {},
              std::string carries = {}, std::string finalAnswer = {}) {
    const generation::Problem p =
        sheetProblems(*generation::findKind(a.kind), a.problems, a.seed, a.sheetFor(pupil)).at(position - 1);
    const std::string product = std::to_string(p.multiplicand * p.multiplier);
    Result r;
    r.assignmentId = a.id;
    r.pupil = pupil;
    r.position = position;
    r.firstAnswer = first.empty() ? product : first;
    r.answer = finalAnswer.empty() ? r.firstAnswer : finalAnswer;
    r.firstCarries = carries;
    const Marked m = mark(p.multiplicand, p.multiplier, r.answer, r.firstAnswer, r.firstCarries);
    r.right = m.right;
    r.firstRight = m.firstRight;
    r.mistakes = m.mistakes;
    r.seconds = 20 + position;
    r.receivedAt = at;
    return r;
}

// The first answer of a problem with the carry into the tens forgotten (a
// problem of a kind that has one: the tens digit without it, the rest right).
std::string forgottenTens(const Assignment& a, int pupil, int position) {
    const generation::Problem p =
        sheetProblems(*generation::findKind(a.kind), a.problems, a.seed, a.sheetFor(pupil)).at(position - 1);
    std::string written = std::to_string(p.multiplicand * p.multiplier);
    const int tens = p.multiplicand / 10 % 10 * p.multiplier % 10;
    written[written.size() - 2] = static_cast<char>('0' + tens);
    return written;
}

std::string productOf(const Assignment& a, int pupil, int position) {
    const generation::Problem p =
        sheetProblems(*generation::findKind(a.kind), a.problems, a.seed, a.sheetFor(pupil)).at(position - 1);
    return std::to_string(p.multiplicand * p.multiplier);
}

// A first answer whose ones digit is wrong: a 九九 slip there.
std::string onesSlip(const Assignment& a, int pupil, int position) {
    const generation::Problem p =
        sheetProblems(*generation::findKind(a.kind), a.problems, a.seed, a.sheetFor(pupil)).at(position - 1);
    std::string written = std::to_string(p.multiplicand * p.multiplier);
    written.back() = written.back() == '9' ? '0' : static_cast<char>(written.back() + 1);
    return written;
}

ClassInfo aClass(int pupils) {
    ClassInfo c;
    c.id = 1;
    c.name = "3年2組";
    c.pupils = pupils;
    return c;
}

std::string marks(const PupilRow& row) {
    std::string out;
    for (const Cell& c : row.cells)
        out += c.mark == Mark::Empty ? '.' : c.mark == Mark::Right ? 'o' : c.mended ? 'm' : 'x';
    return out;
}

// Six pupils on a 67×3 sheet of ten problems, each pupil their own sheet.
struct Fixture {
    Assignment now = assignment(7, "67x3", 10, kNow - 1000);
    Assignment old = assignment(3, "33x2", 10, kNow - 90000, true, true);
    std::vector<Result> results;

    Fixture() {
        // 1: everything right.
        for (int p = 1; p <= 10; ++p)
            results.push_back(answer(now, 1, p, kNow - 500 + p));
        // 2: all done, problem 3 wrong then mended, problem 4 wrong for good.
        for (int p = 1; p <= 10; ++p) {
            if (p == 3)
                results.push_back(
                    answer(now, 2, p, kNow - 400 + p, forgottenTens(now, 2, p), "", productOf(now, 2, p)));
            else if (p == 4)
                results.push_back(answer(now, 2, p, kNow - 400 + p, forgottenTens(now, 2, p)));
            else
                results.push_back(answer(now, 2, p, kNow - 400 + p));
        }
        // 3: nothing.
        // 4: two right, then the two newest wrong, a minute ago.
        results.push_back(answer(now, 4, 1, kNow - 80));
        results.push_back(answer(now, 4, 2, kNow - 70));
        results.push_back(answer(now, 4, 3, kNow - 60, forgottenTens(now, 4, 3)));
        results.push_back(answer(now, 4, 4, kNow - 50, onesSlip(now, 4, 4)));
        // 5: one right, four minutes ago.
        results.push_back(answer(now, 5, 1, kNow - 240));
        // 6: working: a wrong one, then a right one, just now.
        results.push_back(answer(now, 6, 1, kNow - 20, forgottenTens(now, 6, 1)));
        results.push_back(answer(now, 6, 2, kNow - 10));
        // The old assignment, closed: 5 left it half done long ago; 6 made a 九九 slip.
        results.push_back(answer(old, 5, 1, kNow - 89000));
        results.push_back(answer(old, 6, 1, kNow - 89000, onesSlip(old, 6, 1)));
        // Rows the board has no place for.
        results.push_back(answer(now, 1, 1, kNow));
        results.back().assignmentId = 99;
        Result outside = answer(now, 1, 1, kNow);
        outside.pupil = 7;
        results.push_back(outside);
        outside.pupil = 0;
        results.push_back(outside);
        outside.pupil = 1;
        outside.position = 11;
        results.push_back(outside);
        outside.position = 0;
        results.push_back(outside);
    }
};

TEST(Board, GridAndWhereEachPupilIs) {
    Fixture f;
    // Given oldest first: the board puts the newest first.
    const Board board = buildBoard(aClass(6), {f.old, f.now}, f.results, kNow);
    ASSERT_EQ(board.assignments.size(), 2u);
    const AssignmentBoard& now = board.assignments[0];
    EXPECT_EQ(now.assignment.id, 7);
    EXPECT_EQ(now.caption, "67×3");
    ASSERT_EQ(now.pupils.size(), 6u);
    const std::pair<const char*, PupilState> expected[] = {
        {"oooooooooo", PupilState::Finished},   {"oomxoooooo", PupilState::Finished},
        {"..........", PupilState::NotStarted}, {"ooxx......", PupilState::Stuck},
        {"o.........", PupilState::Stuck},      {"xo........", PupilState::Working},
    };
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(now.pupils[n].number, n + 1);
        EXPECT_EQ(marks(now.pupils[n]), expected[n].first) << "pupil " << n + 1;
        EXPECT_EQ(now.pupils[n].state, expected[n].second) << "pupil " << n + 1;
    }
    EXPECT_EQ(now.finished, 2);
    EXPECT_EQ(now.notStarted, 1);
    EXPECT_EQ(now.stuck, 2);
    EXPECT_EQ(now.working, 1);
    EXPECT_EQ(now.pupils[1].firstRight, 8);
    EXPECT_EQ(now.pupils[3].lastAt, kNow - 50);
    // Each cell knows its problem, for the CSV.
    const generation::Problem p = sheetProblems(*generation::findKind("67x3"), 10, f.now.seed, 4).at(9);
    EXPECT_EQ(now.pupils[3].cells[9].multiplicand, p.multiplicand);
    EXPECT_EQ(now.pupils[3].cells[9].multiplier, p.multiplier);

    // A closed assignment has nobody stuck, however long ago.
    const AssignmentBoard& old = board.assignments[1];
    EXPECT_EQ(old.caption, "33×2");
    EXPECT_EQ(old.pupils[4].state, PupilState::Working);
    EXPECT_EQ(old.stuck, 0);
    EXPECT_EQ(old.notStarted, 4);
    // One sheet for everybody: pupil 6's problem 1 is pupil 1's.
    const generation::Problem shared = sheetProblems(*generation::findKind("33x2"), 10, f.old.seed, 1).at(0);
    EXPECT_EQ(old.pupils[5].cells[0].multiplicand, shared.multiplicand);
}

TEST(Board, TheSameAssignmentOpenHasItsQuietPupilStuckOnlyAfterThreeMinutes) {
    Fixture f;
    for (const std::int64_t late : {kNow - 239 + 180, kNow - 240 + 181}) {
        const Board board = buildBoard(aClass(6), {f.now}, f.results, late);
        EXPECT_EQ(board.assignments[0].pupils[4].state,
                  late - (kNow - 240) > kStuckAfterSeconds ? PupilState::Stuck : PupilState::Working)
            << late - (kNow - 240);
    }
}

TEST(Board, MistakesByKindWithHowManyPupilsMostFirst) {
    Fixture f;
    const Board board = buildBoard(aClass(6), {f.now, f.old}, f.results, kNow);
    const std::vector<MistakeCount>& now = board.assignments[0].mistakes;
    ASSERT_GE(now.size(), 2u);
    EXPECT_EQ(now[0].id, "carry-forgotten@1");
    EXPECT_EQ(now[0].label, "十のくらいのくり上がりのたしわすれ");
    EXPECT_EQ(now[0].pupils, 3); // pupils 2, 4 and 6
    EXPECT_EQ(now[0].times, 4);
    EXPECT_EQ(now[1].id, "times-table@0");
    EXPECT_EQ(now[1].pupils, 1);
    // Over both assignments, pupil 6's second 九九 slip adds a pupil.
    ASSERT_GE(board.mistakes.size(), 2u);
    EXPECT_EQ(board.mistakes[0].id, "carry-forgotten@1");
    EXPECT_EQ(board.mistakes[1].id, "times-table@0");
    EXPECT_EQ(board.mistakes[1].pupils, 2);
    EXPECT_EQ(board.mistakes[1].times, 2);
    // A pupil's own.
    const PupilRow& four = board.assignments[0].pupils[3];
    ASSERT_EQ(four.mistakes.size(), 2u);
    EXPECT_EQ(four.mistakes[0].id, "times-table@0"); // as often: the 九九 first
    EXPECT_EQ(four.mistakes[1].id, "carry-forgotten@1");
}

TEST(Board, RecommendationsFollowEachPupilsMistakes) {
    Fixture f;
    const Assignment three = assignment(9, "366x2", 10, kNow - 100);
    std::vector<Result> results = f.results;
    // Pupil 3 begins a three-digit sheet and forgets a carry into the tens.
    results.push_back(answer(three, 3, 1, kNow - 30, forgottenTens(three, 3, 1)));
    const Board board = buildBoard(aClass(6), {f.now, f.old, three}, results, kNow);
    ASSERT_EQ(board.recommendations.size(), 6u);
    const std::pair<const char*, const char*> expected[] = {
        {"ssx", ""},                    // no mistakes in 67×3: the next harder kind
        {"36x2", "carry-forgotten@1"},  // the carry into the tens alone
        {"336x2", "carry-forgotten@1"}, // the same, three digits
        {"33x2", "times-table@0"},      // a 九九 slip as often as a carry: 九九 first, no carries
        {"ssx", ""},                    // one right answer
        {"36x2", "carry-forgotten@1"},  // from the newest assignment begun, not the old 九九 slip
    };
    for (int n = 0; n < 6; ++n) {
        const Recommendation& r = board.recommendations[n];
        EXPECT_EQ(r.pupil, n + 1);
        EXPECT_EQ(r.kind, expected[n].first) << "pupil " << n + 1;
        EXPECT_EQ(r.because, expected[n].second) << "pupil " << n + 1;
        EXPECT_EQ(r.caption, std::string(generation::findKind(r.kind)->caption));
        EXPECT_FALSE(r.reason.empty());
    }
    EXPECT_EQ(board.recommendations[1].reason,
              "十のくらいのくり上がりのたしわすれが2問あったので、一のくらいから十のくらいへのくり上がりだけの問題。");
}

TEST(Board, RecommendationForEachKindOfMistake) {
    struct Case {
        const char* kind;
        int multiplicand, multiplier;
        const char* first;
        const char* carries;
        const char* recommended;
    };
    // A pupil's one wrong answer in an assignment of `kind`.
    const Case cases[] = {
        {"67x3", 67, 3, "01", "-2-", "63x2"},       // the final carry
        {"67x3", 67, 3, "2010", "", "33x2"},        // shifted
        {"67x3", 67, 3, "191", "-1-", "36x2"},      // a wrong noted carry
        {"67x3", 67, 3, "221", "-2-", "36x2"},      // a carry added twice
        {"366x2", 367, 3, "1901", "-22-", "363x2"}, // the carry into the hundreds
        {"342x3", 367, 3, "101", "-22-", "333x2"},  // the final carry of three digits
        {"sssx", 367, 3, "1102", "", "333x2"},      // 九九
        {"sssx", 0, 0, "", "", "sssx"},             // none: the hardest stays
        {"3sx", 0, 0, "", "", "6sx"},               // none
    };
    for (const Case& c : cases) {
        Assignment a = assignment(1, c.kind, 10, kNow);
        Result r;
        r.assignmentId = 1;
        r.pupil = 1;
        r.position = 1;
        r.receivedAt = kNow;
        if (c.multiplicand != 0) {
            const Marked m = mark(c.multiplicand, c.multiplier, c.first, c.first, c.carries);
            r.mistakes = m.mistakes;
        }
        const Board board = buildBoard(aClass(1), {a}, {r}, kNow);
        ASSERT_EQ(board.recommendations.size(), 1u);
        EXPECT_EQ(board.recommendations[0].kind, c.recommended) << c.kind << " " << c.first;
    }
    // Nothing begun: the assignment itself; no assignment: nothing.
    EXPECT_EQ(buildBoard(aClass(2), {assignment(1, "36x2", 10, kNow)}, {}, kNow).recommendations.at(1).kind, "36x2");
    EXPECT_TRUE(buildBoard(aClass(2), {}, {}, kNow).recommendations.empty());
}

TEST(Board, AnUnknownKindOrCountGivesEmptyProblemsNotACrash) {
    Assignment strange = assignment(1, "99x9", 12, kNow);
    Result r;
    r.assignmentId = 1;
    r.pupil = 1;
    r.position = 12;
    r.firstRight = true;
    r.right = true;
    const Board board = buildBoard(aClass(1), {strange}, {r}, kNow);
    ASSERT_EQ(board.assignments.at(0).pupils.at(0).cells.size(), 12u);
    EXPECT_EQ(board.assignments[0].pupils[0].cells[11].mark, Mark::Right);
    EXPECT_EQ(board.assignments[0].pupils[0].cells[11].multiplicand, 0);
    EXPECT_EQ(board.assignments[0].caption, "99x9");
    EXPECT_NE(boardCsv(board).find("課題1 99x9 12題,1,12,,"), std::string::npos);

    // A count no sheet has: at most 40 places, never a billion.
    strange.problems = 1'000'000'000;
    r.position = 40;
    const Board huge = buildBoard(aClass(2), {strange}, {r}, kNow);
    EXPECT_EQ(huge.assignments.at(0).pupils.at(1).cells.size(), 40u);
    EXPECT_EQ(huge.assignments[0].pupils[0].cells[39].mark, Mark::Right);
}

QJsonObject parse(const std::string& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << json;
    return doc.object();
}

TEST(BoardJson, HasTheDocumentedShape) {
    Fixture f;
    const Board board = buildBoard(aClass(6), {f.now, f.old}, f.results, kNow);
    const QJsonObject json = parse(boardJson(board));
    EXPECT_EQ(json[u"class"][u"name"].toString(), QStringLiteral("3年2組"));
    EXPECT_EQ(json[u"class"][u"pupils"].toInt(), 6);
    EXPECT_EQ(json[u"now"].toInteger(), kNow);
    EXPECT_EQ(json[u"stuckAfter"].toInt(), 180);
    const QJsonArray assignments = json[u"assignments"].toArray();
    ASSERT_EQ(assignments.size(), 2);
    const QJsonObject now = assignments[0].toObject();
    EXPECT_EQ(now[u"id"].toInt(), 7);
    EXPECT_EQ(now[u"kind"].toString(), QStringLiteral("67x3"));
    EXPECT_EQ(now[u"caption"].toString(), QStringLiteral("67×3"));
    EXPECT_EQ(now[u"problems"].toInt(), 10);
    EXPECT_FALSE(now[u"sameSheet"].toBool());
    EXPECT_TRUE(assignments[1][u"closed"].toBool());
    EXPECT_EQ(now[u"counts"][u"stuck"].toInt(), 2);
    EXPECT_EQ(now[u"counts"][u"finished"].toInt(), 2);
    const QJsonArray pupils = now[u"pupils"].toArray();
    ASSERT_EQ(pupils.size(), 6);
    EXPECT_EQ(pupils[1][u"marks"].toString(), QStringLiteral("oomxoooooo"));
    EXPECT_EQ(pupils[2][u"state"].toString(), QStringLiteral("not-started"));
    EXPECT_EQ(pupils[3][u"state"].toString(), QStringLiteral("stuck"));
    EXPECT_EQ(pupils[3][u"lastAt"].toInteger(), kNow - 50);
    EXPECT_EQ(pupils[3][u"mistakes"][1][u"label"].toString(), QStringLiteral("十のくらいのくり上がりのたしわすれ"));
    EXPECT_EQ(now[u"mistakes"][0][u"pupils"].toInt(), 3);
    EXPECT_EQ(json[u"mistakes"][1][u"times"].toInt(), 2);
    EXPECT_EQ(json[u"recommendations"].toArray().size(), 6);
    EXPECT_EQ(json[u"recommendations"][1][u"kind"].toString(), QStringLiteral("36x2"));
    EXPECT_EQ(json[u"recommendations"][1][u"because"].toString(), QStringLiteral("carry-forgotten@1"));
}

TEST(BoardJson, AnyClassNameComesBackAsTyped) {
    const std::pair<std::string, QString> names[] = {
        {"3年2組", QStringLiteral("3年2組")},
        {"\"quoted\" \\ back", QStringLiteral("\"quoted\" \\ back")},
        {"</script><b>&", QStringLiteral("</script><b>&")},
        {"tab\tline\nend\x01", QStringLiteral("tab\tline\nend\x01")},
        {"sep\u2028par\u2029", QStringLiteral("sep\u2028par\u2029")},
        {"emoji 😀", QStringLiteral("emoji 😀")},
        {"bad \xff\xfe bytes \xe3\x81", QStringLiteral("bad \ufffd\ufffd bytes \ufffd\ufffd")},
        {"overlong \xc0\xaf", QStringLiteral("overlong \ufffd\ufffd")},
    };
    for (const auto& [name, back] : names) {
        ClassInfo c = aClass(1);
        c.name = name;
        const std::string json = boardJson(buildBoard(c, {}, {}, kNow));
        EXPECT_EQ(json.find("</"), std::string::npos) << json;
        EXPECT_EQ(parse(json)[u"class"][u"name"].toString(), back) << json;
    }
}

// The CSV's rows, split at CRLF, the BOM off.
std::vector<std::string> csvLines(const std::string& csv) {
    std::vector<std::string> lines;
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
    std::size_t at = 3;
    while (at < csv.size()) {
        const std::size_t end = csv.find("\r\n", at);
        lines.push_back(csv.substr(at, end - at));
        at = end == std::string::npos ? csv.size() : end + 2;
    }
    return lines;
}

TEST(BoardCsv, OneRowPerPupilAndProblemWithBomAndHeader) {
    Fixture f;
    const Board board = buildBoard(aClass(6), {f.now, f.old}, f.results, kNow);
    const std::vector<std::string> lines = csvLines(boardCsv(board));
    ASSERT_EQ(lines.size(), 1u + 2 * 6 * 10);
    EXPECT_EQ(lines[0], "課題,出席番号,問題,式,こたえ,最初のこたえ,正誤,まちがいの種類,秒");
    // Pupil 2, problem 4 of the newest: wrong for good, with its mistake.
    const generation::Problem p = sheetProblems(*generation::findKind("67x3"), 10, f.now.seed, 2).at(3);
    const std::string wrong = forgottenTens(f.now, 2, 4);
    EXPECT_EQ(lines[1 + 10 + 3], "課題7 67×3 10題,2,4," + std::to_string(p.multiplicand) + "×" +
                                     std::to_string(p.multiplier) + "," + wrong + "," + wrong +
                                     ",✕,十のくらいのくり上がりのたしわすれ,24");
    // Pupil 3 sent nothing: the problem, the rest empty.
    const generation::Problem q = sheetProblems(*generation::findKind("67x3"), 10, f.now.seed, 3).at(0);
    EXPECT_EQ(lines[1 + 20],
              "課題7 67×3 10題,3,1," + std::to_string(q.multiplicand) + "×" + std::to_string(q.multiplier) + ",,,,,");
    // The closed assignment follows.
    EXPECT_EQ(lines[61].rfind("課題3 33×2 10題,1,1,", 0), 0u) << lines[61];
}

TEST(BoardCsv, NoCellIsAFormulaAndSeparatorsAreQuoted) {
    const Assignment a = assignment(1, "67x3", 10, kNow);
    const std::pair<std::string, std::string> cells[] = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"1,2", "\"1,2\""},
        {"a\nb", "\"a\nb\""},
        {"201", "201"},
    };
    for (const auto& [sent, cell] : cells) {
        Result r;
        r.assignmentId = 1;
        r.pupil = 1;
        r.position = 1;
        r.answer = sent;
        r.firstAnswer = "201";
        const std::string csv = boardCsv(buildBoard(aClass(1), {a}, {r}, kNow));
        EXPECT_NE(csv.find("," + cell + ",201,✕,"), std::string::npos) << sent << "\n" << csv.substr(0, 300);
    }
}

// A full class: 40 pupils × 40 problems, each their own sheet, every result
// in; the figures against a count made here from the rows themselves.
TEST(Board, FortyByFortyFiguresAreRight) {
    const Assignment a = assignment(5, "ssx", 40, kNow - 3000);
    std::mt19937 random(12345);
    std::vector<Result> results;
    std::map<std::string, std::set<int>> pupilsOf;
    std::map<std::string, int> timesOf;
    int right = 0;
    for (int pupil = 1; pupil <= 40; ++pupil) {
        for (int position = 1; position <= 40; ++position) {
            if (pupil == 40 && position > 20)
                continue; // the last pupil half way
            const bool slip = random() % 4 == 0;
            Result r = answer(a, pupil, position, kNow - 2000 + pupil * 40 + position,
                              slip ? onesSlip(a, pupil, position) : std::string());
            right += r.firstRight ? 1 : 0;
            for (const std::string& id : r.mistakes) {
                pupilsOf[id].insert(pupil);
                ++timesOf[id];
            }
            results.push_back(std::move(r));
        }
    }
    std::shuffle(results.begin(), results.end(), random);
    const Board board = buildBoard(aClass(40), {a}, results, kNow);
    const AssignmentBoard& ab = board.assignments.at(0);
    EXPECT_EQ(ab.finished, 39);
    EXPECT_EQ(ab.notStarted, 0);
    EXPECT_EQ(ab.pupils[39].done, 20);
    int counted = 0;
    for (const PupilRow& row : ab.pupils)
        counted += row.firstRight;
    EXPECT_EQ(counted, right);
    ASSERT_EQ(ab.mistakes.size(), timesOf.size());
    for (std::size_t i = 0; i < ab.mistakes.size(); ++i) {
        const MistakeCount& m = ab.mistakes[i];
        EXPECT_EQ(m.pupils, static_cast<int>(pupilsOf[m.id].size())) << m.id;
        EXPECT_EQ(m.times, timesOf[m.id]) << m.id;
        if (i > 0) {
            EXPECT_GE(ab.mistakes[i - 1].pupils, m.pupils);
        }
    }
    EXPECT_EQ(csvLines(boardCsv(board)).size(), 1u + 40 * 40);
    EXPECT_EQ(parse(boardJson(board))[u"assignments"][0][u"pupils"].toArray().size(), 40);
}

// The newest assignment given to pupils 1 to 3 only: the others' results in
// it (pupils 4 to 6 sent some) count nowhere, and they are in none of its
// counts.
TEST(Board, AnAssignmentForSomePupilsShowsAndCountsOnlyThem) {
    Fixture f;
    f.now.pupils = {1, 2, 3};
    const Board board = buildBoard(aClass(6), {f.now, f.old}, f.results, kNow);
    const AssignmentBoard& now = board.assignments[0];
    ASSERT_EQ(now.pupils.size(), 6u);
    const std::pair<const char*, PupilState> expected[] = {
        {"oooooooooo", PupilState::Finished},   {"oomxoooooo", PupilState::Finished},
        {"..........", PupilState::NotStarted}, {"", PupilState::NotAssigned},
        {"", PupilState::NotAssigned},          {"", PupilState::NotAssigned},
    };
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n + 1);
        EXPECT_EQ(now.pupils[n].number, n + 1);
        EXPECT_EQ(marks(now.pupils[n]), expected[n].first);
        EXPECT_EQ(now.pupils[n].state, expected[n].second);
        if (n >= 3) {
            EXPECT_EQ(now.pupils[n].done, 0);
            EXPECT_EQ(now.pupils[n].lastAt, 0);
            EXPECT_TRUE(now.pupils[n].mistakes.empty());
        }
    }
    EXPECT_EQ(now.finished, 2);
    EXPECT_EQ(now.notStarted, 1);
    EXPECT_EQ(now.stuck, 0);
    EXPECT_EQ(now.working, 0);
    // Only pupil 2's forgotten carries; pupil 4's 九九 slip and 6's carry are
    // not in it, nor in the class's (where 6's 九九 slip of the old one is).
    ASSERT_EQ(now.mistakes.size(), 1u);
    EXPECT_EQ(now.mistakes[0].id, "carry-forgotten@1");
    EXPECT_EQ(now.mistakes[0].pupils, 1);
    EXPECT_EQ(now.mistakes[0].times, 2);
    ASSERT_EQ(board.mistakes.size(), 2u);
    EXPECT_EQ(board.mistakes[0].id, "carry-forgotten@1");
    EXPECT_EQ(board.mistakes[0].times, 2);
    EXPECT_EQ(board.mistakes[1].id, "times-table@0");
    EXPECT_EQ(board.mistakes[1].pupils, 1);
    // The old one was for everybody: pupil 4 has it, not begun.
    EXPECT_EQ(board.assignments[1].pupils[3].state, PupilState::NotStarted);
    EXPECT_EQ(board.assignments[1].notStarted, 4);

    // Recommendations from the assignments each pupil has: pupil 4 has begun
    // none and is given the newest of theirs (the old 33×2), pupil 3 the
    // newest (67×3); 5 and 6 from what they did in the old one.
    const std::pair<const char*, const char*> next[] = {
        {"ssx", ""}, {"36x2", "carry-forgotten@1"}, {"67x3", ""}, {"33x2", ""}, {"63x2", ""}, {"33x2", "times-table@0"},
    };
    ASSERT_EQ(board.recommendations.size(), 6u);
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n + 1);
        EXPECT_EQ(board.recommendations[n].kind, next[n].first);
        EXPECT_EQ(board.recommendations[n].because, next[n].second);
    }

    // The JSON names whom it is for and the others as not assigned; the CSV
    // has rows for its pupils only.
    const QJsonObject json = parse(boardJson(board));
    const QJsonObject first = json[u"assignments"][0].toObject();
    EXPECT_EQ(first[u"for"].toArray(), QJsonArray({1, 2, 3}));
    EXPECT_EQ(json[u"assignments"][1][u"for"].toArray(), QJsonArray());
    EXPECT_EQ(first[u"counts"][u"notStarted"].toInt(), 1);
    EXPECT_EQ(first[u"pupils"][3][u"state"].toString(), QStringLiteral("not-assigned"));
    EXPECT_EQ(first[u"pupils"][3][u"marks"].toString(), QString());
    EXPECT_EQ(first[u"pupils"][3][u"mistakes"].toArray().size(), 0);
    EXPECT_EQ(first[u"pupils"][2][u"state"].toString(), QStringLiteral("not-started"));
    const std::vector<std::string> lines = csvLines(boardCsv(board));
    ASSERT_EQ(lines.size(), 1u + 3 * 10 + 6 * 10);
    EXPECT_EQ(lines[30].rfind("課題7 67×3 10題,3,10,", 0), 0u) << lines[30];
    EXPECT_EQ(lines[31].rfind("課題3 33×2 10題,1,1,", 0), 0u) << lines[31];
}

} // namespace
