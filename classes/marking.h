#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace classes {

// One problem as the server marks it.
struct Marked {
    bool right = false;      // the answer the pupil ended with is the product
    bool firstRight = false; // so was the first check
    // What went wrong at the first check, one id per wrong place, ones place
    // first: "kind@place", place 0 = 一のくらい, 1 = 十, 2 = 百, 3 = 千.
    //   carry-forgotten  a carry came into the place and its digit is (a·m) mod 10
    //   carry-wrong      the carry noted above the place is not the right one and
    //                    the digit is (a·m + noted) mod 10
    //   carry-twice      the digit is (a·m + 2·carry) mod 10, carry > 0
    //   last-carry       a place left of the multiplicand's digits (where the
    //                    final carry goes) is wrong or missing, or there are
    //                    digits past the product's (one id for all of them, at
    //                    the first such place)
    //   times-table      anything else at a place with a multiplicand digit
    //   misplaced        the product's digits, shifted by whole places ("2010" or
    //                    "67" for 670); then the only id, always "misplaced@0"
    // The checks run in that order, as the pupils' page's hint does (practice.js),
    // so the page and the board name the same slip the same way. A first answer
    // that is empty or not all digits is wrong with no id: nothing to diagnose.
    std::vector<std::string> mistakes;
};

// Marks a × m. Answers are the product's digits as written, most significant
// first ("201"); anything but exactly the product's digits is wrong (a leading
// 0 too). `firstCarries`: the carries noted at the first check, ones place
// first, one character a place, '-' (or anything not a digit) for none.
Marked mark(int multiplicand, int multiplier, const std::string& answer, const std::string& firstAnswer,
            const std::string& firstCarries);

// The teacher's words for a mistake id (UTF-8): "carry-forgotten@1" →
// 「十のくらいのくり上がりのたしわすれ」. An id this program does not know
// reads 「そのほかのまちがい」.
std::string mistakeLabel(std::string_view id);

// The kind of a mistake id, without its place ("carry-forgotten@1" → "carry-forgotten").
std::string_view mistakeKind(std::string_view id);
// Its place (0 = ones), -1 if it has none.
int mistakePlace(std::string_view id);

} // namespace classes
