#include "vcl/Placement.h"

#include <algorithm>
#include <cstdint>

namespace {

// One axis of the fit: the start of a span of `length` moved the least needed to lie within
// [from, to); a span longer than that starts at `from`.
int FitSpan(int start, int length, int from, int to)
{
    if (length >= to - from)
        return from;
    if (start < from)
        return from;
    if (start + length > to)
        return to - length;
    return start;
}

// How far apart two spans are along one axis: 0 where they overlap or touch.
std::int64_t Gap(int start, int end, int otherStart, int otherEnd)
{
    if (end <= otherStart)
        return std::int64_t(otherStart) - end;
    if (otherEnd <= start)
        return std::int64_t(start) - otherEnd;
    return 0;
}

std::int64_t Overlap(int start, int end, int otherStart, int otherEnd)
{
    return std::max<std::int64_t>(
        0, std::int64_t(std::min(end, otherEnd)) - std::max(start, otherStart));
}

} // namespace

std::optional<std::size_t> MonitorOfFrame(const TRect& frame, const std::vector<TRect>& monitors)
{
    std::optional<std::size_t> best;
    std::int64_t bestShared = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const TRect& m = monitors[i];
        const std::int64_t shared = Overlap(frame.Left, frame.Right(), m.Left, m.Right())
            * Overlap(frame.Top, frame.Bottom(), m.Top, m.Bottom());
        if (shared > bestShared) {
            best = i;
            bestShared = shared;
        }
    }
    if (best)
        return best;
    // On none of them: the nearest, by the straight distance between the edges.
    std::int64_t bestDistance = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const TRect& m = monitors[i];
        const std::int64_t dx = Gap(frame.Left, frame.Right(), m.Left, m.Right());
        const std::int64_t dy = Gap(frame.Top, frame.Bottom(), m.Top, m.Bottom());
        const std::int64_t distance = dx * dx + dy * dy;
        if (!best || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

TRect FitOnWorkArea(const TRect& frame, const TRect& workArea)
{
    return { FitSpan(frame.Left, frame.Width, workArea.Left, workArea.Right()),
        FitSpan(frame.Top, frame.Height, workArea.Top, workArea.Bottom()), frame.Width,
        frame.Height };
}
