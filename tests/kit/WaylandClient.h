#pragma once

// What the kit's own Wayland clients (the virtual keyboard and pointer) share: the connection to
// the compositor's seat, a bounded round trip, and the clock their events carry.

#include <cstdint>
#include <string>

struct wl_display;
struct wl_interface;
struct wl_seat;

namespace kit {

// What a virtual input device is made from: a connection to the compositor with its first seat
// and the device's manager global bound. Its owner destroys them, the manager by its own
// interface's destructor.
struct SeatConnection {
    wl_display* display = nullptr;
    wl_seat* seat = nullptr;
    std::uint32_t seatVersion = 0;
    void* manager = nullptr;
};
// Connects to socket (an absolute path, or a name in XDG_RUNTIME_DIR) and binds the seat, at
// most at seatVersion, and manager at version 1. Throws, naming what is missing, if the socket
// does not answer or the compositor lacks either, having let go of what it made.
SeatConnection ConnectToSeat(
    const std::string& socket, const wl_interface& manager, std::uint32_t seatVersion = 1);

// Returns once the compositor has handled every request sent before, dispatching the events
// that come meanwhile. Throws, naming what, if the connection breaks or no answer comes
// within 5 s, so that a hung compositor fails the test instead of holding it.
void RoundTrip(wl_display* display, const std::string& what);

// Milliseconds of a monotonic clock, as input events carry them.
std::uint32_t EventTime();

} // namespace kit
