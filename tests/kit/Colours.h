#pragma once

// The six colours of the test screen as every real-display test reads them back, X11 and
// Wayland alike.

#include "Geometry.h"

#include <vector>

namespace kit::colours {

constexpr Rgb kWhite { 255, 255, 255 };
constexpr Rgb kSilver { 192, 192, 192 };
constexpr Rgb kRed { 255, 0, 0 };
constexpr Rgb kSkyBlue { 166, 202, 240 };
constexpr Rgb kYellow { 255, 255, 0 };
constexpr Rgb kBlack { 0, 0, 0 };

// A key and what the whole monitor shows after it.
struct ColourStep {
    const char* key;
    Rgb colour;
};

// The whole walk from the start: the screen opens in sky blue, but the first Right steps from
// white; Right to black and once more (black stays), then Left back to white and once more.
inline std::vector<ColourStep> WalkToBlackAndBack()
{
    return {
        { "Right", kSilver },
        { "Right", kRed },
        { "Right", kSkyBlue },
        { "Right", kYellow },
        { "Right", kBlack },
        { "Right", kBlack },
        { "Left", kYellow },
        { "Left", kSkyBlue },
        { "Left", kRed },
        { "Left", kSilver },
        { "Left", kWhite },
        { "Left", kWhite },
    };
}

} // namespace kit::colours
