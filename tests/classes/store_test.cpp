/*
 * Runs the class store against real databases, with the same tests once on SQLite and once on
 * PostgreSQL. Each test gets an empty database of its own, works through the store's calls, and
 * often looks at the tables through a second, plain connection to see what was really written. The
 * PostgreSQL server is shared by the whole process, so database names must not repeat and a test
 * that stops or freezes the server must bring it back. Tests that concern one backend alone, such
 * as file modes, locks and a lost server, stand after the shared ones.
 */
#include "classes/schema.h"
#include "classes/store.h"
#include "classes/tokens.h"
#include "private_postgres.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace classes;
namespace fs = std::filesystem;

// The one PostgreSQL server of this test process: started by the first test
// that needs it, stopped when the tests end.
std::unique_ptr<PrivatePostgres>& serverSlot() {
    // Being local to the function, the slot is made at the first call, whichever code makes it,
    // and starts out empty. Only postgres() fills it.
    static std::unique_ptr<PrivatePostgres> server;
    return server;
}

// The check and the start are two steps without a lock, so the first call has to come from a
// single thread. Here it comes from a fixture's SetUp or a test's own body, before any threads are
// started.
PrivatePostgres& postgres() {
    if (!serverSlot())
        serverSlot() = std::make_unique<PrivatePostgres>();
    return *serverSlot();
}

// Ends the shared server while the test program is still running normally, instead of leaving it
// to the destruction of statics at exit.
class PostgresEnvironment : public testing::Environment {
public:
    // When no test asked for PostgreSQL the slot is empty and the reset does nothing, so a run of
    // the SQLite tests alone never starts a server.
    void TearDown() override { serverSlot().reset(); }
};
// The initializer registers the environment before the tests run. GoogleTest takes ownership of
// the object, so it must not be deleted here.
testing::Environment* const kPostgresEnvironment = testing::AddGlobalTestEnvironment(new PostgresEnvironment);

// A folder with a unique name for one test, removed with all it holds when the object goes.
// Anything that keeps files open in it should be closed first.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "rikomin-store-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X's in place, so it needs the string's own
        // writable buffer, and the path can be taken from it only afterwards.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The parameter of the shared tests: each of them runs once for each value.
enum class Backend { SQLite, PostgreSQL };

// A new empty database of the backend: a file in `dir`, or a database of
// its own on the private server.
std::string freshDatabase(Backend backend, const TempDir& dir) {
    // The counter runs over the whole process and not per test, because the PostgreSQL server
    // outlives each test. The third database made is "rikomin3.db" or "store_test_3", whichever
    // backend the first two were on.
    static int made = 0;
    ++made;
    // The folder "school" is not made here, so opening the database has to make the missing parent
    // folder as well.
    if (backend == Backend::SQLite)
        return "sqlite:" + (dir.path() / "school" / ("rikomin" + std::to_string(made) + ".db")).string();
    return postgres().createDatabase("store_test_" + std::to_string(made));
}

// The table name becomes part of the statement, since a placeholder can stand only for a value.
// Pass fixed names only. The query gives one row even for an empty table, so at(0) is there.
std::int64_t count(Database& db, const std::string& table) {
    return db.query("select count(*) from " + table).at(0).integer(0);
}

// The word "board" keeps these inputs apart from the pupils' ones: tag "a" gives "board a" here
// and "a pupil 2" below, so one kind of hash can be tried where the other belongs.
std::string boardHash(const std::string& tag) {
    return hashToken("board " + tag);
}
std::string pupilHash(const std::string& tag, int number) {
    return hashToken(tag + " pupil " + std::to_string(number));
}

// Pupil numbers begin at 1 and the list at 0, so the hash of pupil n stands at index n - 1.
std::vector<std::string> pupilHashes(const std::string& tag, int pupils) {
    std::vector<std::string> hashes;
    for (int number = 1; number <= pupils; ++number)
        hashes.push_back(pupilHash(tag, number));
    return hashes;
}

// The fields not set here keep their defaults, among them the list of pupils, which when empty
// means the whole class. Tests change single fields on the returned copy.
Assignment assignmentOf(std::int64_t classId, std::int64_t createdAt, std::uint64_t seed = 42) {
    Assignment a;
    a.classId = classId;
    a.kind = "67x3";
    a.problems = 12;
    a.seed = seed;
    a.createdAt = createdAt;
    return a;
}

// The first try is wrong and the final answer right, so the paired fields differ: "191" and "201",
// false and true. Two columns swapped on the way in or out would therefore show.
Result resultOf(std::int64_t assignmentId, int pupil, int position, std::int64_t receivedAt) {
    Result r;
    r.assignmentId = assignmentId;
    r.pupil = pupil;
    r.position = position;
    r.answer = "201";
    r.firstAnswer = "191";
    r.firstCarries = "-2-";
    r.right = true;
    r.firstRight = false;
    r.mistakes = {"carry-forgotten@1"};
    r.seconds = 31;
    r.receivedAt = receivedAt;
    return r;
}

// Compares field by field without stopping, so a failure names each field that differs. A field
// added to Result is checked only once it has a line here.
void expectSameResult(const Result& a, const Result& b) {
    EXPECT_EQ(a.assignmentId, b.assignmentId);
    EXPECT_EQ(a.pupil, b.pupil);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.answer, b.answer);
    EXPECT_EQ(a.firstAnswer, b.firstAnswer);
    EXPECT_EQ(a.firstCarries, b.firstCarries);
    EXPECT_EQ(a.right, b.right);
    EXPECT_EQ(a.firstRight, b.firstRight);
    EXPECT_EQ(a.mistakes, b.mistakes);
    EXPECT_EQ(a.seconds, b.seconds);
    EXPECT_EQ(a.receivedAt, b.receivedAt);
}

// Version 1 of the schema as the first release wrote it (no sessions): a
// database of that version is made from this by hand and then opened.
constexpr const char* kVersion1Fixture[] = {
    "create table schema_version(version integer not null)",
    "insert into schema_version(version) values (1)",
    "create table classes(id {id}, name text not null, pupils integer not null, "
    "board_hash text not null unique, created_at bigint not null, last_active bigint not null)",
    "create table pupils(class_id bigint not null references classes(id) on delete cascade, "
    "number integer not null, token_hash text not null unique, primary key (class_id, number))",
    "create table assignments(id {id}, class_id bigint not null references classes(id) on delete cascade, "
    "kind text not null, problems integer not null, seed bigint not null, same_sheet integer not null, "
    "paper integer not null, created_at bigint not null, closed integer not null default 0)",
    "create table results(assignment_id bigint not null references assignments(id) on delete cascade, "
    "pupil integer not null, position integer not null, answer text not null, first_answer text not null, "
    "first_carries text not null, \"right\" integer not null, first_right integer not null, "
    "mistakes text not null, seconds integer not null, received_at bigint not null, "
    "primary key (assignment_id, pupil, position))",
};

