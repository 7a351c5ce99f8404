#pragma once

#include <cstdint>
#include <functional>
#include <random>

namespace generation {

// The one random source of the fills: rnd(n) and rndReal() draw from the same
// generator, reseed() starts a new sequence from a seed source. Production uses
// the clock; tests and benchmarks pass a fixed seed source.
class Random {
public:
    using SeedSource = std::function<std::uint64_t()>;

    // Seeds from the high-resolution clock, mixed so that reseeds made
    // microseconds apart still start different sequences.
    Random();
    // Seeds from the given source at construction and at every reseed().
    explicit Random(SeedSource source);
    // A deterministic source: seed, seed + 1, seed + 2, ... (each mixed).
    static Random withFixedSeed(std::uint64_t seed);

    void reseed();
    // Uniform on 0 .. n - 1; n must be at least 1.
    std::int32_t rnd(std::int32_t n);
    // Uniform on [0, 1).
    double rndReal();

    static std::uint64_t clockSeed();

private:
    SeedSource source_;
    std::mt19937_64 engine_;
};

} // namespace generation
