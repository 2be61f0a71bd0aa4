#include "core/ColorSequence.h"

namespace {
constexpr int LastPosition = int(TColorSequence::Colors.size()) - 1;
}

// Both steps clamp before they move, so a press at either end shows that end's colour again
// instead of wrapping around.
TColor TColorSequence::StepForward()
{
    if (Position == LastPosition)
        Position = LastPosition - 1;
    ++Position;
    return Colors[Position];
}

TColor TColorSequence::StepBack()
{
    if (Position == 0)
        Position = 1;
    --Position;
    return Colors[Position];
}

TKeyResult TColorSequence::HandleKey(WORD Key)
{
    if (Key == VK_RIGHT)
        return { kaShowColor, StepForward() };
    if (Key == VK_LEFT)
        return { kaShowColor, StepBack() };
    if (Key == VK_ESCAPE)
        return { kaQuit };
    return {};
}
