// Candidate rules of the two-digit kinds and of the two sections of "**×*"
// that have rules of their own. Draw order and ranges are part of each rule:
// with a fixed seed they decide which sheet comes out.

#include "digits.h"
#include "rules.h"

namespace generation {

using detail::drawUntil;
using detail::TwoDigits;

namespace {

// u 0..4, m 2..6, t 1..5, in this order: the draws of 33×2 and of section 2
// of "**×*".
TwoDigits drawSmallDigits(Random& r) {
    const int u = r.rnd(5);
    const int m = r.rnd(5) + 2;
    const int t = r.rnd(5) + 1;
    return TwoDigits{u, t, m};
}

} // namespace

Candidate rule33x2(Random& random) {
    return drawUntil(random, drawSmallDigits,
                     [](const TwoDigits& d) { return d.onesProduct() <= 9 && d.tensProduct() <= 9; });
}

Candidate rule63x2(Random& random) {
    return drawUntil(
        random,
        [](Random& r) {
            // A drawn 0 mostly becomes 1..4 so that few problems end in 0:
            // ones digit 0 with chance 3/50, each of 1..4 with 47/200.
            int u = r.rnd(5);
            if (u == 0 && r.rnd(10) < 7) {
                u = r.rnd(4) + 1;
            }
            const int m = r.rnd(5) + 2;
            const int t = r.rnd(8) + 1;
            return TwoDigits{u, t, m};
        },
        [](const TwoDigits& d) { return d.tensProduct() >= 10 && d.onesProduct() <= 9; });
}

namespace {

// u 1..9, m 2..9, t 1..5: the draws of 36×2 and 66×3.
TwoDigits drawLowTens(Random& r) {
    const int u = r.rnd(9) + 1;
    const int m = r.rnd(8) + 2;
    const int t = r.rnd(5) + 1;
    return TwoDigits{u, t, m};
}

// u, m and t all 1..9: the draws of 67×3 and of section 5 of "**×*".
TwoDigits drawAllNonZero(Random& r) {
    const int u = r.rnd(9) + 1;
    const int m = r.rnd(9) + 1;
    const int t = r.rnd(9) + 1;
    return TwoDigits{u, t, m};
}

} // namespace

Candidate rule36x2(Random& random) {
    return drawUntil(random, drawLowTens, [](const TwoDigits& d) {
        return d.onesProduct() >= 10 && d.tensProduct() <= 9 && d.tensColumn() <= 9;
    });
}

Candidate rule66x3(Random& random) {
    return drawUntil(random, drawLowTens, [](const TwoDigits& d) {
        return d.onesProduct() >= 10 && d.tensProduct() >= 10 && d.tensSum() <= 9;
    });
}

Candidate rule34x3(Random& random) {
    return drawUntil(
        random,
        [](Random& r) {
            const int u = r.rnd(8) + 2;
            const int m = r.rnd(7) + 3;
            const int t = r.rnd(3) + 1;
            return TwoDigits{u, t, m};
        },
        [](const TwoDigits& d) { return d.onesProduct() >= 10 && d.tensProduct() <= 9 && d.product() >= 100; });
}

Candidate rule67x3(Random& random) {
    return drawUntil(random, drawAllNonZero, [](const TwoDigits& d) {
        return d.onesProduct() >= 10 && d.tensProduct() >= 10 && d.tensSum() >= 10;
    });
}

Candidate rule63x2Narrow(Random& random) {
    return drawUntil(random, drawSmallDigits,
                     [](const TwoDigits& d) { return d.tensProduct() >= 10 && d.onesProduct() <= 9; });
}

Candidate rule34x3Wide(Random& random) {
    return drawUntil(random, drawAllNonZero, [](const TwoDigits& d) {
        return d.onesProduct() >= 10 && d.tensProduct() <= 9 && d.tensColumn() >= 10;
    });
}

} // namespace generation
