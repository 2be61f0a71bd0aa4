#pragma once

// Where a form's outer frame goes among the monitors: plain arithmetic on rectangles, in whatever
// pixels the widgetset counts in (the screen's own, once the design is scaled), no toolkit. The
// widgetsets ask the platform for the monitors and their work areas and place the window; what
// is decided here is the same on every platform.

#include <cstddef>
#include <optional>
#include <vector>

struct TRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    int Right() const { return Left + Width; } // the first column past the rectangle
    int Bottom() const { return Top + Height; } // the first row below it
    bool operator==(const TRect&) const = default;
};

// The monitor a frame lands on, as an index into `monitors`: the one that holds the most of the
// frame, or, where none holds any of it, the one nearest to it. Nothing for an empty list.
std::optional<std::size_t> MonitorOfFrame(const TRect& frame, const std::vector<TRect>& monitors);

// The frame moved the least needed to lie inside `workArea` (the part of its monitor that panels
// and task bars leave free), its size kept. A frame wider or taller than the area has its left
// or top edge on the area's, so that its caption bar stays reachable. A frame that already lies
// inside the area is returned as it is.
TRect FitOnWorkArea(const TRect& frame, const TRect& workArea);
