#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace generation {

// A bijective 64-bit mixer (splitmix64 finaliser): nearby inputs give
// unrelated outputs, so consecutive clock ticks or counters make unrelated seeds.
constexpr std::uint64_t mixSeed(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// xoshiro256** (Blackman and Vigna): 256 bits of state, a period of
// 2^256 - 1, and a few instructions per output. A fill reseeds for every
// section and draws thousands of digits per sheet, so both the seeding (four
// words from splitmix64, where a Mersenne Twister fills 312) and each draw
// stay cheap.
class Xoshiro256 {
public:
    explicit Xoshiro256(std::uint64_t seed = 0) { this->seed(seed); }

    void seed(std::uint64_t seed) {
        for (std::uint64_t& word : state_) {
            seed += 0x9e3779b97f4a7c15ULL;
            word = mixSeed(seed);
        }
    }

    std::uint64_t operator()() {
        const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotl(state_[3], 45);
        return result;
    }

private:
    static constexpr std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::array<std::uint64_t, 4> state_{};
};

// The one random source of the fills: rnd(n) and rndReal() draw from the same
// generator, reseed() starts a new sequence from a seed source. Production uses
// the clock; tests and benchmarks pass a fixed seed source.
//
// The draws are computed here from the raw 64-bit engine output rather than by
// the standard distributions, whose algorithms differ between standard
// libraries, so a fixed seed gives the same sheets on every platform.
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
    // Uniform on 0 .. n - 1, without modulo bias; n of 1 or less yields 0.
    std::int32_t rnd(std::int32_t n) {
        if (n <= 1)
            return 0;
        // Multiply-and-shift maps a 64-bit output onto 0..n-1 (Lemire's
        // method); the few outputs whose low half falls below 2^64 mod n are
        // drawn again, so every value comes equally often. The division runs
        // only on that rare path.
        const auto range = static_cast<std::uint64_t>(n);
        unsigned __int128 product = static_cast<unsigned __int128>(engine_()) * range;
        auto low = static_cast<std::uint64_t>(product);
        if (low < range) {
            const std::uint64_t rejectBelow = (0 - range) % range;
            while (low < rejectBelow) {
                product = static_cast<unsigned __int128>(engine_()) * range;
                low = static_cast<std::uint64_t>(product);
            }
        }
        return static_cast<std::int32_t>(product >> 64);
    }
    // Uniform on [0, 1), in steps of 2^-53: the top 53 bits fill a double's
    // mantissa exactly.
    double rndReal() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

    // A fresh seed from the clock on every call, even within one clock tick.
    static std::uint64_t clockSeed();

private:
    SeedSource source_;
    Xoshiro256 engine_;
};

} // namespace generation
