#include "random.h"

#include <atomic>
#include <chrono>
#include <utility>

namespace generation {

Random::Random() : Random(&Random::clockSeed) {}

Random::Random(SeedSource source) : source_(std::move(source)), engine_(source_()) {}

Random Random::withFixedSeed(std::uint64_t seed) {
    return Random([next = seed]() mutable { return mixSeed(next++); });
}

void Random::reseed() {
    engine_.seed(source_());
}

std::uint64_t Random::clockSeed() {
    // Two reseeds can fall into the same clock tick; the counter keeps their
    // seeds apart, the clock keeps runs of the program apart.
    static std::atomic<std::uint64_t> calls{0};
    const auto ticks = static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return mixSeed(ticks + mixSeed(calls.fetch_add(1, std::memory_order_relaxed)));
}

} // namespace generation
