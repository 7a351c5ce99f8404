#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace shell {

// The visible controls the layout places, in the order it places them.
enum class Control {
    Button3,
    Button6,
    Button11,
    Button16,
    Button9,
    Button5,
    Button12,
    Button15,
    Button10,
    Button20,
    Button13,
    Button19,
    Button4,
    Button7,
    Button14,
    Button8,
    CheckBox1,
    Label4,
    CheckBox3,
    Label5,
    Label1,
    SpinEdit1,
    RadioGroup1,
    BitBtn1,
    Label3,
};
inline constexpr int kControlCount = 25;

// The control's object name in the window.
std::string_view controlName(Control control);

// What the layout sets on one control; an empty value is left as it is.
// Positions are in pixels of the client area, font sizes in points.
struct Placement {
    std::optional<std::int32_t> top;
    std::optional<std::int32_t> left;
    std::optional<std::int32_t> height;
    std::optional<std::int32_t> width;
    std::optional<std::int32_t> fontSize;
    friend bool operator==(const Placement&, const Placement&) = default;
};

struct ControlLayout {
    std::int32_t u = 0; // margin between controls and to the edges
    std::int32_t h = 0; // height of a kind button
    std::int32_t w = 0; // width of a narrow kind button
    std::array<Placement, kControlCount> placements{};

    const Placement& operator[](Control c) const { return placements[static_cast<std::size_t>(c)]; }
};

// The width a label takes at a given font size (labels size themselves to
// their caption, so the window measures it; the layout only asks).
using LabelWidthAt = std::function<std::int32_t(std::int32_t fontSize)>;

// Places every control in proportion to the client area (integer division
// truncates). `label1WidthAt` gives the width of the sheet-count label at the
// font size the layout gives it; `spinEditWidth` is the sheet-count box's own
// width, which the layout leaves alone.
ControlLayout computeControlLayout(std::int32_t clientWidth, std::int32_t clientHeight,
                                   const LabelWidthAt& label1WidthAt, std::int32_t spinEditWidth);

} // namespace shell
