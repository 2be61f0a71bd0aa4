#pragma once

// What the program under test is, as every backend of the tests sees it from outside: its
// title, the instruction window's design, the keys it answers. Plain C++: the tests built for
// Windows share it with the kit.

#include "Geometry.h"

namespace kit::program {

// The name the desktop shows for the running program (its task bar entry, its window list).
constexpr const char* kTitle = "Просмотр битых пикселей на мониторе";
// The instruction window's caption, which its title bar shows: none.
constexpr const char* kInstructionCaption = "";
// The instruction window at 96 pixels per inch: its outer frame on the screen, and the Continue
// button in the window's client area. Both scale with the screen's resolution.
constexpr Rect kInstructionFrame { 270, 483, 666, 142 };
constexpr Rect kContinueButton { 280, 72, 89, 25 };
// The button's caption.
constexpr const char* kContinueCaption = "Продолжить";

// A length at 96 pixels per inch at `scale` (1.5 for 144), rounded as Windows and Qt round it.
inline int Scaled(int length, double scale)
{
    return static_cast<int>(length * scale + 0.5);
}
inline Rect Scaled(const Rect& r, double scale)
{
    return { Scaled(r.x, scale), Scaled(r.y, scale), Scaled(r.width, scale),
        Scaled(r.height, scale) };
}

} // namespace kit::program
