/*
 * Moves classes, pupils, assignments, results and sessions between the program's records and SQL
 * rows. Opening migrates the schema before a Store exists, so the later queries can rely on its
 * tables. Lookups go through query; each change runs inside a transaction, so statements that
 * belong together take effect together. The row readers take columns by position and therefore
 * depend on the order of the column lists. Lists are kept as comma-separated text and booleans as
 * 0 or 1, converted by the helpers at the top.
 */
#include "classes/store.h"

#include "classes/schema.h"
#include "classes/tokens.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <stdexcept>

namespace classes {
namespace {

// The most pupils a class has (出席番号 1 to 45).
constexpr int kMaxPupils = 45;

// classFrom reads these by position, so a change of order here must be made there too. Queries
// append their own columns after these five, from index 5.
constexpr std::string_view kClassColumns = "c.id, c.name, c.pupils, c.created_at, c.last_active";
// Same order as the indexes in assignmentFrom. The names carry no table prefix, so the list suits
// queries over assignments alone.
constexpr std::string_view kAssignmentColumns =
    "id, class_id, kind, problems, seed, same_sheet, paper, created_at, closed, pupils";
// Same order as the indexes in resultFrom. The r. prefix keeps the names unambiguous in the join
// with assignments, and "right" is quoted because it is an SQL keyword.
constexpr std::string_view kResultColumns = "r.assignment_id, r.pupil, r.position, r.answer, r.first_answer, "
                                            "r.first_carries, r.\"right\", r.first_right, r.mistakes, r.seconds, "
                                            "r.received_at";

// Joins constant pieces of SQL. Values from callers don't belong here: they go to the database as
// $1, $2 and so on.
std::string sql(std::string_view a, std::string_view b, std::string_view c = {}) {
    std::string text(a);
    text += b;
    text += c;
    return text;
}

// `at` is the index of the first of the five class columns; with the default 0 they take up 0 to
// 4.
ClassInfo classFrom(const Row& row, std::size_t at = 0) {
    ClassInfo info;
    info.id = row.integer(at);
    info.name = row.text(at + 1);
    info.pupils = static_cast<int>(row.integer(at + 2));
    info.createdAt = row.integer(at + 3);
    info.lastActive = row.integer(at + 4);
    return info;
}

// An assignment's pupils as stored: ascending 出席番号, comma-separated,
// empty for the whole class. Refuses what a class cannot hold.
std::string joinPupils(std::vector<int> pupils) {
    // Sorting puts equal numbers side by side, so comparing with the previous one finds every
    // duplicate: {7, 3, 7} becomes 3, 7, 7 and throws at the third, while {12, 3} gives "3,12".
    // The vector is a copy, so the caller's order stays as it was.
    std::sort(pupils.begin(), pupils.end());
    std::string text;
    for (std::size_t i = 0; i < pupils.size(); ++i) {
        if (pupils[i] < 1 || pupils[i] > kMaxPupils)
            throw std::invalid_argument("an assignment's pupil is 1 to 45, not " + std::to_string(pupils[i]));
        if (i > 0 && pupils[i] == pupils[i - 1])
            throw std::invalid_argument("an assignment names pupil " + std::to_string(pupils[i]) + " twice");
        if (!text.empty())
            text += ',';
        text += std::to_string(pupils[i]);
    }
    return text;
}

// The reverse of joinPupils. Empty text never enters the loop and gives an empty list, the whole
// class. For "3,12" the pieces are [0, 1) and [2, 4), then start is 5 and the loop ends.
std::vector<int> splitPupils(const std::string& text) {
    std::vector<int> pupils;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string number = text.substr(start, end - start);
        // Checked before std::stoi, so damaged text such as "3,,5" or "3,x" is reported as a
        // DatabaseError with the whole text, and two digits at most can't overflow an int.
        if (number.empty() || number.size() > 2 ||
            !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            throw DatabaseError("an assignment's pupils are not numbers: " + text);
        pupils.push_back(std::stoi(number));
        start = end + 1;
    }
    std::sort(pupils.begin(), pupils.end());
    return pupils;
}

Assignment assignmentFrom(const Row& row) {
    Assignment a;
    a.id = row.integer(0);
    a.classId = row.integer(1);
    a.kind = row.text(2);
    a.problems = static_cast<int>(row.integer(3));
    // Stored as the signed 64-bit integer of the same bits (both databases'
    // integers are signed).
    a.seed = std::bit_cast<std::uint64_t>(row.integer(4));
    a.sameSheet = row.integer(5) != 0;
    a.paper = row.integer(6) != 0;
    a.createdAt = row.integer(7);
    a.closed = row.integer(8) != 0;
    a.pupils = splitPupils(row.text(9));
    return a;
}

// Keeps the order given, unlike joinPupils. An id with a comma would come back as two, and an
// empty one could be lost, so both are refused; an empty list becomes empty text.
std::string joinMistakes(const std::vector<std::string>& mistakes) {
    std::string text;
    for (const std::string& mistake : mistakes) {
        if (mistake.empty() || mistake.find(',') != std::string::npos)
            throw std::invalid_argument("a mistake's id is empty or holds a comma: " + mistake);
        if (!text.empty())
            text += ',';
        text += mistake;
    }
    return text;
}

// Undoes joinMistakes without checking the pieces again: "a,b" gives a and b, and empty text gives
// no mistakes.
std::vector<std::string> splitMistakes(const std::string& text) {
    std::vector<std::string> mistakes;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        mistakes.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return mistakes;
}

Result resultFrom(const Row& row) {
    Result r;
    r.assignmentId = row.integer(0);
    r.pupil = static_cast<int>(row.integer(1));
    r.position = static_cast<int>(row.integer(2));
    r.answer = row.text(3);
    r.firstAnswer = row.text(4);
    r.firstCarries = row.text(5);
    r.right = row.integer(6) != 0;
    r.firstRight = row.integer(7) != 0;
    r.mistakes = splitMistakes(row.text(8));
    r.seconds = static_cast<int>(row.integer(9));
    r.receivedAt = row.integer(10);
    return r;
}

// Booleans are bound as 64-bit integers; the row readers turn them back with != 0.
std::int64_t flag(bool value) {
    return value ? 1 : 0;
}

} // namespace

std::unique_ptr<Store> Store::open(const std::string& where) {
    std::unique_ptr<Database> db = Database::open(where);
    // Done before the Store is made: if the migration throws, no Store is returned and db is
    // released on the way out.
    schema::migrate(*db);
    return std::unique_ptr<Store>(new Store(std::move(db)));
}

Store::Store(std::unique_ptr<Database> db) : db_(std::move(db)) {}

Store::~Store() = default;

// The version table must hold exactly one row; none or several is an error, not a version.
int Store::schemaVersion() {
    const auto rows = db_->query("select version from schema_version");
    if (rows.size() != 1)
        throw DatabaseError("schema_version に行が " + std::to_string(rows.size()) + " つあります");
    return static_cast<int>(rows[0].integer(0));
}

std::int64_t Store::createClass(const std::string& name, int pupils, const std::string& boardHash,
                                const std::vector<std::string>& pupilHashes, std::int64_t now) {
    // Both checks come before the transaction, so bad arguments never reach the database. The
    // second also keeps pupilHashes[number - 1] below within bounds.
    if (pupils < 1 || pupils > kMaxPupils)
        throw std::invalid_argument("a class has 1 to 45 pupils, not " + std::to_string(pupils));
    if (pupilHashes.size() != static_cast<std::size_t>(pupils))
        throw std::invalid_argument("one token hash per pupil");
    return db_->transaction([&](Connection& c) {
        // $4 is used twice: a new class starts with last_active equal to created_at. The returned
        // id is needed for the pupils' rows, which go in under the same transaction so that no
        // class is left with part of its pupils.
        const auto rows = c.query("insert into classes(name, pupils, board_hash, created_at, last_active) "
                                  "values ($1, $2, $3, $4, $4) returning id",
                                  {name, std::int64_t{pupils}, boardHash, now});
        const std::int64_t id = rows.at(0).integer(0);
        for (int number = 1; number <= pupils; ++number)
            c.execute("insert into pupils(class_id, number, token_hash) values ($1, $2, $3)",
                      {id, std::int64_t{number}, pupilHashes[number - 1]});
        return id;
    });
}

// board_hash follows the five class columns, hence index 5. An unknown hash gives nullopt.
std::optional<ClassInfo> Store::classByBoardHash(const std::string& boardHash) {
    const auto rows =
        db_->query(sql("select ", kClassColumns, ", c.board_hash from classes c where c.board_hash = $1"), {boardHash});
    // The index found it; the hash is compared again in constant time.
    if (rows.empty() || !sameHash(rows[0].text(5), boardHash))
        return std::nullopt;
    return classFrom(rows[0]);
}

// The join brings the class along in one query: its columns at 0 to 4, the pupil's number at 5 and
// the hash at 6.
std::optional<Store::PupilOf> Store::pupilByTokenHash(const std::string& tokenHash) {
    const auto rows = db_->query(sql("select ", kClassColumns,
                                     ", p.number, p.token_hash from pupils p join classes c on c.id = p.class_id "
                                     "where p.token_hash = $1"),
                                 {tokenHash});
    if (rows.empty() || !sameHash(rows[0].text(6), tokenHash))
        return std::nullopt;
    return PupilOf{classFrom(rows[0]), static_cast<int>(rows[0].integer(5))};
}

bool Store::deleteClass(std::int64_t classId) {
    // The rest goes with it: every reference to a class, and from results to
    // assignments, is "on delete cascade".
    return db_->transaction([&](Connection& c) { return c.execute("delete from classes where id = $1", {classId}); }) >
           0;
}

std::int64_t Store::addAssignment(const Assignment& a) {
    // Joined before the transaction begins, so a pupil out of range or named twice throws with
    // nothing written.
    const std::string pupils = joinPupils(a.pupils);
    return db_->transaction([&](Connection& c) {
        // The seed is bound as the signed integer of the same bits: 2^64 - 1 is stored as -1, and
        // assignmentFrom restores it.
        const auto rows =
            c.query("insert into assignments(class_id, kind, problems, seed, same_sheet, paper, "
                    "created_at, closed, pupils) values ($1, $2, $3, $4, $5, $6, $7, $8, $9) returning id",
                    {a.classId, a.kind, std::int64_t{a.problems}, std::bit_cast<std::int64_t>(a.seed),
                     flag(a.sameSheet), flag(a.paper), a.createdAt, flag(a.closed), pupils});
        // last_active only moves forward: with 500 stored, a createdAt of 400 changes nothing and
        // 600 replaces it.
        c.execute("update classes set last_active = $1 where id = $2 and last_active < $1", {a.createdAt, a.classId});
        return rows.at(0).integer(0);
    });
}

// Assignments created in the same second are ordered by id, the higher first, so the order is
// fixed.
std::vector<Assignment> Store::assignments(std::int64_t classId) {
    const auto rows = db_->query(
        sql("select ", kAssignmentColumns, " from assignments where class_id = $1 order by created_at desc, id desc"),
        {classId});
    std::vector<Assignment> list;
    list.reserve(rows.size());
    for (const Row& row : rows)
        list.push_back(assignmentFrom(row));
    return list;
}

// Both ids must match, so an assignment of another class looks the same as one that doesn't exist.
std::optional<Assignment> Store::assignment(std::int64_t classId, std::int64_t assignmentId) {
    const auto rows =
        db_->query(sql("select ", kAssignmentColumns, " from assignments where class_id = $1 and id = $2"),
                   {classId, assignmentId});
    if (rows.empty())
        return std::nullopt;
    return assignmentFrom(rows[0]);
}

void Store::closeAssignment(std::int64_t classId, std::int64_t assignmentId) {
    db_->transaction([&](Connection& c) {
        // Closing twice leaves the same state. A pair of ids that matches nothing updates no row
        // and isn't reported.
        c.execute("update assignments set closed = 1 where class_id = $1 and id = $2", {classId, assignmentId});
    });
}

Recorded Store::recordResult(const Result& r) {
    const std::string mistakes = joinMistakes(r.mistakes);
    return db_->transaction([&](Connection& c) {
        // A result that conflicts with a stored one inserts nothing and raises no error, so the
        // count is 0 and the transaction goes on; that count decides between Stored and Duplicate.
        const std::int64_t stored = c.execute(
            "insert into results(assignment_id, pupil, position, answer, first_answer, first_carries, \"right\", "
            "first_right, mistakes, seconds, received_at) values ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) "
            "on conflict do nothing",
            {r.assignmentId, std::int64_t{r.pupil}, std::int64_t{r.position}, r.answer, r.firstAnswer, r.firstCarries,
             flag(r.right), flag(r.firstRight), mistakes, std::int64_t{r.seconds}, r.receivedAt});
        // Runs for a duplicate too, so a repeated sending still counts as activity. The result
        // carries no class id, so the class is looked up through its assignment.
        c.execute("update classes set last_active = $1 where last_active < $1 and "
                  "id = (select class_id from assignments where id = $2)",
                  {r.receivedAt, r.assignmentId});
        return stored > 0 ? Recorded::Stored : Recorded::Duplicate;
    });
}

// Result rows don't name their class; the join with assignments is what limits them to it.
std::vector<Result> Store::results(std::int64_t classId) {
    const auto rows = db_->query(sql("select ", kResultColumns,
                                     " from results r join assignments a on a.id = r.assignment_id "
                                     "where a.class_id = $1 order by r.assignment_id, r.pupil, r.position"),
                                 {classId});
    std::vector<Result> list;
    list.reserve(rows.size());
    for (const Row& row : rows)
        list.push_back(resultFrom(row));
    return list;
}

std::vector<Result> Store::assignmentResults(std::int64_t classId, std::int64_t assignmentId) {
    const auto rows = db_->query(sql("select ", kResultColumns,
                                     " from results r join assignments a on a.id = r.assignment_id "
                                     "where a.class_id = $1 and r.assignment_id = $2 order by r.pupil, r.position"),
                                 {classId, assignmentId});
    std::vector<Result> list;
    list.reserve(rows.size());
    for (const Row& row : rows)
        list.push_back(resultFrom(row));
    return list;
}

void Store::addSession(const std::string& tokenHash, std::int64_t classId, std::int64_t expiresAt) {
    db_->transaction([&](Connection& c) {
        c.execute("insert into sessions(token_hash, class_id, expires_at) values ($1, $2, $3)",
                  {tokenHash, classId, expiresAt});
    });
}

// A session with expires_at 1000 is found at 999 and no longer at 1000. removeExpiredSessions uses
// the opposite condition, so an expired session is refused whether or not it has been deleted yet.
std::optional<std::int64_t> Store::sessionClass(const std::string& tokenHash, std::int64_t now) {
    const auto rows = db_->query("select token_hash, class_id from sessions where token_hash = $1 and expires_at > $2",
                                 {tokenHash, now});
    if (rows.empty() || !sameHash(rows[0].text(0), tokenHash))
        return std::nullopt;
    return rows[0].integer(1);
}

int Store::removeOlderThan(std::int64_t cutoff) {
    return db_->transaction([&](Connection& c) {
        // Strictly less: a class last active exactly at the cutoff stays, whereas a session
        // expiring exactly then goes. Only this count is returned; the deleted sessions aren't in
        // it.
        const std::int64_t removed = c.execute("delete from classes where last_active < $1", {cutoff});
        c.execute("delete from sessions where expires_at <= $1", {cutoff});
        return static_cast<int>(removed);
    });
}

int Store::removeExpiredSessions(std::int64_t now) {
    return db_->transaction([&](Connection& c) {
        return static_cast<int>(c.execute("delete from sessions where expires_at <= $1", {now}));
    });
}

void Store::backupTo(const std::string& file) {
    db_->run([&](Connection& c) { c.backupTo(file); });
}

} // namespace classes
