// The sixteen kinds as constant data. Positions are 1-based; a range
// {start, limit} fills start .. limit - 1. The columns of every range table
// are the choices 10, 15, 20, 25, 30, 40 problems.

#include "kinds.h"

#include "rules.h"

#include <algorithm>
#include <cstddef>

namespace generation {

namespace {

using Ranges = std::array<SectionRange, kChoiceCount>;

constexpr std::int32_t kTwoDigitTag = 1;
constexpr std::int32_t kThreeDigitTag = 2;
// Section 4 of "**×*" marks its problems apart; nothing reads the tag.
constexpr std::int32_t kMarkedTag = 7;

// Forty positions whatever the choice, except fifteen for 15 problems; the
// printer uses as many as the choice asks for.
constexpr Ranges kFill40{{{1, 41}, {1, 16}, {1, 41}, {1, 41}, {1, 41}, {1, 41}}};
// "34×3" fills twenty and copies them into 21..40.
constexpr Ranges kFill20{{{1, 21}, {1, 16}, {1, 21}, {1, 21}, {1, 21}, {1, 21}}};
// Exactly the chosen count.
constexpr Ranges kFillChosen{{{1, 11}, {1, 16}, {1, 21}, {1, 26}, {1, 31}, {1, 41}}};

constexpr std::array k33x2{Section{&rule33x2, kTwoDigitTag, kFill40}};
constexpr std::array k63x2{Section{&rule63x2, kTwoDigitTag, kFill40}};
constexpr std::array k36x2{Section{&rule36x2, kTwoDigitTag, kFill40}};
constexpr std::array k66x3{Section{&rule66x3, kTwoDigitTag, kFill40}};
constexpr std::array k34x3{Section{&rule34x3, kTwoDigitTag, kFill20}};
constexpr std::array k67x3{Section{&rule67x3, kTwoDigitTag, kFillChosen}};
constexpr std::array k3sx{Section{&rule3sx, kTwoDigitTag, kFill40}};
constexpr std::array k6sx{Section{&rule6sx, kTwoDigitTag, kFill40}};

// Sections 1..7 tile positions 1..N from the problems without carry at the top
// to the "3*×*" mixture at the bottom; section 8 then puts one "6*×*" problem
// over position 15 (10 with 15 problems; beyond the printed ones with 10).
constexpr std::array kSsx{
    Section{&rule33x2, kTwoDigitTag, {{{1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 9}}}},
    Section{&rule63x2Narrow, kTwoDigitTag, {{{3, 5}, {4, 7}, {5, 9}, {6, 11}, {7, 13}, {9, 17}}}},
    Section{&rule36x2, kTwoDigitTag, {{{5, 6}, {7, 9}, {9, 11}, {11, 14}, {13, 16}, {17, 21}}}},
    Section{&rule66x3, kMarkedTag, {{{6, 7}, {9, 10}, {11, 13}, {14, 16}, {16, 19}, {21, 25}}}},
    Section{&rule34x3Wide, kTwoDigitTag, {{{7, 8}, {10, 12}, {13, 15}, {16, 19}, {19, 22}, {25, 29}}}},
    Section{&rule67x3, kTwoDigitTag, {{{8, 9}, {12, 13}, {15, 17}, {19, 21}, {22, 25}, {29, 33}}}},
    Section{&rule3sx, kTwoDigitTag, {{{9, 11}, {13, 16}, {17, 21}, {21, 26}, {25, 31}, {33, 41}}}},
    Section{&rule6sx, kTwoDigitTag, {{{15, 16}, {10, 11}, {15, 16}, {15, 16}, {15, 16}, {15, 16}}}},
};

constexpr std::array k333x2{Section{&rule333x2, kThreeDigitTag, kFill40}};
constexpr std::array k336x2{Section{&rule336x2, kThreeDigitTag, kFill40}};
constexpr std::array k363x2{Section{&rule363x2, kThreeDigitTag, kFill40}};
constexpr std::array k366x2{Section{&rule366x2, kThreeDigitTag, kFill40}};
constexpr std::array k342x3{Section{&rule342x3, kThreeDigitTag, kFill40}};
constexpr std::array k334x3{Section{&rule334x3, kThreeDigitTag, kFill40}};

// One section per three-digit kind, the highest positions (the kind whose two
// sums both overflow) filled first; together they tile positions 1..N.
constexpr std::array kSssx{
    Section{&rule334x3, kThreeDigitTag, {{{10, 11}, {14, 16}, {19, 21}, {23, 26}, {28, 31}, {37, 41}}}},
    Section{&rule342x3, kThreeDigitTag, {{{9, 10}, {12, 14}, {17, 19}, {20, 23}, {25, 28}, {33, 37}}}},
    Section{&rule366x2, kThreeDigitTag, {{{7, 9}, {10, 12}, {13, 17}, {16, 20}, {19, 25}, {25, 33}}}},
    Section{&rule363x2, kThreeDigitTag, {{{5, 7}, {7, 10}, {9, 13}, {11, 16}, {13, 19}, {17, 25}}}},
    Section{&rule336x2, kThreeDigitTag, {{{3, 5}, {4, 7}, {5, 9}, {6, 11}, {7, 13}, {9, 17}}}},
    Section{&rule333x2, kThreeDigitTag, {{{1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 9}}}},
};

// "34×3": positions 21..40 repeat 1..20, all three fields, whatever the choice.
void copyFirstTwenty(Table& table) {
    for (int position = 1; position <= 20; ++position) {
        table.at(20 + position) = table.at(position);
    }
}

constexpr std::size_t indexOf(KindId id) {
    return static_cast<std::size_t>(id);
}

constexpr std::array<Kind, kKindCount> kKinds = [] {
    std::array<Kind, kKindCount> kinds{};
    kinds[indexOf(KindId::K33x2)] = {"33×2", k33x2, nullptr, "33x2"};
    kinds[indexOf(KindId::K63x2)] = {"63×2", k63x2, nullptr, "63x2"};
    kinds[indexOf(KindId::K36x2)] = {"36×2", k36x2, nullptr, "36x2"};
    kinds[indexOf(KindId::K66x3)] = {"66×3", k66x3, nullptr, "66x3"};
    kinds[indexOf(KindId::K34x3)] = {"34×3", k34x3, &copyFirstTwenty, "34x3"};
    kinds[indexOf(KindId::K67x3)] = {"67×3", k67x3, nullptr, "67x3"};
    kinds[indexOf(KindId::K3sx)] = {"3*×*", k3sx, nullptr, "3sx"};
    kinds[indexOf(KindId::K6sx)] = {"6*×*", k6sx, nullptr, "6sx"};
    kinds[indexOf(KindId::Kssx)] = {"**×*", kSsx, nullptr, "ssx"};
    kinds[indexOf(KindId::K333x2)] = {"333×2  633×2", k333x2, nullptr, "333x2"};
    kinds[indexOf(KindId::K336x2)] = {"336×2  636×2", k336x2, nullptr, "336x2"};
    kinds[indexOf(KindId::K363x2)] = {"363×2  663×2", k363x2, nullptr, "363x2"};
    kinds[indexOf(KindId::K366x2)] = {"366×2  666×2", k366x2, nullptr, "366x2"};
    kinds[indexOf(KindId::K342x3)] = {"342×3  672×3 ･･", k342x3, nullptr, "342x3"};
    kinds[indexOf(KindId::K334x3)] = {"334×3 ･･", k334x3, nullptr, "334x3"};
    kinds[indexOf(KindId::Ksssx)] = {"***×*", kSssx, nullptr, "sssx"};
    return kinds;
}();

// Every kind is described, and every section fills at least one and at most
// forty positions inside 1..40: the driver relies on both. The rules are not
// checked here, as GCC does not treat a function's address as a constant in
// the sanitizer build.
constexpr bool wellFormed(const std::array<Kind, kKindCount>& kinds) {
    for (const Kind& k : kinds) {
        if (k.sections.empty() || k.caption.empty() || k.id.empty()) {
            return false;
        }
        for (const Section& section : k.sections) {
            for (const SectionRange& range : section.ranges) {
                if (range.start < 1 || range.start >= range.limit || range.limit > kMaxFilledPosition + 1) {
                    return false;
                }
            }
        }
    }
    // The ids name the kinds on a command line: plain ASCII and all different.
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        for (const char c : kinds[i].id) {
            if (c <= ' ' || c > '~')
                return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (kinds[i].id == kinds[j].id)
                return false;
        }
    }
    return true;
}
static_assert(wellFormed(kKinds));

} // namespace

const Kind& kind(KindId id) {
    return kKinds.at(indexOf(id));
}

std::span<const Kind, kKindCount> allKinds() {
    return kKinds;
}

namespace {

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&lower](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

const Kind* findKindAnyCase(std::string_view name) {
    for (const Kind& k : kKinds) {
        if (sameIgnoringAsciiCase(k.id, name) || sameIgnoringAsciiCase(k.caption, name))
            return &k;
    }
    return nullptr;
}

const Kind* findKind(std::string_view name) {
    for (const Kind& k : kKinds) {
        if (k.id == name || k.caption == name)
            return &k;
    }
    return nullptr;
}

} // namespace generation
