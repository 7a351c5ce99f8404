// The kinds as data: every kind has an ASCII id and a caption, and either
// names it.

#include "generation/kinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using generation::findKind;
using generation::kind;
using generation::KindId;

struct Names {
    KindId id;
    std::string_view ascii;
    std::string_view caption;
};

// Button order; the ids are the captions' digits with "s" for "*" and "x"
// for "×".
constexpr Names kNames[] = {
    {KindId::K33x2, "33x2", "33×2"},
    {KindId::K63x2, "63x2", "63×2"},
    {KindId::K36x2, "36x2", "36×2"},
    {KindId::K66x3, "66x3", "66×3"},
    {KindId::K34x3, "34x3", "34×3"},
    {KindId::K67x3, "67x3", "67×3"},
    {KindId::K3sx, "3sx", "3*×*"},
    {KindId::K6sx, "6sx", "6*×*"},
    {KindId::Kssx, "ssx", "**×*"},
    {KindId::K333x2, "333x2", "333×2  633×2"},
    {KindId::K336x2, "336x2", "336×2  636×2"},
    {KindId::K363x2, "363x2", "363×2  663×2"},
    {KindId::K366x2, "366x2", "366×2  666×2"},
    {KindId::K342x3, "342x3", "342×3  672×3 ･･"},
    {KindId::K334x3, "334x3", "334×3 ･･"},
    {KindId::Ksssx, "sssx", "***×*"},
};

TEST(KindNames, IdAndCaptionBothFindTheKind) {
    ASSERT_EQ(std::size(kNames), static_cast<std::size_t>(generation::kKindCount));
    for (const Names& n : kNames) {
        SCOPED_TRACE(std::string(n.ascii));
        const generation::Kind& k = kind(n.id);
        EXPECT_EQ(k.id, n.ascii);
        EXPECT_EQ(k.caption, n.caption);
        EXPECT_EQ(findKind(n.ascii), &k);
        EXPECT_EQ(findKind(n.caption), &k);
    }
}

TEST(KindNames, AllKindsInButtonOrderWithDistinctIds) {
    std::set<std::string_view> ids;
    std::size_t i = 0;
    for (const generation::Kind& k : generation::allKinds()) {
        EXPECT_EQ(&k, &kind(kNames[i++].id));
        EXPECT_TRUE(ids.insert(k.id).second) << k.id;
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(generation::kKindCount));
}

TEST(KindNames, NearMissesFindNothing) {
    // Exact names only: no case folding, no trimming, no prefix, no "x" for "×"
    // in a caption with blanks.
    for (const std::string_view name : {"", "33X2", " 33x2", "33x2 ", "33", "333x2  633x2", "334×3", "sss", "*"})
        EXPECT_EQ(findKind(name), nullptr) << name;
}

TEST(KindNames, AnyCaseFoldsAsciiLettersOnly) {
    EXPECT_EQ(generation::findKindAnyCase("67X3"), &kind(KindId::K67x3));
    EXPECT_EQ(generation::findKindAnyCase("SSSX"), &kind(KindId::Ksssx));
    EXPECT_EQ(generation::findKindAnyCase("333X2  633X2"), nullptr); // the caption's "×" is no letter
    for (const std::string_view name : {"", " 33x2", "33", "*", "334×3"})
        EXPECT_EQ(generation::findKindAnyCase(name), nullptr) << name;
}

} // namespace
