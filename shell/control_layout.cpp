/*
 * Derives a margin, a button height and a narrow button width from the client size and builds the
 * placements from them, so the arrangement scales with the window. The result is plain data and no
 * widget is touched; the label measurement is the one call back to the caller. Names and
 * placements are both indexed by the enumerator's value.
 */
#include "control_layout.h"

namespace shell {

std::string_view controlName(Control control) {
    // Must keep the enumerators' order; a list that is too short still compiles and yields empty
    // names.
    static constexpr std::array<std::string_view, kControlCount> names = {
        "Button3",   "Button6",     "Button11",  "Button16", "Button9",   "Button5", "Button12",
        "Button15",  "Button10",    "Button20",  "Button13", "Button19",  "Button4", "Button7",
        "Button14",  "Button8",     "CheckBox1", "Label4",   "CheckBox3", "Label5",  "Label1",
        "SpinEdit1", "RadioGroup1", "BitBtn1",   "Label3",
    };
    return names[static_cast<std::size_t>(control)];
}

ControlLayout computeControlLayout(std::int32_t clientWidth, std::int32_t clientHeight,
                                   const LabelWidthAt& label1WidthAt, std::int32_t spinEditWidth) {
    ControlLayout out;
    const std::int32_t u = clientHeight / 40;
    // Taking off the margin makes h + u the row pitch: a client height of 680 gives u = 17 and h =
    // 100 - 17 = 83.
    const std::int32_t h = clientHeight * 10 / 68 - u;
    const std::int32_t w = clientWidth * 10 / 70 - u;
    out.u = u;
    out.h = h;
    out.w = w;

    auto set = [&out](Control c, Placement p) { out.placements[static_cast<std::size_t>(c)] = p; };
    const std::int32_t buttonFont = h / 4;
    const std::int32_t labelFont = h / 5;

    // The kind buttons: five rows; two narrow columns, then the three-digit
    // columns of 2w and 2w + u.
    struct ButtonCell {
        Control control;
        std::int32_t row; // 0-based
        std::int32_t left;
        std::int32_t width;
    };
    // Button14 covers both wide columns and the gap between them, so it ends at 5u + 6w like
    // Button16.
    const std::array<ButtonCell, 16> buttons = {{
        {Control::Button3, 0, u, w},
        {Control::Button6, 0, 2 * u + w, w},
        {Control::Button11, 0, 3 * u + 2 * w, 2 * w},
        {Control::Button16, 0, 4 * u + 4 * w, 2 * w + u},
        {Control::Button9, 1, u, w},
        {Control::Button5, 1, 2 * u + w, w},
        {Control::Button12, 1, 3 * u + 2 * w, 2 * w},
        {Control::Button15, 1, 4 * u + 4 * w, 2 * w + u},
        {Control::Button10, 2, u, w},
        {Control::Button20, 2, 2 * u + w, w},
        {Control::Button13, 2, 3 * u + 2 * w, 2 * w},
        {Control::Button19, 2, 4 * u + 4 * w, 2 * w + u},
        {Control::Button4, 3, u, w},
        {Control::Button7, 3, 2 * u + w, w},
        {Control::Button14, 3, 3 * u + 2 * w, 4 * w + 2 * u},
        {Control::Button8, 4, u, 2 * w + u},
    }};
    // Row 2 has three margins and two buttons above it: with u = 17 and h = 83 its top is 51 + 166
    // = 217.
    for (const ButtonCell& b : buttons)
        set(b.control, {(b.row + 1) * u + b.row * h, b.left, h, b.width, buttonFont});

    set(Control::CheckBox1, {6 * u + 5 * h, u + w / 2, {}, {}, {}});
    set(Control::Label4, {6 * u + 5 * h + u / 4, u + (3 * w) / 4, {}, {}, labelFont});
    set(Control::CheckBox3, {7 * u + 5 * h + h / 2, u + w / 2, {}, {}, {}});
    set(Control::Label5, {7 * u + 5 * h + h / 2 + u / 4, u + (3 * w) / 4, {}, {}, labelFont});

    // One margin below the top of the fifth button row, beside Button8, which ends at 2u + 2w.
    const std::int32_t settingsTop = 6 * u + 4 * h;
    set(Control::Label1, {settingsTop, 3 * u + 2 * w, {}, {}, labelFont});
    // Measured at the font size Label1 gets; another size would misplace the box and all that
    // follows it.
    const std::int32_t spinLeft = 4 * u + 2 * w + label1WidthAt(labelFont);
    set(Control::SpinEdit1, {settingsTop, spinLeft, {}, {}, labelFont});
    const std::int32_t radioLeft = spinLeft + spinEditWidth + u;
    const std::int32_t radioWidth = 3 * w;
    const std::int32_t radioHeight = 2 * h;
    set(Control::RadioGroup1, {settingsTop, radioLeft, radioHeight, radioWidth, labelFont});
    // The set-up button is square, as high as the radio group.
    const std::int32_t bitBtnLeft = radioLeft + radioWidth + u;
    set(Control::BitBtn1, {settingsTop, bitBtnLeft, radioHeight, radioHeight, labelFont});
    set(Control::Label3, {settingsTop + radioHeight + u, 3 * u + 2 * w, {}, {}, h / 7});
    return out;
}

} // namespace shell
