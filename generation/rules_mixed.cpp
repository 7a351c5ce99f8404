// The mixed rules "3*×*" and "6*×*": three branches each, one picked per attempt.

#include "digits.h"
#include "rules.h"

namespace generation {

using detail::drawUntil;
using detail::TwoDigits;

namespace {

// u from onesFrom .. onesFrom + 8, m 2..9, t 1..9, in this order.
TwoDigits drawMixed(Random& r, int onesFrom) {
    const int u = r.rnd(9) + onesFrom;
    const int m = r.rnd(8) + 2;
    const int t = r.rnd(9) + 1;
    return TwoDigits{u, t, m};
}

// Leaving out ones digit 9 loses nothing: with m at least 2 its product is 18 or more, over the
// limit of 9.
TwoDigits drawOnesFromZero(Random& r) {
    return drawMixed(r, 0);
}
// Ones digit 0 would only waste draws here, since its product 0 can never reach the 10 these
// branches need.
TwoDigits drawOnesFromOne(Random& r) {
    return drawMixed(r, 1);
}

} // namespace

Candidate rule3sxBranch1(Random& random) {
    return drawUntil(random, drawOnesFromZero,
                     [](const TwoDigits& d) { return d.onesProduct() <= 9 && d.tensProduct() <= 9; });
}

Candidate rule3sxBranch2(Random& random) {
    return drawUntil(random, drawOnesFromOne, [](const TwoDigits& d) {
        return d.onesProduct() >= 10 && d.tensProduct() <= 9 && d.tensColumn() <= 9;
    });
}

Candidate rule3sxBranch3(Random& random) {
    return drawUntil(random, drawOnesFromOne, [](const TwoDigits& d) {
        return d.onesProduct() >= 10 && d.tensProduct() <= 9 && d.tensColumn() >= 10;
    });
}

Candidate rule6sxBranch1(Random& random) {
    return drawUntil(random, drawOnesFromZero,
                     [](const TwoDigits& d) { return d.onesProduct() <= 9 && d.tensProduct() >= 10; });
}

// The last test adds the ones carry to the last digit of the tens product: 66×3 gives 8 + 1 = 9
// and passes, 67×3 gives 8 + 2 = 10 and falls to branch 3.
Candidate rule6sxBranch2(Random& random) {
    return drawUntil(random, drawOnesFromOne, [](const TwoDigits& d) {
        return d.onesProduct() >= 10 && d.tensProduct() >= 10 && d.tensSum() <= 9;
    });
}

Candidate rule6sxBranch3(Random& random) {
    return drawUntil(random, drawOnesFromOne, [](const TwoDigits& d) {
        return d.onesProduct() >= 10 && d.tensProduct() >= 10 && d.tensSum() >= 10;
    });
}

int pickMixedBranch(Random& random) {
    // A first draw above 0.7 has chance 0.3; the second draw halves the remaining 0.7 into 0.35
    // and 0.35.
    if (random.rndReal() > 0.7) {
        return 0;
    }
    // The second draw is made only when the first did not pick branch 1.
    return random.rndReal() > 0.5 ? 1 : 2;
}

// One pick holds through all redraws of the call, so a branch whose tests fail often still keeps
// its share.
Candidate rule3sx(Random& random) {
    return k3sxBranches[pickMixedBranch(random)](random);
}

Candidate rule6sx(Random& random) {
    return k6sxBranches[pickMixedBranch(random)](random);
}

} // namespace generation
