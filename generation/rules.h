#pragma once
// The candidate rules: each call draws digits until the rule's tests pass and
// returns that candidate. Repeats on the sheet are the driver's concern.

#include "kinds.h"
#include "random.h"

#include <array>

namespace generation {

// Two-digit kinds (multiplicand 10..99), also sections of "**×*".
Candidate rule33x2(Random& random);
Candidate rule63x2(Random& random);
Candidate rule36x2(Random& random);
Candidate rule66x3(Random& random);
Candidate rule34x3(Random& random);
Candidate rule67x3(Random& random);

// The two sections of "**×*" with rules of their own: the carry pattern of
// 63×2 with tens digits 1..5 only (section 2), and the problems of 34×3 drawn
// from wider digit ranges (section 5).
Candidate rule63x2Narrow(Random& random);
Candidate rule34x3Wide(Random& random);

// The branches of the mixed rules "3*×*" (tens product at most 9) and "6*×*"
// (tens product 10 or more). Each branch redraws within itself until its tests pass.
Candidate rule3sxBranch1(Random& random); // no carry at all
Candidate rule3sxBranch2(Random& random); // the ones carry stays in the tens
Candidate rule3sxBranch3(Random& random); // the ones carry makes the hundreds digit
Candidate rule6sxBranch1(Random& random); // no carry from the ones
Candidate rule6sxBranch2(Random& random); // the ones carry makes no further carry
Candidate rule6sxBranch3(Random& random); // the ones carry carries again

inline constexpr std::array<CandidateRule, 3> k3sxBranches{&rule3sxBranch1, &rule3sxBranch2, &rule3sxBranch3};
inline constexpr std::array<CandidateRule, 3> k6sxBranches{&rule6sxBranch1, &rule6sxBranch2, &rule6sxBranch3};

// Index 0, 1 or 2 of the branch for one attempt, with chances 0.3, 0.35, 0.35.
int pickMixedBranch(Random& random);

// One attempt of a mixed rule: picks a branch, then draws in it until its
// tests pass. The branch is picked anew at every call, so a candidate that the
// driver rejects as a repeat leads to a new pick.
Candidate rule3sx(Random& random);
Candidate rule6sx(Random& random);

// Three-digit kinds (multiplicand 100..999), also the sections of "***×*".
Candidate rule333x2(Random& random);
Candidate rule336x2(Random& random);
Candidate rule363x2(Random& random);
Candidate rule366x2(Random& random);
Candidate rule342x3(Random& random);
Candidate rule334x3(Random& random);

} // namespace generation
