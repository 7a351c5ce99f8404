/*
 * Marks an answer to a multiplication and names the slips in a wrong first answer. mark compares
 * the answers with the product as text and passes a wrong first answer made of digits to diagnose,
 * which replays the written method place by place. The slips travel as ids such as
 * "carry-forgotten@1", the kind and then the place counted from the ones as 0; mistakeKind and
 * mistakePlace take them apart, and mistakeLabel puts them into words.
 */
#include "marking.h"

#include <array>
#include <cstdint>
#include <optional>

namespace classes {

namespace {

// Empty text is not a number, so a missing first answer gets no diagnosis.
bool allDigits(const std::string& text) {
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// "007" becomes "7", and all zeros become a single "0".
std::string withoutLeadingZeros(const std::string& digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : digits.substr(first);
}

// All zeros become empty text, which diagnose uses to leave a product of 0 out of the shift test.
std::string withoutTrailingZeros(const std::string& digits) {
    const std::size_t last = digits.find_last_not_of('0');
    return last == std::string::npos ? std::string() : digits.substr(0, last + 1);
}

// Digit k of a number written most significant first, k = 0 the ones; none
// past its length.
std::optional<int> placeDigit(const std::string& written, std::size_t k) {
    if (k >= written.size())
        return std::nullopt;
    return written[written.size() - 1 - k] - '0';
}

// The diagnosis of a wrong first answer that is all digits.
std::vector<std::string> diagnose(std::int64_t multiplicand, std::int64_t multiplier, const std::string& product,
                                  const std::string& written, const std::string& noted) {
    // The whole product, shifted by some places: the places were not kept
    // apart, which no single digit says.
    const std::string trimmed = withoutLeadingZeros(written);
    const std::string core = withoutTrailingZeros(product);
    // For a product of 282, both "2820" and "0282000" are shifts. This goes first, since place by
    // place they would look like several unrelated slips.
    if (trimmed != product && !core.empty() && withoutTrailingZeros(trimmed) == core)
        return {"misplaced@0"};

    // The written method: a's digit at each place times m plus the carry
    // that came in from the right.
    std::vector<std::int64_t> a;
    for (std::int64_t rest = multiplicand; rest > 0; rest /= 10)
        a.push_back(rest % 10);
    // carries[k] is what comes into place k from the right: 47 × 6 gives 0, 4, 2, the last being
    // what is left over beyond the tens.
    std::vector<std::int64_t> carries{0};
    for (std::size_t k = 0; k < a.size(); ++k)
        carries.push_back((a[k] * multiplier + carries[k]) / 10);

    std::vector<std::string> found;
    // The longer of the two, so that missing and surplus digits are both visited.
    const std::size_t places = std::max(product.size(), written.size());
    for (std::size_t k = 0; k < places; ++k) {
        const std::optional<int> got = placeDigit(written, k);
        // A place absent from both would count as equal; one absent from just one of them is a
        // slip.
        if (got == placeDigit(product, k))
            continue;
        const std::string at = "@" + std::to_string(k);
        // Left of the multiplicand's digits there is only the carry to write: "82" for 282 gives
        // last-carry@2.
        if (k >= a.size()) {
            found.push_back("last-carry" + at);
            // Digits past the product's are one slip however many there are.
            if (k >= product.size())
                break;
            continue;
        }
        const std::int64_t times = a[k] * multiplier;
        const std::int64_t carry = carries[k];
        // The noted carries run from the ones upward, the opposite way to the written answer. A
        // character that is not a digit counts as no note.
        const std::optional<int> note =
            k < noted.size() && noted[k] >= '0' && noted[k] <= '9' ? std::optional<int>(noted[k] - '0') : std::nullopt;
        // The first match wins. In the tens of 47 × 6, times is 24 and the carry 4, so 8 is right:
        // a 4 forgot the carry, a 7 with 3 noted used a wrong one, and a 2 added it twice. What
        // fits none of these, or a missing digit, is put down to the times table.
        if (got && carry > 0 && *got == times % 10)
            found.push_back("carry-forgotten" + at);
        else if (got && note && *note != carry && *got == (times + *note) % 10)
            found.push_back("carry-wrong" + at);
        else if (got && carry > 0 && *got == (times + 2 * carry) % 10)
            found.push_back("carry-twice" + at);
        else
            found.push_back("times-table" + at);
    }
    return found;
}

struct KindWords {
    std::string_view id;
    std::string_view words;
};

// The ids must match what diagnose writes before the "@", or the label falls back to the general
// one.
constexpr std::array<KindWords, 6> kKindWords{{
    {"carry-forgotten", "くり上がりのたしわすれ"},
    {"carry-twice", "くり上がりを2回たした"},
    {"carry-wrong", "くり上がりの数のまちがい"},
    {"last-carry", "さいごのくり上がりのまちがい"},
    {"times-table", "九九のまちがい"},
    {"misplaced", "くらいのずれ"},
}};

// Indexed by the place, 0 being the ones.
constexpr std::array<std::string_view, 4> kPlaceNames{"一のくらい", "十のくらい", "百のくらい", "千のくらい"};

} // namespace

Marked mark(int multiplicand, int multiplier, const std::string& answer, const std::string& firstAnswer,
            const std::string& firstCarries) {
    // Widened before multiplying, since the product of two ints may not fit in an int.
    const std::int64_t a = multiplicand;
    const std::int64_t m = multiplier;
    const std::string product = std::to_string(a * m);
    Marked marked;
    // Compared as text, so leading zeros or spaces make an answer wrong.
    marked.right = answer == product;
    marked.firstRight = firstAnswer == product;
    // diagnose needs a positive multiplicand to split into digits, and a product without a minus
    // sign.
    if (!marked.firstRight && allDigits(firstAnswer) && a > 0 && m >= 0)
        marked.mistakes = diagnose(a, m, product, firstAnswer, firstCarries);
    return marked;
}

// Without an "@" the whole id is the kind. The result is a view into the id's own characters.
std::string_view mistakeKind(std::string_view id) {
    return id.substr(0, id.find('@'));
}

int mistakePlace(std::string_view id) {
    const std::size_t at = id.find('@');
    // Exactly one digit must follow the "@": "times-table@12" gives -1.
    if (at == std::string_view::npos || at + 2 != id.size() || id[at + 1] < '0' || id[at + 1] > '9')
        return -1;
    return id[at + 1] - '0';
}

std::string mistakeLabel(std::string_view id) {
    const std::string_view kind = mistakeKind(id);
    for (const KindWords& k : kKindWords) {
        if (k.id != kind)
            continue;
        // A shift is of the whole answer, not of one place.
        if (kind == "misplaced")
            return std::string(k.words);
        const int place = mistakePlace(id);
        // A place without a name ends in the general label, as an unknown kind does.
        if (place < 0 || place >= static_cast<int>(kPlaceNames.size()))
            break;
        return std::string(kPlaceNames[static_cast<std::size_t>(place)]) + "の" + std::string(k.words);
    }
    return "そのほかのまちがい";
}

} // namespace classes
