/*
 * Turns a left click into protocol requests on a Wayland connection of its own. The constructor
 * takes display, seat and manager from ConnectToSeat, makes the pointer from them and keeps all
 * four in State until the object dies. Click queues its requests on that pointer, and RoundTrip
 * then delivers them and reports a broken connection.
 */
#include "VirtualPointer.h"

#include "WaylandClient.h"
#include "virtual-pointer-unstable-v1-client-protocol.h"

#include <linux/input-event-codes.h>
#include <stdexcept>
#include <wayland-client.h>

namespace kit {

struct VirtualPointer::State {
    wl_display* display = nullptr;
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;

    // The members are still null if ConnectToSeat threw. The display goes last, since the other
    // objects live on its connection.
    ~State()
    {
        if (pointer)
            zwlr_virtual_pointer_v1_destroy(pointer);
        if (manager)
            zwlr_virtual_pointer_manager_v1_destroy(manager);
        if (seat)
            wl_seat_destroy(seat);
        if (display)
            wl_display_disconnect(display);
    }
};

VirtualPointer::VirtualPointer(const std::string& socket)
    : s_(std::make_unique<State>())
{
    const SeatConnection c = ConnectToSeat(socket, zwlr_virtual_pointer_manager_v1_interface);
    s_->display = c.display;
    s_->seat = c.seat;
    s_->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(c.manager);
    s_->pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(s_->manager, s_->seat);
    RoundTrip(s_->display, "making the virtual pointer");
}

VirtualPointer::~VirtualPointer() = default;

void VirtualPointer::Click(int x, int y, int width, int height)
{
    // Checked while the values are signed, since a negative one would become huge as uint32_t.
    // With a width of 1920, x may be 0 to 1919.
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x >= width || y >= height)
        throw std::invalid_argument("a click at " + std::to_string(x) + "," + std::to_string(y)
            + " outside the pointer's space of " + std::to_string(width) + "x"
            + std::to_string(height));
    zwlr_virtual_pointer_v1* p = s_->pointer;
    zwlr_virtual_pointer_v1_motion_absolute(
        p, EventTime(), uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height));
    zwlr_virtual_pointer_v1_frame(p);
    zwlr_virtual_pointer_v1_button(p, EventTime(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(p);
    zwlr_virtual_pointer_v1_button(p, EventTime(), BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(p);
    RoundTrip(s_->display, "clicking at " + std::to_string(x) + "," + std::to_string(y));
}

} // namespace kit
