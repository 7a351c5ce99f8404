// Candidate rules of the three-digit kinds, also the sections of "***×*".

#include "digits.h"
#include "rules.h"

namespace generation {

using detail::drawUntil;
using detail::ThreeDigits;

namespace {

// u, m, t, h all from 1 (m from 2), in this order: the draws of the three kinds
// in which both the ones and the tens products carry.
ThreeDigits drawBothCarry(Random& r) {
    const int u = r.rnd(9) + 1;
    const int m = r.rnd(8) + 2;
    const int t = r.rnd(9) + 1;
    const int h = r.rnd(9) + 1;
    return ThreeDigits{u, t, h, m};
}

constexpr bool bothCarry(const ThreeDigits& d) {
    return d.onesProduct() >= 10 && d.tensProduct() >= 10;
}

} // namespace

Candidate rule333x2(Random& random) {
    return drawUntil(
        random,
        [](Random& r) {
            const int u = r.rnd(6);
            const int m = r.rnd(6) + 2;
            const int t = r.rnd(6);
            const int h = r.rnd(9) + 1;
            return ThreeDigits{u, t, h, m};
        },
        [](const ThreeDigits& d) { return d.onesProduct() <= 9 && d.tensProduct() <= 9; });
}

Candidate rule336x2(Random& random) {
    return drawUntil(
        random,
        [](Random& r) {
            const int m = r.rnd(8) + 2;
            const int u = r.rnd(10);
            const int t = r.rnd(10);
            const int h = r.rnd(9) + 1;
            return ThreeDigits{u, t, h, m};
        },
        [](const ThreeDigits& d) { return d.onesProduct() >= 10 && d.tensProduct() <= 9 && d.tensSum() <= 9; });
}

Candidate rule363x2(Random& random) {
    return drawUntil(
        random,
        [](Random& r) {
            const int u = r.rnd(10);
            const int m = r.rnd(8) + 2;
            const int t = r.rnd(10);
            const int h = r.rnd(9) + 1;
            return ThreeDigits{u, t, h, m};
        },
        [](const ThreeDigits& d) { return d.onesProduct() <= 9 && d.tensProduct() >= 10 && d.hundredsSum() <= 9; });
}

Candidate rule366x2(Random& random) {
    return drawUntil(random, drawBothCarry,
                     [](const ThreeDigits& d) { return bothCarry(d) && d.tensSum() <= 9 && d.hundredsSum() <= 9; });
}

Candidate rule342x3(Random& random) {
    return drawUntil(random, drawBothCarry, [](const ThreeDigits& d) {
        // Exactly one of the two sums overflows.
        return bothCarry(d) && (d.tensSum() >= 10) != (d.hundredsSum() >= 10);
    });
}

Candidate rule334x3(Random& random) {
    return drawUntil(random, drawBothCarry,
                     [](const ThreeDigits& d) { return bothCarry(d) && d.tensSum() >= 10 && d.hundredsSum() >= 10; });
}

} // namespace generation
