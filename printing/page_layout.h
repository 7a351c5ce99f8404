#pragma once

#include <cstdint>

namespace printing {

// Columns and rows of the problem grid for one problem-count choice (0..5).
struct Grid {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
};
Grid gridForChoice(int itemIndex);

// Every quantity of one sheet's layout, in device pixels of the printable page,
// computed once per sheet in this order (integer division truncates).
struct PageLayout {
    std::int32_t pageWidth = 0;
    std::int32_t pageHeight = 0;
    Grid grid;
    std::int32_t marginX = 0;
    std::int32_t marginY = 0;
    std::int32_t cellHeight = 0;
    std::int32_t cellWidth = 0;
    std::int32_t rowUnit = 0;
    std::int32_t boxWidth = 0;
    std::int32_t boxHeight = 0;
    std::int32_t digitPitch = 0;
    std::int32_t glyphWidth = 0;
    std::int32_t answerPitch = 0;
    std::int32_t headerTop = 0; // hy: top edge of the name header

    friend constexpr bool operator==(const PageLayout&, const PageLayout&) = default;
};

PageLayout computePageLayout(std::int32_t pageWidth, std::int32_t pageHeight, int itemIndex, bool answersOn);

} // namespace printing
