#pragma once

#include "problem.h"
#include "random.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace generation {

// A candidate that passed its rule's tests (not yet checked for repeats).
struct Candidate {
    std::int32_t multiplicand = 0;
    std::int32_t multiplier = 0;
    friend constexpr bool operator==(const Candidate&, const Candidate&) = default;
};

// Draws until its tests pass; one call is one attempt at the running position.
using CandidateRule = Candidate (*)(Random&);

// Number of problem-count choices (ItemIndex 0..5: 10, 15, 20, 25, 30, 40 problems).
inline constexpr int kChoiceCount = 6;

// Positions start .. limit - 1 of one section for one choice.
struct SectionRange {
    std::int32_t start = 1;
    std::int32_t limit = 1;
};

// One fill of consecutive positions: its rule, the tag it stores and, per
// choice, where it starts and stops.
struct Section {
    CandidateRule rule = nullptr;
    std::int32_t tag = 0;
    std::array<SectionRange, kChoiceCount> ranges{};
};

// Runs once per sheet after the last section, before the sheet is printed.
using AfterFillStep = void (*)(Table&);

// What one kind button makes: its sections, filled in order, and an optional
// step after them. The caption is the button's (UTF-8); the id is a short
// ASCII name of the same kind for typing on a command line ("33x2", "3sx",
// "sssx"): digits as in the caption, "s" for each "*", "x" for "×".
struct Kind {
    std::string_view caption;
    std::span<const Section> sections;
    AfterFillStep afterFill = nullptr;
    std::string_view id = {};
};

// clang-format off
enum class KindId {
    K33x2, K63x2, K36x2, K66x3, K34x3, K67x3,      // two-digit kinds
    K3sx, K6sx, Kssx,                               // mixed two-digit sets "3*×*", "6*×*", "**×*"
    K333x2, K336x2, K363x2, K366x2, K342x3, K334x3, // three-digit kinds
    Ksssx,                                          // mixed three-digit set "***×*"
};
// clang-format on

inline constexpr int kKindCount = 16;

// The constant description of a kind; valid for the whole run of the program.
const Kind& kind(KindId id);

// Every kind in button order (the order of KindId).
std::span<const Kind, kKindCount> allKinds();

// The kind whose ASCII id or whose caption is exactly `name`; null for none.
const Kind* findKind(std::string_view name);

// As findKind, but ASCII letters match in either case ("67X3", "SSSX"), as
// a name typed by hand or sent in a URL may come. Nothing outside ASCII folds.
const Kind* findKindAnyCase(std::string_view name);

} // namespace generation