// What version 2 added to version 1 (the teachers' sessions, two indexes),
// as that release wrote it.
constexpr const char* kVersion2Additions[] = {
    "update schema_version set version = 2",
    "create table sessions(token_hash text primary key, "
    "class_id bigint not null references classes(id) on delete cascade, expires_at bigint not null)",
    "create index sessions_class on sessions(class_id)",
    "create index assignments_class on assignments(class_id, created_at)",
};

// Gives each test a new database address and two ways into it. Nothing is opened in SetUp, so a
// test can first build an old schema by hand, or open several stores on the same data.
class StoreTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override { where_ = freshDatabase(GetParam(), dir_); }

    std::unique_ptr<Store> open() { return Store::open(where_); }
    // A plain connection that makes no tables: the migration tests create version 1 through it in
    // an empty database. Elsewhere it shows the rows without going through the store.
    std::unique_ptr<Database> raw() { return Database::open(where_); }

    // Both the creation time and the last activity start at `now`, which is what the tests of
    // activity and removal build on.
    std::int64_t makeClass(Store& store, const std::string& tag, int pupils = 3, std::int64_t now = 1000) {
        return store.createClass("3年2組", pupils, boardHash(tag), pupilHashes(tag, pupils), now);
    }

    // The fixture outlives the stores and connections, which are locals of the test bodies, so
    // they are closed before this folder is removed.
    TempDir dir_;
    std::string where_;
};

TEST_P(StoreTest, NewDatabaseIsAtTheCurrentVersion) {
    auto store = open();
    EXPECT_EQ(store->schemaVersion(), schema::kCurrentVersion);
    // The number is written out besides the constant, so raising the schema version fails here and
    // leads to the migration tests, which need a fixture for the version left behind.
    EXPECT_EQ(schema::kCurrentVersion, 3);
    // Opening again migrates nothing and keeps one version row.
    store.reset();
    // The first store is closed before this one opens, so the version is read from the database
    // and not from anything the first store remembered.
    store = open();
    EXPECT_EQ(store->schemaVersion(), 3);
    EXPECT_EQ(count(*raw(), "schema_version"), 1);
}

