#pragma once
// The problems each rule may produce, worked out here from the digit tests over
// every digit combination within the rule's draw ranges, independently of the
// rules under test. Each problem comes with the chance that one call of the
// rule returns it.

#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace gentest {

// multiplicand, multiplier
using Key = std::pair<int, int>;

struct ExpectedSet {
    std::map<Key, double> chance;
    // Problems reached by more than one digit combination (or by two branches
    // of a mixed rule); every rule is meant to have none.
    std::vector<Key> reachedTwice;

    bool contains(const Key& key) const { return chance.contains(key); }
    int size() const { return static_cast<int>(chance.size()); }
};

// Names: the two-digit kinds "33x2" "63x2" "36x2" "66x3" "34x3" "67x3"; the
// own sections of "**×*" "ssx2" and "ssx5"; the mixed rules "3sx" "6sx" and
// their branches "3sx1".."3sx3", "6sx1".."6sx3"; the three-digit kinds
// "333x2" "336x2" "363x2" "366x2" "342x3" "334x3".
const ExpectedSet& expectedSet(std::string_view name);

} // namespace gentest
