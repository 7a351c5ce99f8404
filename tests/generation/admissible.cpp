#include "admissible.h"

#include <stdexcept>
#include <string>

namespace gentest {

namespace {

// The column quantities of multiplicand 100·h + 10·t + u times m (h = 0 for a
// two-digit multiplicand), in the words of the carry rules.
struct Columns {
    int ones;        // ones product
    int tens;        // tens product
    int tensColumn;  // tens product plus the carry of the ones
    int tensSum;     // carry of the ones plus the last digit of the tens product
    int hundredsSum; // carry of the tens product plus the last digit of the hundreds product
    int product;
};

Columns columns(int u, int t, int h, int m) {
    const int carry = u * m / 10;
    return {u * m, t * m, carry + t * m, carry + t * m % 10, t * m / 10 + h * m % 10, (100 * h + 10 * t + u) * m};
}

struct Digits {
    int from;
    int to; // inclusive
};

// One rule, or one branch of a mixed rule: its draw ranges, its tests, and
// the chance that an attempt uses it.
struct Branch {
    Digits u, t, h, m;
    bool (*passes)(const Columns&);
    double share = 1.0;
    // Relative chance of each drawn ones digit; null for uniform draws.
    double (*onesWeight)(int u) = nullptr;
};

// "63×2" turns most drawn zeros into 1..4: 0 with chance 3/50, 1..4 with 47/200.
double ones63x2(int u) {
    return u == 0 ? 3.0 / 50.0 : 47.0 / 200.0;
}

constexpr Digits none{0, 0};

const Branch b33x2{{0, 4}, {1, 5}, none, {2, 6}, [](const Columns& c) { return c.ones <= 9 && c.tens <= 9; }};
const Branch b63x2{{0, 4}, {1, 8},   none, {2, 6}, [](const Columns& c) { return c.tens >= 10 && c.ones <= 9; },
                   1.0,    &ones63x2};
const Branch b36x2{
    {1, 9}, {1, 5}, none, {2, 9}, [](const Columns& c) { return c.ones >= 10 && c.tens <= 9 && c.tensColumn <= 9; }};
const Branch b66x3{
    {1, 9}, {1, 5}, none, {2, 9}, [](const Columns& c) { return c.ones >= 10 && c.tens >= 10 && c.tensSum <= 9; }};
const Branch b34x3{
    {2, 9}, {1, 3}, none, {3, 9}, [](const Columns& c) { return c.ones >= 10 && c.tens <= 9 && c.product >= 100; }};
const Branch b67x3{
    {1, 9}, {1, 9}, none, {1, 9}, [](const Columns& c) { return c.ones >= 10 && c.tens >= 10 && c.tensSum >= 10; }};
const Branch bSsx2{{0, 4}, {1, 5}, none, {2, 6}, [](const Columns& c) { return c.tens >= 10 && c.ones <= 9; }};
const Branch bSsx5{
    {1, 9}, {1, 9}, none, {1, 9}, [](const Columns& c) { return c.ones >= 10 && c.tens <= 9 && c.tensColumn >= 10; }};

const Branch b3sx1{{0, 8}, {1, 9}, none, {2, 9}, [](const Columns& c) { return c.ones <= 9 && c.tens <= 9; }, 0.3};
const Branch b3sx2{
    {1, 9}, {1, 9}, none, {2, 9}, [](const Columns& c) { return c.ones >= 10 && c.tens <= 9 && c.tensColumn <= 9; },
    0.35};
const Branch b3sx3{
    {1, 9}, {1, 9}, none, {2, 9}, [](const Columns& c) { return c.ones >= 10 && c.tens <= 9 && c.tensColumn >= 10; },
    0.35};
const Branch b6sx1{{0, 8}, {1, 9}, none, {2, 9}, [](const Columns& c) { return c.ones <= 9 && c.tens >= 10; }, 0.3};
const Branch b6sx2{
    {1, 9}, {1, 9}, none, {2, 9}, [](const Columns& c) { return c.ones >= 10 && c.tens >= 10 && c.tensSum <= 9; },
    0.35};
const Branch b6sx3{
    {1, 9}, {1, 9}, none, {2, 9}, [](const Columns& c) { return c.ones >= 10 && c.tens >= 10 && c.tensSum >= 10; },
    0.35};

constexpr Digits hundreds{1, 9};
const Branch b333x2{{0, 5}, {0, 5}, hundreds, {2, 7}, [](const Columns& c) { return c.ones <= 9 && c.tens <= 9; }};
const Branch b336x2{
    {0, 9}, {0, 9}, hundreds, {2, 9}, [](const Columns& c) { return c.ones >= 10 && c.tens <= 9 && c.tensSum <= 9; }};
const Branch b363x2{{0, 9}, {0, 9}, hundreds, {2, 9}, [](const Columns& c) {
                        return c.ones <= 9 && c.tens >= 10 && c.hundredsSum <= 9;
                    }};
const Branch b366x2{{1, 9}, {1, 9}, hundreds, {2, 9}, [](const Columns& c) {
                        return c.ones >= 10 && c.tens >= 10 && c.tensSum <= 9 && c.hundredsSum <= 9;
                    }};
const Branch b342x3{{1, 9}, {1, 9}, hundreds, {2, 9}, [](const Columns& c) {
                        return c.ones >= 10 && c.tens >= 10 && (c.tensSum >= 10) != (c.hundredsSum >= 10);
                    }};
const Branch b334x3{{1, 9}, {1, 9}, hundreds, {2, 9}, [](const Columns& c) {
                        return c.ones >= 10 && c.tens >= 10 && c.tensSum >= 10 && c.hundredsSum >= 10;
                    }};

const std::map<std::string_view, std::vector<Branch>>& oracles() {
    static const std::map<std::string_view, std::vector<Branch>> table{
        {"33x2", {b33x2}},
        {"63x2", {b63x2}},
        {"36x2", {b36x2}},
        {"66x3", {b66x3}},
        {"34x3", {b34x3}},
        {"67x3", {b67x3}},
        {"ssx2", {bSsx2}},
        {"ssx5", {bSsx5}},
        {"3sx", {b3sx1, b3sx2, b3sx3}},
        {"3sx1", {b3sx1}},
        {"3sx2", {b3sx2}},
        {"3sx3", {b3sx3}},
        {"6sx", {b6sx1, b6sx2, b6sx3}},
        {"6sx1", {b6sx1}},
        {"6sx2", {b6sx2}},
        {"6sx3", {b6sx3}},
        {"333x2", {b333x2}},
        {"336x2", {b336x2}},
        {"363x2", {b363x2}},
        {"366x2", {b366x2}},
        {"342x3", {b342x3}},
        {"334x3", {b334x3}},
    };
    return table;
}

// A branch taken on its own gets its full share; inside a mixed rule the
// share is the chance of picking it.
ExpectedSet compute(const std::vector<Branch>& branches) {
    ExpectedSet result;
    for (const Branch& branch : branches) {
        const double share = branches.size() == 1 ? 1.0 : branch.share;
        std::map<Key, double> weights;
        double total = 0;
        for (int u = branch.u.from; u <= branch.u.to; ++u) {
            for (int t = branch.t.from; t <= branch.t.to; ++t) {
                for (int h = branch.h.from; h <= branch.h.to; ++h) {
                    for (int m = branch.m.from; m <= branch.m.to; ++m) {
                        if (!branch.passes(columns(u, t, h, m))) {
                            continue;
                        }
                        const Key key{100 * h + 10 * t + u, m};
                        const double weight = branch.onesWeight ? branch.onesWeight(u) : 1.0;
                        if (weights.contains(key) || result.chance.contains(key)) {
                            result.reachedTwice.push_back(key);
                        }
                        weights[key] += weight;
                        total += weight;
                    }
                }
            }
        }
        for (const auto& [key, weight] : weights) {
            result.chance[key] += share * weight / total;
        }
    }
    return result;
}

} // namespace

const ExpectedSet& expectedSet(std::string_view name) {
    static std::map<std::string_view, ExpectedSet> cache;
    if (const auto found = cache.find(name); found != cache.end()) {
        return found->second;
    }
    const auto oracle = oracles().find(name);
    if (oracle == oracles().end()) {
        throw std::invalid_argument("no expected set named " + std::string(name));
    }
    return cache.emplace(oracle->first, compute(oracle->second)).first->second;
}

} // namespace gentest