// Each thread opens the same empty database, so several may find no schema and try to make it.
// Opening has to let one do the work and the others go on with its result.
TEST_P(StoreTest, InstancesStartingAtOnceMakeTheSchemaOnce) {
    constexpr int kInstances = 6;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < kInstances; ++i)
        threads.emplace_back([&] {
            // An exception that left the thread's function would end the whole test process, so it
            // is caught here, counted and reported as a failure.
            try {
                // The returned store is not kept: it closes at once, and only the opening is under
                // test.
                open();
            } catch (const std::exception& e) {
                ++failures;
                ADD_FAILURE() << e.what();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    auto db = raw();
    // An instance that made the schema a second time would either have failed above or left
    // another version row.
    EXPECT_EQ(count(*db, "schema_version"), 1);
    EXPECT_EQ(open()->schemaVersion(), 3);
}

TEST_P(StoreTest, ClassAndPupilsAreFoundByTheirHashes) {
    auto store = open();
    const std::int64_t a = makeClass(*store, "a", 3, 1000);
    // A second class with another name, size and time, so that a lookup which ignored the hash and
    // took some row would be noticed.
    const std::int64_t b = store->createClass("4年1組", 2, boardHash("b"), pupilHashes("b", 2), 2000);
    EXPECT_NE(a, b);

    const auto found = store->classByBoardHash(boardHash("a"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, a);
    EXPECT_EQ(found->name, "3年2組");
    EXPECT_EQ(found->pupils, 3);
    EXPECT_EQ(found->createdAt, 1000);
    EXPECT_EQ(found->lastActive, 1000);
    EXPECT_EQ(store->classByBoardHash(boardHash("b"))->id, b);

    const auto pupil = store->pupilByTokenHash(pupilHash("a", 2));
    ASSERT_TRUE(pupil);
    EXPECT_EQ(pupil->number, 2);
    EXPECT_EQ(pupil->cls.id, a);
    EXPECT_EQ(pupil->cls.name, "3年2組");
    const auto other = store->pupilByTokenHash(pupilHash("b", 1));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->number, 1);
    EXPECT_EQ(other->cls.id, b);

    // Unknown hashes, and one kind of hash where the other is looked for.
    EXPECT_FALSE(store->classByBoardHash(boardHash("c")));
    // Board and pupil hashes have the same form, so these two lines show that a pupil's token does
    // not open the board and the board's does not pass as a pupil.
    EXPECT_FALSE(store->classByBoardHash(pupilHash("a", 1)));
    EXPECT_FALSE(store->pupilByTokenHash(boardHash("a")));
    // Class "a" has three pupils, so the hash for number 4 was never stored.
    EXPECT_FALSE(store->pupilByTokenHash(pupilHash("a", 4)));
    EXPECT_FALSE(store->classByBoardHash(""));
}

TEST_P(StoreTest, ClassSizesOutsideOneToFortyFiveAreRefused) {
    auto store = open();
    struct Case {
        int pupils;
        std::size_t hashes;
    };
    // The first three sizes are out of range. The last two are allowed sizes with one hash too few
    // and one too many, because the number of hashes must equal the number of pupils.
    for (const Case c : {Case{0, 0}, Case{46, 46}, Case{-1, 0}, Case{3, 2}, Case{3, 4}}) {
        SCOPED_TRACE(c.pupils);
        std::vector<std::string> hashes = pupilHashes("x", static_cast<int>(c.hashes));
        EXPECT_THROW(store->createClass("組", c.pupils, boardHash("x"), hashes, 1), std::invalid_argument);
    }
    EXPECT_EQ(count(*raw(), "classes"), 0);
    // 45 is the largest size allowed, and its hashes are needed below for the clash.
    makeClass(*store, "full", 45);
    EXPECT_EQ(count(*raw(), "pupils"), 45);
    // A class whose pupils do not all go in is not made at all.
    std::vector<std::string> clash = pupilHashes("y", 2);
    // Two hashes for two pupils pass the size check, but the second already belongs to pupil 7 of
    // the full class. Token hashes are unique across all classes, so the database refuses it,
    // which is why the error is a DatabaseError and not an invalid argument.
    clash[1] = pupilHash("full", 7);
    EXPECT_THROW(store->createClass("組", 2, boardHash("y"), clash, 1), DatabaseError);
    EXPECT_FALSE(store->classByBoardHash(boardHash("y")));
    // Only the full class is left: the row of the refused class was not kept without its pupils.
    EXPECT_EQ(count(*raw(), "classes"), 1);
}

TEST_P(StoreTest, AssignmentsRoundTripNewestFirst) {
    auto store = open();
    const std::int64_t cls = makeClass(*store, "a");
    // Seeds above 2^63 are stored as the signed integer of the same bits.
    const std::uint64_t seeds[] = {0,
                                   1,
                                   (std::uint64_t{1} << 63) - 1,
                                   std::uint64_t{1} << 63,
                                   0xfedcba9876543210ULL,
                                   std::numeric_limits<std::uint64_t>::max()};
    std::vector<std::int64_t> ids;
    std::int64_t at = 2000;
    for (const std::uint64_t seed : seeds) {
        // Each assignment gets its own second, so newest first has exactly one right order.
        Assignment a = assignmentOf(cls, at++, seed);
        // Turning on every second and every third gives all four pairs of the two flags within six
        // assignments: both, neither, only sameSheet (the third) and only paper (the fourth).
        // Mixed-up columns would show.
        a.sameSheet = ids.size() % 2 == 0;
        a.paper = ids.size() % 3 == 0;
        ids.push_back(store->addAssignment(a));
    }
    const auto list = store->assignments(cls);
    ASSERT_EQ(list.size(), std::size(seeds));
    for (std::size_t i = 0; i < list.size(); ++i) {
        // With six assignments, list[0] is the one made last, number 5, and list[5] is number 0.
        const std::size_t made = list.size() - 1 - i; // newest first
        SCOPED_TRACE(made);
        EXPECT_EQ(list[i].id, ids[made]);
        EXPECT_EQ(list[i].classId, cls);
        EXPECT_EQ(list[i].seed, seeds[made]);
        EXPECT_EQ(list[i].kind, "67x3");
        EXPECT_EQ(list[i].problems, 12);
        EXPECT_EQ(list[i].sameSheet, made % 2 == 0);
        EXPECT_EQ(list[i].paper, made % 3 == 0);
        EXPECT_EQ(list[i].createdAt, 2000 + static_cast<std::int64_t>(made));
        EXPECT_FALSE(list[i].closed);
    }

    store->closeAssignment(cls, ids[1]);
    EXPECT_TRUE(store->assignment(cls, ids[1])->closed);
    EXPECT_FALSE(store->assignment(cls, ids[2])->closed);
    // Another class's assignment is neither found nor closed through this one.
    const std::int64_t other = makeClass(*store, "b");
    EXPECT_FALSE(store->assignment(other, ids[2]));
    // Closing through the wrong class throws nothing and changes nothing, as the next line shows.
    store->closeAssignment(other, ids[2]);
    EXPECT_FALSE(store->assignment(cls, ids[2])->closed);
    EXPECT_TRUE(store->assignments(other).empty());
    // Giving an assignment counts as the class's activity.
    EXPECT_EQ(store->classByBoardHash(boardHash("a"))->lastActive, at - 1);
}

TEST_P(StoreTest, ResultRecordedTwiceIsKeptOnce) {
    auto store = open();
    const std::int64_t cls = makeClass(*store, "a");
    const std::int64_t id = store->addAssignment(assignmentOf(cls, 1000));
    Result first = resultOf(id, 2, 5, 1100);
    EXPECT_EQ(store->recordResult(first), Recorded::Stored);
    // The copy keeps the assignment, pupil and position, which together are the key of a result,
    // and changes the rest. A repeat is recognised by the key alone, and its new contents are
    // dropped.
    Result again = first;
    again.answer = "999";
    again.right = false;
    again.receivedAt = 1200;
    EXPECT_EQ(store->recordResult(again), Recorded::Duplicate);
    // The same problem of another pupil, and another problem, are new.
    EXPECT_EQ(store->recordResult(resultOf(id, 3, 5, 1300)), Recorded::Stored);
    EXPECT_EQ(store->recordResult(resultOf(id, 2, 6, 1300)), Recorded::Stored);

    const auto results = store->results(cls);
    ASSERT_EQ(results.size(), 3u);
    // Results come back by pupil and then position, so pupil 2's problem 5 stands first although
    // another pupil's result was recorded before the last one.
    expectSameResult(results[0], first);
    EXPECT_EQ(count(*raw(), "results"), 3);
    EXPECT_EQ(store->classByBoardHash(boardHash("a"))->lastActive, 1300);
}

TEST_P(StoreTest, ResultFieldsRoundTrip) {
    auto store = open();
    const std::int64_t cls = makeClass(*store, "a");
    const std::int64_t id = store->addAssignment(assignmentOf(cls, 1000));
    // A result with nothing wrong: an empty list of mistakes must come back empty, not as a list
    // with one empty entry.
    Result none = resultOf(id, 1, 1, 1001);
    none.mistakes = {};
    none.right = none.firstRight = true;
    none.firstCarries = "---";
    Result several = resultOf(id, 1, 2, 1002);
    several.mistakes = {"carry-forgotten@1", "times-table@0", "last-carry@3"};
    several.answer = "0201"; // a leading zero as written
    several.right = false;
    several.seconds = 0;
    Result empty = resultOf(id, 3, 12, 1003);
    empty.answer = "";
    empty.firstAnswer = "";
    empty.firstCarries = "";
    // The three are recorded in the order in which they are read back, (1, 1), (1, 2), (3, 12), so
    // they can be compared by index.
    for (const Result& r : {none, several, empty})
        EXPECT_EQ(store->recordResult(r), Recorded::Stored);
    const auto results = store->results(cls);
    ASSERT_EQ(results.size(), 3u);
    expectSameResult(results[0], none);
    expectSameResult(results[1], several);
    expectSameResult(results[2], empty);

    // The table has a single text column for the whole list of mistakes, and a comma inside one of
    // them is refused before anything is stored.
    Result comma = resultOf(id, 2, 1, 1004);
    comma.mistakes = {"a,b"};
    EXPECT_THROW(store->recordResult(comma), std::invalid_argument);
    // A result for an assignment that does not exist is refused.
    EXPECT_THROW(store->recordResult(resultOf(id + 100, 1, 1, 1005)), DatabaseError);
    EXPECT_EQ(count(*raw(), "results"), 3);
}

TEST_P(StoreTest, TextGoesInAsValuesNeverAsStatements) {
    auto store = open();
    // Each name would change a statement if it were pasted in: closing quotes, a comment, the
    // placeholders of both backends, a backslash, a joined subquery. The third has characters of
    // three and four bytes in UTF-8.
    const std::string names[] = {
        "3年2組'); drop table classes; --",
        "\"ふたば\" 組 \\ $1 ?1 %s ''",
        "あいうえお漢字カタカナ🙂",
        "x'||(select 'y')||'",
    };
    int n = 0;
    for (const std::string& name : names) {
        const std::string tag = "t" + std::to_string(n++);
        store->createClass(name, 1, boardHash(tag), pupilHashes(tag, 1), 1);
        const auto found = store->classByBoardHash(boardHash(tag));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->name, name);
    }
    // "t0" is the class whose name tries to drop the table. That it is still found and can be
    // given an assignment shows the name stayed plain text.
    const std::int64_t cls = store->classByBoardHash(boardHash("t0"))->id;
    Assignment a = assignmentOf(cls, 5);
    a.kind = "67x3'; --";
    const std::int64_t id = store->addAssignment(a);
    EXPECT_EQ(store->assignment(cls, id)->kind, a.kind);
    // All four classes are there, so none of the names ran as a statement.
    EXPECT_EQ(count(*raw(), "classes"), static_cast<std::int64_t>(std::size(names)));
}

TEST_P(StoreTest, ResultsAreSeenOnlyInTheirOwnClass) {
    auto store = open();
    const std::int64_t a = makeClass(*store, "a");
    const std::int64_t b = makeClass(*store, "b");
    const std::int64_t ofA = store->addAssignment(assignmentOf(a, 10));
    const std::int64_t ofB = store->addAssignment(assignmentOf(b, 11));
    // Class a's second assignment comes after class b's, so the ids of the two classes interleave
    // and a query that took a range of ids would mix them.
    const std::int64_t ofA2 = store->addAssignment(assignmentOf(a, 12));
    store->recordResult(resultOf(ofA, 1, 1, 20));
    store->recordResult(resultOf(ofB, 1, 1, 21));
    store->recordResult(resultOf(ofB, 2, 1, 22));
    store->recordResult(resultOf(ofA2, 3, 4, 23));

    const auto resultsA = store->results(a);
    ASSERT_EQ(resultsA.size(), 2u);
    EXPECT_EQ(resultsA[0].assignmentId, ofA);
    EXPECT_EQ(resultsA[1].assignmentId, ofA2);
    const auto resultsB = store->results(b);
    ASSERT_EQ(resultsB.size(), 2u);
    for (const Result& r : resultsB)
        EXPECT_EQ(r.assignmentId, ofB);
    // Ids are positive, so this number is larger than both and belongs to no class. An unknown
    // class gives an empty list and no error.
    EXPECT_TRUE(store->results(b + a + 100).empty());

    const auto ofA2Only = store->assignmentResults(a, ofA2);
    ASSERT_EQ(ofA2Only.size(), 1u);
    expectSameResult(ofA2Only[0], resultsA[1]);
    EXPECT_EQ(store->assignmentResults(b, ofB).size(), 2u);
    // The assignment exists and has results, but belongs to the other class: both ids have to
    // match.
    EXPECT_TRUE(store->assignmentResults(a, ofB).empty());
    EXPECT_TRUE(store->assignmentResults(b, ofA).empty());
}

TEST_P(StoreTest, DeletingAClassRemovesAllOfItAndNothingElse) {
    auto store = open();
    const std::int64_t a = makeClass(*store, "a", 4);
    const std::int64_t b = makeClass(*store, "b", 2);
    // Both classes get two assignments, two results and one session, so the counts after the
    // deletion are simply what one class holds.
    for (const std::int64_t cls : {a, b}) {
        const std::int64_t id = store->addAssignment(assignmentOf(cls, 10));
        store->addAssignment(assignmentOf(cls, 11));
        store->recordResult(resultOf(id, 1, 1, 20));
        store->recordResult(resultOf(id, 2, 1, 20));
        store->addSession(hashToken("session " + std::to_string(cls)), cls, 5000);
    }
    // This connection stays open through the deletion and so sees what the store has committed,
    // not the store's own view.
    auto db = raw();
    EXPECT_EQ(count(*db, "pupils"), 6);

    EXPECT_TRUE(store->deleteClass(a));
    // What remains is class b's: one class, two pupils, two assignments, two results and one
    // session.
    EXPECT_EQ(count(*db, "classes"), 1);
    EXPECT_EQ(count(*db, "pupils"), 2);
    EXPECT_EQ(count(*db, "assignments"), 2);
    EXPECT_EQ(count(*db, "results"), 2);
    EXPECT_EQ(count(*db, "sessions"), 1);
    EXPECT_FALSE(store->classByBoardHash(boardHash("a")));
    EXPECT_FALSE(store->pupilByTokenHash(pupilHash("a", 1)));
    // The session would last until 5000 and is asked for at time 0, so it is missing because its
    // class is gone, not because it has expired.
    EXPECT_FALSE(store->sessionClass(hashToken("session " + std::to_string(a)), 0));
    // Deleting it a second time finds nothing and says so by returning false.
    EXPECT_FALSE(store->deleteClass(a));

    EXPECT_EQ(store->results(b).size(), 2u);
    EXPECT_EQ(store->sessionClass(hashToken("session " + std::to_string(b)), 0), b);
}

TEST_P(StoreTest, RemoveOlderThanTakesTheClassesNotActiveSinceTheCutoff) {
    auto store = open();
    const std::int64_t idle = makeClass(*store, "idle", 2, 100);
    const std::int64_t resulted = makeClass(*store, "resulted", 2, 100);
    const std::int64_t assigned = makeClass(*store, "assigned", 2, 100);
    const std::int64_t fresh = makeClass(*store, "fresh", 2, 300);
    const std::int64_t boundary = makeClass(*store, "boundary", 2, 299);
    // With the cutoff at 300, the activity times when removal runs are idle 100, boundary 299,
    // fresh 300, assigned 350 and resulted 400. The first two go, and 300 itself stays.
    const std::int64_t id = store->addAssignment(assignmentOf(resulted, 150));
    store->recordResult(resultOf(id, 1, 1, 400)); // a pupil worked lately
    store->addAssignment(assignmentOf(assigned, 350));
    // An older result arriving late does not make the class look older.
    store->recordResult(resultOf(id, 1, 2, 120));
    // One session is past its end at the cutoff and one is not, both in a class that stays. The
    // third would last until 1000 but goes with its idle class.
    store->addSession(hashToken("old session"), fresh, 250);
    store->addSession(hashToken("live session"), fresh, 301);
    store->addSession(hashToken("idle's session"), idle, 1000);

    // The number returned counts classes only. The expired session is removed in the same call
    // without being counted.
    EXPECT_EQ(store->removeOlderThan(300), 2);
    EXPECT_FALSE(store->classByBoardHash(boardHash("idle")));
    EXPECT_FALSE(store->classByBoardHash(boardHash("boundary")));
    EXPECT_EQ(store->classByBoardHash(boardHash("resulted"))->lastActive, 400);
    EXPECT_EQ(store->classByBoardHash(boardHash("assigned"))->lastActive, 350);
    EXPECT_TRUE(store->classByBoardHash(boardHash("fresh")));
    EXPECT_EQ(store->results(resulted).size(), 2u);
    EXPECT_EQ(store->sessionClass(hashToken("live session"), 300), fresh);
    auto db = raw();
    EXPECT_EQ(count(*db, "sessions"), 1);
    // Three classes of two pupils are left.
    EXPECT_EQ(count(*db, "pupils"), 6);
    // Running it again with the same cutoff finds nothing more to remove.
    EXPECT_EQ(store->removeOlderThan(300), 0);
    EXPECT_FALSE(store->deleteClass(idle));
    EXPECT_FALSE(store->deleteClass(boundary));
}

TEST_P(StoreTest, SessionsLastUntilTheyExpire) {
    auto store = open();
    const std::int64_t cls = makeClass(*store, "a");
    const std::string session = hashToken(randomToken(32));
    // Twelve hours are 43200 seconds, so the session ends at 44200. It still holds at 44199 and no
    // longer at 44200: the end time itself is outside.
    store->addSession(session, cls, 1000 + 12 * 3600);
    EXPECT_EQ(store->sessionClass(session, 1000), cls);
    EXPECT_EQ(store->sessionClass(session, 1000 + 12 * 3600 - 1), cls);
    EXPECT_FALSE(store->sessionClass(session, 1000 + 12 * 3600));
    EXPECT_FALSE(store->sessionClass(hashToken("another"), 1000));
    // The hash without its first character must not match: the whole hash is compared.
    EXPECT_FALSE(store->sessionClass(session.substr(1), 1000));

    store->addSession(hashToken("later"), cls, 90000);
    // Removal uses the same edge as the lookup: a session that ends exactly at the given time is
    // removed, and the one ending at 90000 stays.
    EXPECT_EQ(store->removeExpiredSessions(1000 + 12 * 3600), 1);
    EXPECT_EQ(count(*raw(), "sessions"), 1);
    EXPECT_EQ(store->sessionClass(hashToken("later"), 89999), cls);
}

TEST_P(StoreTest, VersionOneIsMigratedWithItsDataKept) {
    {
        // The connection lives in a block of its own, so it is closed before the store opens the
        // database and migrates it.
        auto db = raw();
        // The type of an automatic id differs between the backends. The fixtures keep one text for
        // both, with a mark that is replaced below.
        const std::string id =
            db->dialect() == Database::Dialect::SQLite ? "integer primary key" : "bigserial primary key";
        db->transaction([&](Connection& c) {
            // The statement is taken as a string of its own, because the replacement edits it and
            // the fixture is constant.
            for (std::string statement : kVersion1Fixture) {
                if (const auto at = statement.find("{id}"); at != std::string::npos)
                    statement.replace(at, 4, id);
                c.execute(statement);
            }
            // The first row of a new table gets id 1, so the rows below can name class 1 and
            // assignment 1 without asking for the ids.
            c.execute("insert into classes(name, pupils, board_hash, created_at, last_active) "
                      "values ('1年1組', 2, $1, 10, 20)",
                      {boardHash("old")});
            c.execute("insert into pupils(class_id, number, token_hash) values (1, 1, $1), (1, 2, $2)",
                      {pupilHash("old", 1), pupilHash("old", 2)});
            // A seed is stored as a signed number of the same bits: -2 must be read back as 2^64 -
            // 2, one below the largest seed.
            c.execute("insert into assignments(class_id, kind, problems, seed, same_sheet, paper, created_at) "
                      "values (1, '24x3', 8, -2, 1, 0, 15)");
            // No columns are named, so the values follow the order of version 1's table:
            // assignment 1, pupil 2, position 3, then the answers and the rest.
            c.execute("insert into results values (1, 2, 3, '72', '62', '-1', 1, 0, 'carry-forgotten@1', 9, 18)");
        });
        // Shows that the hand-made database really lacks the sessions table, so that finding it
        // later is the migration's work.
        EXPECT_THROW(db->query("select count(*) from sessions"), DatabaseError);
    }

    auto store = open();
    EXPECT_EQ(store->schemaVersion(), 3);
    const auto cls = store->classByBoardHash(boardHash("old"));
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls->name, "1年1組");
    EXPECT_EQ(cls->lastActive, 20);
    EXPECT_EQ(store->pupilByTokenHash(pupilHash("old", 2))->number, 2);
    const auto assignment = store->assignment(cls->id, 1);
    ASSERT_TRUE(assignment);
    EXPECT_EQ(assignment->seed, std::numeric_limits<std::uint64_t>::max() - 1);
    EXPECT_TRUE(assignment->sameSheet);
    // Version 1 had no list of pupils. After the migration the assignment reads as one for the
    // whole class.
    EXPECT_TRUE(assignment->pupils.empty());
    const auto results = store->results(cls->id);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].firstAnswer, "62");
    EXPECT_EQ(results[0].mistakes, std::vector<std::string>{"carry-forgotten@1"});
    // What version 2 brought works, and the ids go on after the old rows.
    store->addSession(hashToken("s"), cls->id, 100);
    EXPECT_EQ(store->sessionClass(hashToken("s"), 50), cls->id);
    EXPECT_EQ(store->addAssignment(assignmentOf(cls->id, 30)), 2);
}

