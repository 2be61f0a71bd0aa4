#pragma once

// What the kit's own Wayland clients (the virtual keyboard and pointer) share: a bounded round
// trip to the compositor, and the clock their events carry.

#include <cstdint>
#include <string>

struct wl_display;

namespace kit {

// Returns once the compositor has handled every request sent before, dispatching the events
// that come meanwhile. Throws, naming what, if the connection breaks or no answer comes
// within 5 s, so that a hung compositor fails the test instead of holding it.
void RoundTrip(wl_display* display, const std::string& what);

// Milliseconds of a monotonic clock, as input events carry them.
std::uint32_t EventTime();

} // namespace kit
