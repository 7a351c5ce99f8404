/*
 * Checks the window's arithmetic without opening a window: control positions, start and smallest
 * sizes, the aspect lock and the reading of typed sheet counts. Widths that would come from real
 * fonts are passed in as a simple function and a number, so the expected pixels can be worked out
 * by hand. For the aspect lock a small loop feeds the result of one step back in as the saved size
 * and compares the size it comes to rest at.
 */
#include "shell/control_layout.h"
#include "shell/whole_number.h"
#include "shell/window_sizing.h"

#include <QString>
#include <gtest/gtest.h>

using shell::computeControlLayout;
using shell::Control;
using shell::Placement;
using shell::WindowSize;

namespace {

// Labels measured at a fixed width per point, so the dependent positions are
// easy to check by hand.
constexpr int kLabelWidthPerPoint = 3;
// Gives 42 px at 14 pt and 24 px at 8 pt; the layout asks for the width at the font size it has
// chosen.
const shell::LabelWidthAt kLabel1Width = [](std::int32_t points) { return points * kLabelWidthPerPoint; };
constexpr int kSpinWidth = 41;

// A Placement here reads top, left, height, width, font size; an empty entry is a value the layout
// leaves unset.
struct Row {
    Control control;
    Placement expected;
};

// The size a resize settles at on a platform that raises the resize event
// after the handler's own changes: the lock is run again, against the sizes
// the previous run stored, until a run changes nothing.
constexpr WindowSize settleAspect(WindowSize current, WindowSize saved) {
    // Ends at the first size that a step returns unchanged, so a step that kept switching between
    // two sizes would hang the test. From the second round on, current and saved are equal.
    for (;;) {
        const WindowSize next = shell::aspectLockStep(current, saved);
        if (next == current)
            return current;
        saved = next;
        current = next;
    }
}

} // namespace

