#pragma once

// The six colours of the test screen as every real-display test reads them back, X11 and
// Wayland alike.

#include "harness.h"

namespace xharness::colours {

constexpr Rgb kWhite { 255, 255, 255 };
constexpr Rgb kSilver { 192, 192, 192 };
constexpr Rgb kRed { 255, 0, 0 };
constexpr Rgb kSkyBlue { 166, 202, 240 };
constexpr Rgb kYellow { 255, 255, 0 };
constexpr Rgb kBlack { 0, 0, 0 };

} // namespace xharness::colours
