#pragma once
// Digit quantities that the candidate rules test, and the draw-until-accepted
// loop they share. Internal to the rules.

#include "kinds.h"
#include "random.h"

namespace generation::detail {

// A two-digit multiplicand 10·t + u times the one-digit multiplier m.
struct TwoDigits {
    int u = 0;
    int t = 0;
    int m = 0;

    constexpr int onesProduct() const { return u * m; }
    // What the ones product carries into the tens.
    constexpr int carry() const { return u * m / 10; }
    constexpr int tensProduct() const { return t * m; }
    // The whole tens column with the carry added; 10 or more means a
    // three-digit product.
    constexpr int tensColumn() const { return carry() + t * m; }
    // The carry added to the last digit of the tens product; 10 or more means
    // the addition carries again.
    constexpr int tensSum() const { return carry() + t * m % 10; }
    constexpr int product() const { return (10 * t + u) * m; }
    constexpr Candidate candidate() const { return {10 * t + u, m}; }
};

// A three-digit multiplicand 100·h + 10·t + u times the one-digit multiplier m.
struct ThreeDigits {
    int u = 0;
    int t = 0;
    int h = 0;
    int m = 0;

    constexpr int onesProduct() const { return u * m; }
    constexpr int tensProduct() const { return t * m; }
    // The carry of the ones product added to the last digit of the tens product.
    constexpr int tensSum() const { return u * m / 10 + t * m % 10; }
    // The carry of the tens product alone (an overflow of the tens sum is not
    // added) on the last digit of the hundreds product.
    constexpr int hundredsSum() const { return t * m / 10 + h * m % 10; }
    constexpr Candidate candidate() const { return {100 * h + 10 * t + u, m}; }
};

// Makes all draws of a candidate, then applies the tests; on a failed test
// every digit is drawn anew, from the first draw on.
template <typename Draw, typename Accepts> Candidate drawUntil(Random& random, Draw draw, Accepts accepts) {
    for (;;) {
        const auto digits = draw(random);
        if (accepts(digits)) {
            return digits.candidate();
        }
    }
}

} // namespace generation::detail