TEST(ControlLayout, WorkedExampleClient1080x600) {
    // With u = 15, h = 73 and w = 139 the rows add up by hand: Button14 has top 4u + 3h = 279,
    // left 3u + 2w = 323 and width 2u + 4w = 586. Label1 starts at the same 323, so the spin box
    // lies at 323 + 42 + 15 = 380.
    const auto layout = computeControlLayout(1080, 600, kLabel1Width, kSpinWidth);
    EXPECT_EQ(layout.u, 15);
    EXPECT_EQ(layout.h, 73);
    EXPECT_EQ(layout.w, 139);
    // Values from the worked example; the spin box and radio group depend on
    // the measured label width (14 pt * 3 = 42 px).
    const Row rows[] = {
        {Control::Button3, {15, 15, 73, 139, 18}},
        {Control::Button16, {15, 616, 73, 293, 18}},
        {Control::Button14, {279, 323, 73, 586, 18}},
        {Control::Button8, {367, 15, 73, 293, 18}},
        {Control::Button19, {191, 616, 73, 293, 18}},
        {Control::Button7, {279, 169, 73, 139, 18}},
        {Control::CheckBox1, {455, 84, {}, {}, {}}},
        {Control::Label4, {458, 119, {}, {}, 14}},
        {Control::CheckBox3, {506, 84, {}, {}, {}}},
        {Control::Label5, {509, 119, {}, {}, 14}},
        {Control::Label1, {382, 323, {}, {}, 14}},
        {Control::SpinEdit1, {382, 4 * 15 + 2 * 139 + 42, {}, {}, 14}},
        {Control::RadioGroup1, {382, 380 + 41 + 15, 146, 417, 14}},
        {Control::BitBtn1, {382, 436 + 417 + 15, 146, 146, 14}},
        {Control::Label3, {543, 323, {}, {}, 10}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(layout[row.control], row.expected) << shell::controlName(row.control);
}

TEST(ControlLayout, DesignSizeFontSizes) {
    const auto layout = computeControlLayout(680, 339, kLabel1Width, kSpinWidth);
    EXPECT_EQ(layout.u, 8);
    EXPECT_EQ(layout.h, 41);
    EXPECT_EQ(layout.w, 89);
    for (Control c : {Control::Button3, Control::Button14, Control::Button8, Control::Button19})
        EXPECT_EQ(layout[c].fontSize, 10) << shell::controlName(c);
    for (Control c : {Control::Label1, Control::Label4, Control::Label5, Control::SpinEdit1, Control::RadioGroup1,
                      Control::BitBtn1})
        EXPECT_EQ(layout[c].fontSize, 8) << shell::controlName(c);
    EXPECT_EQ(layout[Control::Label3].fontSize, 5);
}

TEST(ControlLayout, TitleLineFollowsSetupButtonWhateverTheWidthsBeforeIt) {
    for (int labelWidth : {0, 40, 400}) {
        // The label runs from no width to far wider than usual and the spin box is 90 px instead
        // of 41; the controls after them must still follow at a gap of u.
        const auto layout = computeControlLayout(
            1080, 600, [=](std::int32_t) { return labelWidth; }, 90);
        const Placement& bit = layout[Control::BitBtn1];
        const Placement& radio = layout[Control::RadioGroup1];
        EXPECT_EQ(bit.width, bit.height);
        EXPECT_EQ(bit.height, radio.height);
        EXPECT_EQ(*bit.left, *radio.left + *radio.width + layout.u);
        EXPECT_EQ(layout[Control::Label3].left, layout[Control::Button14].left);
        EXPECT_EQ(*layout[Control::Label3].top, *bit.top + *bit.height + layout.u);
    }
}

TEST(ControlLayout, TinyClientAreasGiveZeroAndNegativeSizesWithoutAMinimum) {
    const auto layout = computeControlLayout(10, 10, kLabel1Width, kSpinWidth);
    EXPECT_EQ(layout.u, 0);
    EXPECT_EQ(layout.h, 1);
    EXPECT_EQ(layout.w, 1);
    EXPECT_EQ(layout[Control::Button3].fontSize, 0);
    const auto empty = computeControlLayout(0, 0, kLabel1Width, kSpinWidth);
    EXPECT_EQ(empty[Control::Button16].width, 0);
}

TEST(WindowSizing, StartSizeFollowsTheScreenHeight) {
    // 648 is 1080 * 0.6, and 648 * 1.7 = 1101.6 is cut to 1101. For 768 the height 460.8 becomes
    // 460, and 460 * 1.7 = 782.
    EXPECT_EQ(shell::initialWindowSize(1080), (WindowSize{1101, 648}));
    EXPECT_EQ(shell::initialWindowSize(768), (WindowSize{782, 460}));
}

TEST(WindowSizing, AspectLockSettles) {
    const WindowSize start{1101, 648};
    struct Case {
        const char* why;
        WindowSize dragged;
        WindowSize settled;
    };
    // For a width of 1300, 1300 / 1.7 = 764.7 gives height 764, and 764 * 1.7 = 1298.8 gives width
    // 1298. A height of 60 would ask for 102 x 60, which is under the minimum of 170 x 100. The
    // start size stays at 1101, although fitting would make it 1099, because neither side differs
    // from the saved one.
    const Case cases[] = {
        {"a width change wins, then the width is fitted to the new height", {1300, 648}, {1298, 764}},
        {"a height-only change makes the width follow", {1101, 800}, {1360, 800}},
        {"both changed: the width wins", {900, 900}, {899, 529}},
        {"no change stays", start, start},
        {"shrinking to nothing stops at the smallest size", {0, 648}, {170, 100}},
        {"a drag to 3 x 3 stops at the smallest size", {3, 3}, {170, 100}},
        {"a width of 171 reaches the smallest size by the lock itself", {171, 648}, {170, 100}},
        {"a height-only drag below 100 stops there", {1101, 60}, {170, 100}},
        {"the smallest size itself is kept", {170, 100}, {170, 100}},
        {"just above the smallest size the lock is unchanged", {187, 648}, {187, 110}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settleAspect(c.dragged, start), c.settled) << c.why;
}

TEST(WindowSizing, SmallestSizeIsStableAndAtTheAspect) {
    constexpr WindowSize smallest = shell::kMinimumWindowSize;
    EXPECT_EQ(smallest.width * 10, smallest.height * 17);
    // Stored as the saved size, the smallest size changes nothing more.
    EXPECT_EQ(shell::aspectLockStep(smallest, smallest), smallest);
    // From it, a drag back to a large size follows the lock as before.
    EXPECT_EQ(settleAspect({1101, 100}, smallest), (WindowSize{1099, 647}));
}

TEST(WholeNumber, ReadsTheSheetCountBox) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Text that is not a whole number in the 32-bit range reads as 0, so a caller cannot tell it
    // from a typed 0. Full-width digits and signs count, and surrounding spaces are ignored. The
    // smallest value is written as a subtraction because 2147483648 does not fit an int literal.
    const Case cases[] = {
        {"1", 1},
        {"0", 0},
        {"-3", -3},
        {"+7", 7},
        {"", 0},
        {"-", 0},
        {"+", 0},
        {"1.5", 0},
        {"1,5", 0},
        {"3a", 0},
        {" 3 ", 3},
        {"１２", 12},
        {"－２", -2},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", 0},
        {"99999999999999999999", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::readWholeNumber(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
}
