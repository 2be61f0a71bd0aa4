#pragma once

// The colours of the dead-pixel test and how the arrow keys and Escape move through them.
// Knows keys only as virtual-key codes and colours only as TColor values: no windows, no
// toolkit, no platform calls. The test screen hands it each key and applies the answer.

#include "vcl/Types.h"

#include <array>

enum TKeyAction { kaNone, kaShowColor, kaQuit };

struct TKeyResult {
    TKeyAction Action = kaNone;
    TColor Color = clBlack; // meaningful for kaShowColor only
};

class TColorSequence {
public:
    // White to black; the test screen itself opens in sky blue, so the first arrow press
    // meets this list at white, not at sky blue.
    static constexpr std::array<TColor, 6> Colors { clWhite, clSilver, clRed, clSkyBlue, clYellow,
        clBlack };

    int Position = 0; // index of the entry shown last; always within Colors

    TColor StepForward();
    TColor StepBack();
    TKeyResult HandleKey(WORD Key);
};
