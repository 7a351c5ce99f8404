#pragma once

#include <cstdint>

namespace shell {

// Outer window size (frame and caption included), in screen pixels.
struct WindowSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend constexpr bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The start size: 60 % of the screen height, and 17/10 of that as the width.
constexpr WindowSize initialWindowSize(std::int32_t screenHeight) {
    const std::int32_t height = screenHeight * 60 / 100;
    return {height * 17 / 10, height};
}

// The smallest outer size the window takes, at 17 : 10. The layout has no
// minimum of its own, and the lock's truncating steps would otherwise shrink
// a tiny window on to 0 x 0, which the window system hides for good.
inline constexpr WindowSize kMinimumWindowSize{170, 100};

// One run of the aspect lock against the sizes stored by the previous run:
// a changed width wins and the height follows it, then the width is fitted
// once more to the (possibly new) height; a result below kMinimumWindowSize
// in either direction becomes that size. Returns the size the window should
// take; equal to `current` when the run changes nothing.
constexpr WindowSize aspectLockStep(WindowSize current, WindowSize saved) {
    WindowSize next = current;
    if (next.width != saved.width)
        next.height = next.width * 10 / 17;
    if (next.height != saved.height)
        next.width = next.height * 17 / 10;
    if (next.width < kMinimumWindowSize.width || next.height < kMinimumWindowSize.height)
        next = kMinimumWindowSize;
    return next;
}

} // namespace shell
