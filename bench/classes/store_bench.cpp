// The class store under the load of a class at work: 40 pupils sending 40
// results each (one statement and one commit per result, as the service
// records them), from one thread and from the 8 threads a server gives its
// store calls; and the board's read of one class's results with a school
// year of them stored (for that class and for nine others).
//
// SQLite runs on a file in the temporary folder with synchronous=FULL (a
// commit waits for the disk); the private PostgreSQL server runs without
// fsync (private_postgres.py), so its figures leave out the disk.

#include "classes/store.h"
#include "classes/tokens.h"
#include "private_postgres.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace classes;
namespace fs = std::filesystem;

constexpr int kPupils = 40;
constexpr int kProblems = 40;
// A school year: 190 days of one 20-problem assignment for 35 pupils, in
// each of ten classes (133 000 results a class).
constexpr int kYearClasses = 10;
constexpr int kYearAssignments = 190;
constexpr int kYearPupils = 35;
constexpr int kYearProblems = 20;

enum Backend { kSQLite, kPostgreSQL };

class Places {
public:
    ~Places() {
        postgres_.reset();
        if (!folder_.empty())
            fs::remove_all(folder_);
    }

    std::string fresh(Backend backend) {
        ++made_;
        if (backend == kPostgreSQL) {
            if (!postgres_)
                postgres_ = std::make_unique<PrivatePostgres>();
            return postgres_->createDatabase("bench_" + std::to_string(made_));
        }
        if (folder_.empty()) {
            std::string pattern = (fs::temp_directory_path() / "rikomin-store-bench-XXXXXX").string();
            if (!::mkdtemp(pattern.data()))
                throw std::runtime_error("mkdtemp failed");
            folder_ = pattern;
        }
        return "sqlite:" + (folder_ / ("bench" + std::to_string(made_) + ".db")).string();
    }

private:
    std::unique_ptr<PrivatePostgres> postgres_;
    fs::path folder_;
    int made_ = 0;
};

Places& places() {
    static Places places;
    return places;
}

std::int64_t makeClass(Store& store, const std::string& tag, int pupils) {
    std::vector<std::string> hashes;
    for (int n = 1; n <= pupils; ++n)
        hashes.push_back(hashToken(tag + " pupil " + std::to_string(n)));
    return store.createClass("3年2組", pupils, hashToken("board " + tag), hashes, 1);
}

std::int64_t addAssignment(Store& store, std::int64_t cls, std::int64_t at) {
    Assignment a;
    a.classId = cls;
    a.kind = "67x3";
    a.problems = kProblems;
    a.seed = 0x9e3779b97f4a7c15ULL + static_cast<std::uint64_t>(at);
    a.createdAt = at;
    return store.addAssignment(a);
}

Result resultOf(std::int64_t assignment, int pupil, int position) {
    Result r;
    r.assignmentId = assignment;
    r.pupil = pupil;
    r.position = position;
    r.answer = "201";
    r.firstAnswer = "191";
    r.firstCarries = "-2-";
    r.right = true;
    r.mistakes = {"carry-forgotten@1"};
    r.seconds = 31;
    r.receivedAt = 1000 + position;
    return r;
}

// 40 x 40 results of a new assignment per iteration, from `threads` threads
// (pupils shared out among them).
void recordClass(benchmark::State& state) {
    const auto backend = static_cast<Backend>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    auto store = Store::open(places().fresh(backend));
    const std::int64_t cls = makeClass(*store, "bench", kPupils);
    std::int64_t at = 10;
    for (auto _ : state) {
        const std::int64_t assignment = addAssignment(*store, cls, ++at);
        std::vector<std::thread> workers;
        std::atomic<int> stored{0};
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                for (int pupil = 1 + t; pupil <= kPupils; pupil += threads)
                    for (int position = 1; position <= kProblems; ++position)
                        stored += store->recordResult(resultOf(assignment, pupil, position)) == Recorded::Stored;
            });
        }
        for (std::thread& worker : workers)
            worker.join();
        if (stored != kPupils * kProblems)
            state.SkipWithError("results lost");
    }
    state.SetItemsProcessed(state.iterations() * kPupils * kProblems);
    state.counters["results_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kPupils * kProblems), benchmark::Counter::kIsRate);
}

// The year's results, written in bulk (one statement an assignment, one
// transaction a class) straight into the tables.
void fillYear(const std::string& where, Store& store, std::vector<std::int64_t>& classIds) {
    for (int c = 0; c < kYearClasses; ++c) {
        const std::int64_t cls = makeClass(store, "year " + std::to_string(c), kYearPupils);
        classIds.push_back(cls);
        std::vector<std::int64_t> assignments;
        for (int a = 0; a < kYearAssignments; ++a)
            assignments.push_back(addAssignment(store, cls, 100 + a));
        auto db = Database::open(where);
        db->transaction([&](Connection& connection) {
            for (const std::int64_t assignment : assignments)
                connection.execute(
                    "with recursive pupil(n) as (select 1 union all select n + 1 from pupil where n < $2), "
                    "problem(n) as (select 1 union all select n + 1 from problem where n < $3) "
                    "insert into results(assignment_id, pupil, position, answer, first_answer, first_carries, "
                    "\"right\", first_right, mistakes, seconds, received_at) "
                    "select $1, pupil.n, problem.n, '201', '191', '-2-', 1, 0, 'carry-forgotten@1', 31, 5000 "
                    "from pupil, problem",
                    {assignment, std::int64_t{kYearPupils}, std::int64_t{kYearProblems}});
        });
    }
}

// A year's database of each backend, filled once for the runs that read it.
struct Year {
    std::unique_ptr<Store> store;
    std::int64_t cls = 0;
    std::int64_t lastAssignment = 0;
};

Year& year(Backend backend) {
    places(); // made first, so it ends after the stores (its server with them)
    static Year years[2];
    Year& y = years[backend];
    if (!y.store) {
        const std::string where = places().fresh(backend);
        y.store = Store::open(where);
        std::vector<std::int64_t> classIds;
        fillYear(where, *y.store, classIds);
        y.cls = classIds[kYearClasses / 2];
        y.lastAssignment = y.store->assignments(y.cls).at(0).id;
    }
    return y;
}

// Every result of the class (the CSV), or those of its newest assignment
// (a board's poll).
void readYear(benchmark::State& state) {
    Year& y = year(static_cast<Backend>(state.range(0)));
    const bool whole = state.range(1) != 0;
    std::size_t read = 0;
    for (auto _ : state) {
        const auto results = whole ? y.store->results(y.cls) : y.store->assignmentResults(y.cls, y.lastAssignment);
        read = results.size();
        benchmark::DoNotOptimize(results.data());
    }
    const int expected = (whole ? kYearAssignments : 1) * kYearPupils * kYearProblems;
    if (read != static_cast<std::size_t>(expected))
        state.SkipWithError("not the results expected");
    state.counters["results"] = static_cast<double>(read);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(read));
}

BENCHMARK(recordClass)
    ->ArgNames({"postgres", "threads"})
    ->Args({kSQLite, 1})
    ->Args({kSQLite, 8})
    ->Args({kPostgreSQL, 1})
    ->Args({kPostgreSQL, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(readYear)
    ->ArgNames({"postgres", "whole_year"})
    ->Args({kSQLite, 1})
    ->Args({kSQLite, 0})
    ->Args({kPostgreSQL, 1})
    ->Args({kPostgreSQL, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace
