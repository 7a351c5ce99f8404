#pragma once

#include "generation/kinds.h"

#include <array>
#include <string_view>

namespace web {

// How the page groups the kinds.
enum class KindGroup { TwoDigit, ThreeDigit, Mixed };

// One line for a teacher: the carry pattern a kind stands for; and the name
// the pupils' pages give the kind, for a child of eight: mostly hiragana,
// no kanji past 一, 十, 百 and 上 (UTF-8).
struct KindNote {
    generation::KindId id;
    KindGroup group;
    std::string_view note;
    std::string_view pupilName;
};

// In the window's button order.
inline constexpr std::array<KindNote, generation::kKindCount> kKindNotes{{
    {generation::KindId::K33x2, KindGroup::TwoDigit, "くり上がりなし", "2けた × 1けた（くり上がりなし）"},
    {generation::KindId::K63x2, KindGroup::TwoDigit, "十の位のかけ算が百の位に上がる（たすくり上がりはなし）",
     "2けた × 1けた（十のくらいから 百のくらいへ）"},
    {generation::KindId::K36x2, KindGroup::TwoDigit, "一の位から十の位へ1回くり上がる",
     "2けた × 1けた（くり上がり 1かい）"},
    {generation::KindId::K66x3, KindGroup::TwoDigit, "一の位も十の位もくり上がる（たしてもくり上がらない）",
     "2けた × 1けた（くり上がり 2かい）"},
    {generation::KindId::K34x3, KindGroup::TwoDigit, "くり上がりをたすと百の位ができる",
     "2けた × 1けた（くり上がりを たすと 百のくらいへ）"},
    {generation::KindId::K67x3, KindGroup::TwoDigit, "くり上がりをたすと、さらにくり上がる",
     "2けた × 1けた（たすと また くり上がる）"},
    {generation::KindId::K3sx, KindGroup::Mixed, "十の位のかけ算がくり上がらない2けたの問題をまぜる",
     "2けた × 1けた まぜて（十のくらいは くり上がらない）"},
    {generation::KindId::K6sx, KindGroup::Mixed, "十の位のかけ算がくり上がる2けたの問題をまぜる",
     "2けた × 1けた まぜて（十のくらいも くり上がる）"},
    {generation::KindId::Kssx, KindGroup::Mixed, "2けた×1けたの全部の種類をまぜる", "2けた × 1けた ぜんぶ まぜて"},
    {generation::KindId::K333x2, KindGroup::ThreeDigit, "一の位も十の位もくり上がりなし",
     "3けた × 1けた（くり上がりなし）"},
    {generation::KindId::K336x2, KindGroup::ThreeDigit, "一の位から十の位へ1回くり上がる",
     "3けた × 1けた（一のくらいから くり上がる）"},
    {generation::KindId::K363x2, KindGroup::ThreeDigit, "十の位から百の位へ1回くり上がる",
     "3けた × 1けた（十のくらいから くり上がる）"},
    {generation::KindId::K366x2, KindGroup::ThreeDigit, "一の位も十の位もくり上がる（たしてもくり上がらない）",
     "3けた × 1けた（くり上がり 2かい）"},
    {generation::KindId::K342x3, KindGroup::ThreeDigit, "一の位も十の位もくり上がり、たすと1回さらにくり上がる",
     "3けた × 1けた（たすと また くり上がる）"},
    {generation::KindId::K334x3, KindGroup::ThreeDigit, "一の位も十の位もくり上がり、たすと2回ともさらにくり上がる",
     "3けた × 1けた（たすと また くり上がる 2かい）"},
    {generation::KindId::Ksssx, KindGroup::Mixed, "3けた×1けたの6種類をまぜる", "3けた × 1けた ぜんぶ まぜて"},
}};

// Every kind has its note: the table holds each id once.
constexpr bool everyKindHasANote() {
    for (int i = 0; i < generation::kKindCount; ++i) {
        int found = 0;
        for (const KindNote& note : kKindNotes)
            found += note.id == static_cast<generation::KindId>(i);
        if (found != 1)
            return false;
    }
    return true;
}
static_assert(everyKindHasANote());

// The note of a kind.
inline const KindNote& noteOf(const generation::Kind& kind) {
    for (const KindNote& note : kKindNotes) {
        if (&generation::kind(note.id) == &kind)
            return note;
    }
    return kKindNotes.front(); // not reached: every kind has its note
}

} // namespace web