TEST_P(StoreTest, VersionTwoIsMigratedWithItsAssignmentsForEveryone) {
    {
        auto db = raw();
        const std::string id =
            db->dialect() == Database::Dialect::SQLite ? "integer primary key" : "bigserial primary key";
        db->transaction([&](Connection& c) {
            for (std::string statement : kVersion1Fixture) {
                if (const auto at = statement.find("{id}"); at != std::string::npos)
                    statement.replace(at, 4, id);
                c.execute(statement);
            }
            // These have no id column to fill in, so they run as they are, after the tables they
            // refer to exist.
            for (const char* statement : kVersion2Additions)
                c.execute(statement);
            c.execute("insert into classes(name, pupils, board_hash, created_at, last_active) "
                      "values ('2年3組', 4, $1, 10, 20)",
                      {boardHash("two")});
            // The counter has 64 bits because it is also passed as a value of the statement. The
            // hash helper takes an int, hence the cast.
            for (std::int64_t n = 1; n <= 4; ++n)
                c.execute("insert into pupils(class_id, number, token_hash) values (1, $1, $2)",
                          {n, pupilHash("two", static_cast<int>(n))});
            // The two differ in each flag the test reads: the first is closed and on paper, the
            // second open and later by one second, so a mix-up in the migration would show.
            c.execute("insert into assignments(class_id, kind, problems, seed, same_sheet, paper, created_at, closed) "
                      "values (1, '36x2', 10, 7, 0, 1, 15, 1), (1, '67x3', 20, 8, 0, 0, 16, 0)");
            c.execute("insert into results values (2, 4, 1, '201', '201', '-2-', 1, 1, '', 12, 18)");
            c.execute("insert into sessions values ('abc', 1, 500)");
        });
        // Version 2 has no column for pupils yet, so it can only come from the migration.
        EXPECT_THROW(db->query("select pupils from assignments"), DatabaseError);
    }

    auto store = open();
    EXPECT_EQ(store->schemaVersion(), 3);
    EXPECT_EQ(count(*raw(), "schema_version"), 1);
    const auto cls = store->classByBoardHash(boardHash("two"));
    ASSERT_TRUE(cls);
    // The lookup takes the stored text itself, and 'abc' was written directly, so nothing is
    // hashed here.
    EXPECT_EQ(store->sessionClass("abc", 100), cls->id);
    // The old assignments are for the whole class, as they were.
    const auto old = store->assignments(cls->id);
    ASSERT_EQ(old.size(), 2u);
    for (const Assignment& a : old) {
        SCOPED_TRACE(a.id);
        EXPECT_TRUE(a.pupils.empty());
        for (int n = 1; n <= 4; ++n)
            EXPECT_TRUE(a.isFor(n));
    }
    // Newest first: old[0] is assignment 2, given at 16, and old[1] is assignment 1, given at 15.
    EXPECT_EQ(old[0].kind, "67x3");
    EXPECT_FALSE(old[0].closed);
    EXPECT_TRUE(old[1].closed);
    EXPECT_TRUE(old[1].paper);
    ASSERT_EQ(store->results(cls->id).size(), 1u);
    // One for some pupils goes on after them and keeps its pupils.
    Assignment some = assignmentOf(cls->id, 30);
    // Given out of order on purpose: the list is read back sorted, as {2, 4}.
    some.pupils = {4, 2};
    const std::int64_t made = store->addAssignment(some);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(store->assignment(cls->id, made)->pupils, (std::vector<int>{2, 4}));
    // The new list belongs to assignment 3 alone, and assignment 2 is still for everyone.
    EXPECT_TRUE(store->assignment(cls->id, 2)->pupils.empty());
}

TEST_P(StoreTest, AnAssignmentsPupilsRoundTripAndNothingElseIsStored) {
    auto store = open();
    // A full class, so that 45 is a valid number and 46 is the first one beyond it.
    const std::int64_t cls = makeClass(*store, "a", 45);
    struct Case {
        const char* what;
        std::vector<int> given;
        std::vector<int> read; // what is read back
    };
    const Case kept[] = {
        {"the whole class", {}, {}},
        {"one pupil", {7}, {7}},
        {"out of order", {12, 3, 45, 1}, {1, 3, 12, 45}},
        {"the first and the last", {1, 45}, {1, 45}},
    };
    std::int64_t at = 100;
    for (const Case& c : kept) {
        SCOPED_TRACE(c.what);
        // The time rises with each case, so the newest assignment, front() of the list below, is
        // the one just added.
        Assignment a = assignmentOf(cls, at++);
        a.pupils = c.given;
        const std::int64_t id = store->addAssignment(a);
        const auto back = store->assignment(cls, id);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pupils, c.read);
        EXPECT_EQ(store->assignments(cls).front().pupils, c.read);
    }
    // Numbers below 1 and above the class size, and repeats, both side by side and apart as in {3,
    // 5, 3}.
    const std::vector<int> refused[] = {{0}, {46}, {-3}, {3, 5, 3}, {2, 2}};
    for (const std::vector<int>& pupils : refused) {
        SCOPED_TRACE(testing::PrintToString(pupils));
        Assignment a = assignmentOf(cls, at++);
        a.pupils = pupils;
        EXPECT_THROW(store->addAssignment(a), std::invalid_argument);
    }
    // Only the four accepted assignments are there: the refused ones stored nothing, not even
    // without their pupils.
    EXPECT_EQ(store->assignments(cls).size(), std::size(kept));
    // Whom it is for: its pupils, or everyone when it names none.
    Assignment some = assignmentOf(cls, 1);
    some.pupils = {2, 9};
    EXPECT_TRUE(some.isFor(2));
    EXPECT_TRUE(some.isFor(9));
    EXPECT_FALSE(some.isFor(1));
    EXPECT_FALSE(some.isFor(3));
    // An empty list names nobody and so means everyone, whatever the number.
    EXPECT_TRUE(assignmentOf(cls, 1).isFor(31));
}

TEST_P(StoreTest, DatabaseOfANewerVersionIsRefused) {
    // Opening makes the current schema, and the store is closed again before the version is
    // changed behind its back.
    open().reset();
    // One more than the version this code knows, as a later release would leave it.
    raw()->execute("update schema_version set version = 4");
    EXPECT_THROW(open(), DatabaseError);
    // The refused opening must leave the database as it was and not set the version back to 3.
    EXPECT_EQ(raw()->query("select version from schema_version").at(0).integer(0), 4);
}

TEST_P(StoreTest, ConcurrentResultsAreAllKeptOnce) {
    auto store = open();
    constexpr int kPupils = 40;
    constexpr int kProblems = 10;
    constexpr int kThreads = 8;
    const std::int64_t cls = makeClass(*store, "a", kPupils, 10);
    const std::int64_t id = store->addAssignment(assignmentOf(cls, 10));
    std::atomic<int> stored{0};
    std::atomic<int> duplicates{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Every result is sent by two threads (a tablet sending again while its
    // first request is still on the way), through two stores on the same
    // database (two instances of the service, or two processes).
    auto second = open();
    // Threads 0 to 3 use the first store and 4 to 7 the second. Thread t takes the pupils whose
    // number leaves the remainder t % 4, so threads 1 and 5 both send pupils 1, 5, 9 and so on,
    // through different stores.
    for (int t = 0; t < kThreads; ++t) {
        Store& through = t < kThreads / 2 ? *store : *second;
        // `t` is copied because the loop changes it while the threads run. `through` refers to a
        // store that outlives them, since they are joined before the test ends.
        threads.emplace_back([&, t] {
            for (int pupil = 1; pupil <= kPupils; ++pupil) {
                if (pupil % (kThreads / 2) != t % (kThreads / 2))
                    continue;
                for (int position = 1; position <= kProblems; ++position) {
                    try {
                        // Each thread sends 10 pupils' 10 results. Of the 800 calls, whichever of
                        // each pair comes first is stored and the other is a duplicate: 400 and
                        // 400.
                        const Recorded r = through.recordResult(resultOf(id, pupil, position, 100 + position));
                        (r == Recorded::Stored ? stored : duplicates)++;
                    } catch (const std::exception& e) {
                        ++failures;
                        ADD_FAILURE() << e.what();
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(stored.load(), kPupils * kProblems);
    EXPECT_EQ(duplicates.load(), kPupils * kProblems);
    const auto results = store->results(cls);
    ASSERT_EQ(results.size(), static_cast<std::size_t>(kPupils * kProblems));
    for (std::size_t i = 0; i < results.size(); ++i) {
        // Sorted by pupil and then position with ten each, the index gives both: index 23 is pupil
        // 3, problem 4.
        EXPECT_EQ(results[i].pupil, static_cast<int>(i) / kProblems + 1);
        EXPECT_EQ(results[i].position, static_cast<int>(i) % kProblems + 1);
    }
    // Times run from 101 to 110 and arrive in no fixed order. The class must keep the latest, not
    // the one written last.
    EXPECT_EQ(store->classByBoardHash(boardHash("a"))->lastActive, 100 + kProblems);
}

TEST_P(StoreTest, BackupIsAStoreOfTheSameData) {
    auto store = open();
    const std::int64_t cls = makeClass(*store, "a", 10);
    const std::int64_t id = store->addAssignment(assignmentOf(cls, 10, 0xfedcba9876543210ULL));
    for (int pupil = 1; pupil <= 10; ++pupil)
        store->recordResult(resultOf(id, pupil, 1, 20));
    const std::string backup = (dir_.path() / "backups" / "copy.db").string();
    // The store copies only SQLite databases itself, so on PostgreSQL the call has to fail
    // clearly, and the rest of the test does not apply.
    if (GetParam() == Backend::PostgreSQL) {
        EXPECT_THROW(store->backupTo(backup), DatabaseError);
        return;
    }
    // Others write while the copy is taken; it holds one moment of theirs.
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        // Positions start at 2 because position 1 is already recorded for each pupil, and the
        // pupil number runs through 1 to 10. The limit of 200 ends the loop even if the copy takes
        // long.
        for (int position = 2; writing && position <= 200; ++position)
            store->recordResult(resultOf(id, 1 + position % 10, position, 30));
    });
    store->backupTo(backup);
    writing = false;
    writer.join();
    // No unfinished file may stay beside the finished copy.
    EXPECT_FALSE(fs::exists(backup + ".part"));

    auto copy = Store::open("sqlite:" + backup);
    EXPECT_EQ(copy->schemaVersion(), 3);
    const auto cls2 = copy->classByBoardHash(boardHash("a"));
    ASSERT_TRUE(cls2);
    EXPECT_EQ(copy->assignment(cls, id)->seed, 0xfedcba9876543210ULL);
    const auto original = store->results(cls);
    const auto copied = copy->results(cls);
    // The ten results from before the writer started must be in the copy. The original was read
    // after the writer had ended, so it holds at least as much as the copy.
    ASSERT_GE(copied.size(), 10u);
    ASSERT_LE(copied.size(), original.size());
    for (const Result& r : copied) {
        // The order of the two lists cannot be matched by index when some results are missing from
        // the copy, so each one is looked up by pupil and position.
        const auto same = std::find_if(original.begin(), original.end(),
                                       [&](const Result& o) { return o.pupil == r.pupil && o.position == r.position; });
        ASSERT_NE(same, original.end());
        expectSameResult(r, *same);
    }
    // The copy is a database of its own: writing there leaves the original.
    copy->recordResult(resultOf(id, 10, 999, 40));
    EXPECT_EQ(store->results(cls).size(), original.size());
    // Taken again over the first copy, whose write-ahead log was left beside
    // it (as after a crash): the new copy is read without it.
    const std::string wal = backup + "-wal";
    // SQLite removes the log when the last connection closes, so it is saved while the copy is
    // still open and put back after the close.
    ASSERT_TRUE(fs::exists(wal));
    fs::copy_file(wal, backup + ".left");
    copy.reset();
    fs::rename(backup + ".left", wal);
    store->backupTo(backup);
    EXPECT_FALSE(fs::exists(wal));
    copy = Store::open("sqlite:" + backup);
    // All of the original's results and no more: a replayed old log could have brought back the
    // extra result at position 999 or damaged the copy.
    EXPECT_EQ(copy->results(cls).size(), original.size());
}

TEST_P(StoreTest, RefusedStatementsAreFaultsAndTheConnectionGoesOn) {
    open().reset();
    auto db = raw();
    EXPECT_THROW(db->query("selec 1"), DatabaseError);
    EXPECT_THROW(db->query("select * from no_such_table"), DatabaseError);
    // Two placeholders and one value: the missing one must be an error and not be taken as null.
    EXPECT_THROW(db->query("select $1 + $2", {std::int64_t{1}}), DatabaseError);
    // One call takes one statement. If the second were dropped silently, a caller would believe
    // that both had run.
    EXPECT_THROW(db->execute("delete from classes; delete from pupils"), DatabaseError);
    EXPECT_THROW(db->execute(""), DatabaseError);
    // There is no class 99, so the foreign key refuses the row.
    EXPECT_THROW(db->execute("insert into pupils(class_id, number, token_hash) values (99, 1, 'h')"), DatabaseError);
    // A failed transaction leaves nothing behind.
    EXPECT_THROW(db->transaction([](Connection& c) {
        c.execute("insert into classes(name, pupils, board_hash, created_at, last_active) values ('x', 1, 'h', 1, 1)");
        // The same board hash as the row before breaks its uniqueness, so the first insert must be
        // undone too.
        c.execute("insert into classes(name, pupils, board_hash, created_at, last_active) values ('y', 1, 'h', 1, 1)");
    }),
                 DatabaseError);
    EXPECT_THROW(db->transaction([](Connection& c) {
        c.execute("insert into classes(name, pupils, board_hash, created_at, last_active) values ('x', 1, 'h', 1, 1)");
        // An exception that has nothing to do with the database also undoes the transaction, and
        // reaches the caller unchanged.
        throw std::runtime_error("the caller's own failure");
    }),
                 std::runtime_error);
    EXPECT_EQ(count(*db, "classes"), 0);
    // A negative number, text beyond ASCII and a null go out as parameters and come back, on the
    // same connection that has seen all the failures above.
    const auto row = db->query("select $1, $2, $3", {std::int64_t{-7}, std::string("ひらがな"), Value{}}).at(0);
    EXPECT_EQ(row.integer(0), -7);
    EXPECT_EQ(row.text(1), "ひらがな");
    EXPECT_TRUE(row.isNull(2));
}

TEST(PostgresDatabase, StatementPastItsTimeOutIsUnavailable) {
    auto db = Database::open(postgres().uri());
    // The sleep is longer than the time a statement is allowed, so it is cut off. The next query
    // shows that the database object can still be used.
    EXPECT_THROW(db->query("select pg_sleep(10)"), Unavailable);
    EXPECT_EQ(db->query("select 1").at(0).integer(0), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const testing::TestParamInfo<Backend>& info) {
                             // Gives the two runs readable names in place of the index GoogleTest
                             // would use.
                             return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
                         });

TEST(SqliteStore, FolderAndFileAreTheUsersAlone) {
    TempDir dir;
    const fs::path folder = dir.path() / "data" / "rikomin";
    const fs::path file = folder / "rikomin.db";
    auto store = Store::open("sqlite:" + file.string());
    store->createClass("組", 1, boardHash("a"), pupilHashes("a", 1), 1);
    struct stat info {};
    // Neither folder existed, so both were made on opening. The mask keeps the permission bits and
    // drops the file type.
    for (const fs::path& made : {dir.path() / "data", folder}) {
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    // The log beside the database holds the same data and needs the same mode. It exists here
    // because the store is still open.
    for (const fs::path& made : {file, fs::path(file.string() + "-wal")}) {
        ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << made;
    }
    // A folder that was there is left as it was.
    ASSERT_EQ(::stat(dir.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u); // mkdtemp's
    // Write-ahead logging is recorded in the file itself, so another connection can read the mode
    // from it.
    const auto mode = Database::open("sqlite:" + file.string())->query("PRAGMA journal_mode");
    EXPECT_EQ(mode.at(0).text(0), "wal");
}

TEST(SqliteStore, PlaceholdersAreRewrittenOutsideQuotesOnly) {
    struct Case {
        const char* from;
        const char* to;
    };
    // A dollar sign counts only when digits follow and it stands outside quotes and comments. A
    // doubled quote does not end a text, a line comment ends at the line break, and an unclosed
    // quote runs to the end.
    const Case cases[] = {
        {"select $1", "select ?1"},
        {"values ($1, $2, $10)", "values (?1, ?2, ?10)"},
        {"select '$1', $1", "select '$1', ?1"},
        {"select 'it''s $2', $3", "select 'it''s $2', ?3"},
        {"select \"$1\" from t where a = $1", "select \"$1\" from t where a = ?1"},
        {"select $1 -- $2\n, $3", "select ?1 -- $2\n, ?3"},
        {"select /* $1 */ $2", "select /* $1 */ ?2"},
        {"select $a, $", "select $a, $"},
        {"select 'open $1", "select 'open $1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sqlitePlaceholders(c.from), c.to) << c.from;
}

TEST(SqliteStore, LockedOrUnreachableFileIsUnavailable) {
    TempDir dir;
    const std::string where = "sqlite:" + (dir.path() / "rikomin.db").string();
    auto store = Store::open(where);
    const std::int64_t cls = store->createClass("組", 1, boardHash("a"), pupilHashes("a", 1), 1);
    // Another program (a connection of SQLite's own, outside the store)
    // holding the write lock past the busy time-out.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "rikomin.db").c_str(), &other), SQLITE_OK);
    // "begin immediate" takes the write lock at once, and the update stays uncommitted until the
    // commit below.
    ASSERT_EQ(sqlite3_exec(other, "begin immediate; update classes set last_active = 2", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The call waits for the lock only as long as the busy time-out allows, then fails as
    // Unavailable, which tells the caller that trying later can help.
    EXPECT_THROW(store->addSession(hashToken("s"), cls, 10), Unavailable);
    // Readers go on meanwhile (WAL), seeing what was committed.
    EXPECT_EQ(store->classByBoardHash(boardHash("a"))->lastActive, 1);
    EXPECT_EQ(sqlite3_exec(other, "commit", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Writing works again once the lock is gone.
    store->addSession(hashToken("s"), cls, 10);
    EXPECT_EQ(store->sessionClass(hashToken("s"), 0), cls);
    // /dev/null is not a folder, so no file can be made beneath it, whatever rights the test runs
    // with.
    EXPECT_THROW(Store::open("sqlite:/dev/null/rikomin.db"), Unavailable);
}

TEST(Store, UnknownAddressesAreRefused) {
    // Apart from the empty address: an unsupported kind of database, a path without its prefix,
    // and a prefix without a path.
    for (const char* where : {"", "mysql://localhost/x", "/tmp/rikomin.db", "sqlite:"})
        EXPECT_THROW(Store::open(where), DatabaseError) << where;
}

// The server away and back: calls fail as Unavailable, soon and not in a
// hang, and the same store works again when the server is back.
class PostgresAway : public testing::Test {
protected:
    void SetUp() override {
        // The folder is not used for PostgreSQL. It is passed because the helper serves both
        // backends.
        where_ = freshDatabase(Backend::PostgreSQL, dir_);
        store_ = Store::open(where_);
        cls_ = store_->createClass("3年2組", 2, boardHash("a"), pupilHashes("a", 2), 10);
        assignment_ = store_->addAssignment(assignmentOf(cls_, 10));
        // One stored result gives each test something to find again after the server has been
        // away.
        ASSERT_EQ(store_->recordResult(resultOf(assignment_, 1, 1, 20)), Recorded::Stored);
    }

    // Not a speed target: a bound far above the one to three seconds the
    // time-outs give, to tell an answer from a hang.
    template <class Call> void expectUnavailableSoon(Call call) {
        // The steady clock is not moved by changes to the system time, so the measured wait is
        // real.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(call(), Unavailable);
        const auto took = std::chrono::steady_clock::now() - start;
        // The number in the name keeps the times of several calls in one test apart, since a
        // property recorded again under the same name replaces the first.
        RecordProperty("unavailable_after_ms_" + std::to_string(++calls_),
                       static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        EXPECT_LT(took, std::chrono::seconds(15));
    }

    TempDir dir_;
    std::string where_;
    std::unique_ptr<Store> store_;
    std::int64_t cls_ = 0;
    std::int64_t assignment_ = 0;
    int calls_ = 0;
};

TEST_F(PostgresAway, StoppedServerIsUnavailableUntilStartedAgain) {
    // The store is already open and has used its connection, so the first call below meets one
    // that the stopped server has closed.
    postgres().stop();
    expectUnavailableSoon([&] { store_->results(cls_); });
    expectUnavailableSoon([&] { store_->recordResult(resultOf(assignment_, 2, 1, 30)); });
    expectUnavailableSoon([&] { Store::open(where_); });

    postgres().start();
    // The same store object is used on, with no reopening, and the result recorded in SetUp has
    // survived the stop.
    EXPECT_EQ(store_->results(cls_).size(), 1u);
    // Stored and not Duplicate: the attempt made while the server was down left nothing behind.
    EXPECT_EQ(store_->recordResult(resultOf(assignment_, 2, 1, 30)), Recorded::Stored);
    EXPECT_EQ(store_->recordResult(resultOf(assignment_, 1, 1, 31)), Recorded::Duplicate);

    // Restarted between two calls: the connections kept from before are
    // found closed and made again, and the first call after succeeds.
    postgres().stop();
    // No call is made while the server is down, so the store has had no chance to notice that its
    // connections are dead.
    postgres().start();
    EXPECT_EQ(store_->results(cls_).size(), 2u);
}

TEST_F(PostgresAway, ServerThatDoesNotAnswerIsUnavailable) {
    // A frozen server still holds its sockets open, so nothing reports a closed connection. Only
    // the store's own time-outs can end the wait.
    postgres().pause();
    // A statement on a connection already made, then a new connection.
    expectUnavailableSoon([&] { store_->results(cls_); });
    expectUnavailableSoon([&] { store_->classByBoardHash(boardHash("a")); });
    // The server is shared with the other tests, so it must be running again before this one ends.
    postgres().resume();
    EXPECT_EQ(store_->results(cls_).size(), 1u);
    // The store recovers for writing as well as reading, without being opened anew.
    EXPECT_EQ(store_->recordResult(resultOf(assignment_, 2, 1, 30)), Recorded::Stored);
}

} // namespace
