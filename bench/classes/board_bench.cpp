// Time to make a class's board from the stored rows, as board.json is polled
// every few seconds by each teacher's page: a full class (40 pupils, each
// their own sheet of 40 problems, every result in), alone and behind nine
// older assignments; and its JSON and CSV. The target is well under 50 ms
// for the full 40 × 40 board.

#include "classes/board.h"
#include "classes/marking.h"
#include "classes/sheet_problems.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace classes;

constexpr std::int64_t kNow = 1'765'900'000;
constexpr int kPupils = 40;
constexpr int kProblems = 40;

ClassInfo fullClass() {
    ClassInfo c;
    c.id = 1;
    c.name = "3年2組";
    c.pupils = kPupils;
    return c;
}

// `count` assignments of mixed two-digit kinds, the newest first, with every
// pupil's every result in: one first try in five wrong at the ones.
struct Rows {
    std::vector<Assignment> assignments;
    std::vector<Result> results;
};

Rows rows(int count) {
    Rows out;
    std::mt19937 random(7);
    for (int i = 0; i < count; ++i) {
        Assignment a;
        a.id = count - i;
        a.classId = 1;
        a.kind = i % 2 == 0 ? "ssx" : "sssx";
        a.problems = kProblems;
        a.seed = 1000 + static_cast<std::uint64_t>(i);
        a.createdAt = kNow - 3600 * i;
        a.closed = i > 0;
        out.assignments.push_back(a);
        for (int pupil = 1; pupil <= kPupils; ++pupil) {
            const std::vector<generation::Problem> sheet =
                sheetProblems(*generation::findKind(a.kind), a.problems, a.seed, pupil);
            for (int position = 1; position <= kProblems; ++position) {
                const generation::Problem& p = sheet[static_cast<std::size_t>(position - 1)];
                const std::string product = std::to_string(p.multiplicand * p.multiplier);
                std::string first = product;
                if (random() % 5 == 0)
                    first.back() = first.back() == '9' ? '0' : static_cast<char>(first.back() + 1);
                const Marked m = mark(p.multiplicand, p.multiplier, product, first, "");
                out.results.push_back({a.id, pupil, position, product, first, "", m.right, m.firstRight, m.mistakes, 30,
                                       kNow - 3600 * i + pupil * 40 + position});
            }
        }
    }
    return out;
}

void BM_BuildBoard(benchmark::State& state) {
    const Rows r = rows(static_cast<int>(state.range(0)));
    const ClassInfo c = fullClass();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildBoard(c, r.assignments, r.results, kNow));
    state.SetLabel(std::to_string(r.results.size()) + " results");
}
BENCHMARK(BM_BuildBoard)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_BoardJson(benchmark::State& state) {
    const Rows r = rows(1);
    const Board board = buildBoard(fullClass(), r.assignments, r.results, kNow);
    for (auto _ : state)
        benchmark::DoNotOptimize(boardJson(board));
    state.SetLabel(std::to_string(boardJson(board).size()) + " bytes");
}
BENCHMARK(BM_BoardJson)->Unit(benchmark::kMillisecond);

void BM_BoardCsv(benchmark::State& state) {
    const Rows r = rows(1);
    const Board board = buildBoard(fullClass(), r.assignments, r.results, kNow);
    for (auto _ : state)
        benchmark::DoNotOptimize(boardCsv(board));
    state.SetLabel(std::to_string(boardCsv(board).size()) + " bytes");
}
BENCHMARK(BM_BoardCsv)->Unit(benchmark::kMillisecond);

// Marking alone: one problem as each result arrives.
void BM_Mark(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(mark(367, 3, "1101", "1901", "-22-"));
}
BENCHMARK(BM_Mark);

} // namespace
