// Time to fill one sheet, for every kind and every problem-count choice, with
// a fixed seed so runs compare. Each iteration fills a new sheet over what the
// previous one left, as the clicks of the program do.

#include "generation/driver.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace {

using generation::KindId;

struct NamedKind {
    KindId id;
    std::string_view name; // ASCII, for filtering with --benchmark_filter
};

constexpr std::array<NamedKind, generation::kKindCount> kKinds{{
    {KindId::K33x2, "33x2"},
    {KindId::K63x2, "63x2"},
    {KindId::K36x2, "36x2"},
    {KindId::K66x3, "66x3"},
    {KindId::K34x3, "34x3"},
    {KindId::K67x3, "67x3"},
    {KindId::K3sx, "3sx"},
    {KindId::K6sx, "6sx"},
    {KindId::Kssx, "ssx"},
    {KindId::K333x2, "333x2"},
    {KindId::K336x2, "336x2"},
    {KindId::K363x2, "363x2"},
    {KindId::K366x2, "366x2"},
    {KindId::K342x3, "342x3"},
    {KindId::K334x3, "334x3"},
    {KindId::Ksssx, "sssx"},
}};

constexpr std::array kProblemCounts{10, 15, 20, 25, 30, 40};

void fillSheets(benchmark::State& bench, KindId id, int choice) {
    const generation::Kind& kind = generation::kind(id);
    auto state = std::make_unique<generation::GenerationState>();
    generation::Random random = generation::Random::withFixedSeed(20211023);
    const auto itemIndex = [choice] { return choice; };
    for (auto _ : bench) {
        generation::fillSheet(kind, itemIndex, random, *state);
        benchmark::DoNotOptimize(state->ProblemTable.at(1));
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations());
}

const bool registered = [] {
    for (const NamedKind& named : kKinds) {
        for (int choice = 0; choice < generation::kChoiceCount; ++choice) {
            const std::string name = "fillSheet/" + std::string(named.name) + "/" +
                                     std::to_string(kProblemCounts[static_cast<std::size_t>(choice)]);
            benchmark::RegisterBenchmark(name.c_str(), fillSheets, named.id, choice)->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

} // namespace
