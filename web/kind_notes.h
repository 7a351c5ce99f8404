#pragma once

#include "generation/kinds.h"

#include <array>
#include <string_view>

namespace web {

// How the page groups the kinds.
enum class KindGroup { TwoDigit, ThreeDigit, Mixed };

// One line for a teacher: the carry pattern a kind stands for (UTF-8).
struct KindNote {
    generation::KindId id;
    KindGroup group;
    std::string_view note;
};

// In the window's button order.
inline constexpr std::array<KindNote, generation::kKindCount> kKindNotes{{
    {generation::KindId::K33x2, KindGroup::TwoDigit, "くり上がりなし"},
    {generation::KindId::K63x2, KindGroup::TwoDigit, "十の位のかけ算が百の位に上がる（たすくり上がりはなし）"},
    {generation::KindId::K36x2, KindGroup::TwoDigit, "一の位から十の位へ1回くり上がる"},
    {generation::KindId::K66x3, KindGroup::TwoDigit, "一の位も十の位もくり上がる（たしてもくり上がらない）"},
    {generation::KindId::K34x3, KindGroup::TwoDigit, "くり上がりをたすと百の位ができる"},
    {generation::KindId::K67x3, KindGroup::TwoDigit, "くり上がりをたすと、さらにくり上がる"},
    {generation::KindId::K3sx, KindGroup::Mixed, "十の位のかけ算がくり上がらない2けたの問題をまぜる"},
    {generation::KindId::K6sx, KindGroup::Mixed, "十の位のかけ算がくり上がる2けたの問題をまぜる"},
    {generation::KindId::Kssx, KindGroup::Mixed, "2けた×1けたの全部の種類をまぜる"},
    {generation::KindId::K333x2, KindGroup::ThreeDigit, "一の位も十の位もくり上がりなし"},
    {generation::KindId::K336x2, KindGroup::ThreeDigit, "一の位から十の位へ1回くり上がる"},
    {generation::KindId::K363x2, KindGroup::ThreeDigit, "十の位から百の位へ1回くり上がる"},
    {generation::KindId::K366x2, KindGroup::ThreeDigit, "一の位も十の位もくり上がる（たしてもくり上がらない）"},
    {generation::KindId::K342x3, KindGroup::ThreeDigit, "一の位も十の位もくり上がり、たすと1回さらにくり上がる"},
    {generation::KindId::K334x3, KindGroup::ThreeDigit, "一の位も十の位もくり上がり、たすと2回ともさらにくり上がる"},
    {generation::KindId::Ksssx, KindGroup::Mixed, "3けた×1けたの6種類をまぜる"},
}};

} // namespace web
