#include "VirtualPointer.h"

#include "WaylandClient.h"
#include "virtual-pointer-unstable-v1-client-protocol.h"

#include <cstring>
#include <linux/input-event-codes.h>
#include <stdexcept>
#include <wayland-client.h>

namespace kit {

struct VirtualPointer::State {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;

    ~State()
    {
        if (pointer)
            zwlr_virtual_pointer_v1_destroy(pointer);
        if (manager)
            zwlr_virtual_pointer_manager_v1_destroy(manager);
        if (seat)
            wl_seat_destroy(seat);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }
};

namespace {

    void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
        uint32_t /*version*/)
    {
        auto& s = *static_cast<VirtualPointer::State*>(data);
        if (!s.seat && std::strcmp(interface, wl_seat_interface.name) == 0)
            s.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
            s.manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }

    void GlobalRemove(void*, wl_registry*, uint32_t) { }

    const wl_registry_listener kRegistryListener { Global, GlobalRemove };

} // namespace

VirtualPointer::VirtualPointer(const std::string& socket)
    : s_(std::make_unique<State>())
{
    s_->display = wl_display_connect(socket.c_str());
    if (!s_->display)
        throw std::runtime_error("cannot connect to the Wayland socket " + socket);
    s_->registry = wl_display_get_registry(s_->display);
    wl_registry_add_listener(s_->registry, &kRegistryListener, s_.get());
    RoundTrip(s_->display, "listing the compositor's globals");
    if (!s_->seat)
        throw std::runtime_error("the compositor has no seat");
    if (!s_->manager)
        throw std::runtime_error("the compositor offers no zwlr_virtual_pointer_manager_v1");
    s_->pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(s_->manager, s_->seat);
    RoundTrip(s_->display, "making the virtual pointer");
}

VirtualPointer::~VirtualPointer() = default;

void VirtualPointer::Click(int x, int y, int width, int height)
{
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
