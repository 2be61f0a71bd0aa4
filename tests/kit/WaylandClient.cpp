/*
 * Opens a Wayland connection and waits on it with a time limit. ConnectToSeat listens to the
 * registry, and one RoundTrip brings in the list of globals, from which Global binds the seat and
 * the manager. RoundTrip runs the event loop by hand around poll, since wl_display_roundtrip has
 * no limit. Both hand listeners a pointer to their own locals, so the registry and the callback
 * must be destroyed before these functions return or throw.
 */
#include "WaylandClient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <wayland-client.h>

namespace kit {

namespace {

    struct Binding {
        SeatConnection* connection;
        const wl_interface* manager;
        std::uint32_t seatVersion;
    };

    void Global(
        void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
    {
        auto& b = *static_cast<Binding*>(data);
        SeatConnection& c = *b.connection;
        if (!c.seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
            // Binding above the advertised version is a protocol error: asked for 5 with 3
            // offered, this gives 3.
            c.seatVersion = std::min(version, b.seatVersion);
            c.seat = static_cast<wl_seat*>(
                wl_registry_bind(registry, name, &wl_seat_interface, c.seatVersion));
        } else if (!c.manager && std::strcmp(interface, b.manager->name) == 0)
            c.manager = wl_registry_bind(registry, name, b.manager, 1);
    }

    // Needed though empty: libwayland aborts when an event arrives for a null listener entry.
    void GlobalRemove(void*, wl_registry*, uint32_t) { }

} // namespace

SeatConnection ConnectToSeat(
    const std::string& socket, const wl_interface& manager, std::uint32_t seatVersion)
{
    SeatConnection c;
    c.display = wl_display_connect(socket.c_str());
    if (!c.display)
        throw std::runtime_error("cannot connect to the Wayland socket " + socket);
    Binding binding { &c, &manager, seatVersion };
    static const wl_registry_listener listener { Global, GlobalRemove };
    wl_registry* registry = wl_display_get_registry(c.display);
    wl_registry_add_listener(registry, &listener, &binding);
    std::string why;
    try {
        RoundTrip(c.display, "listing the compositor's globals");
    } catch (const std::exception& e) {
        // Kept rather than rethrown, so that a failed round trip and a missing global share the
        // cleanup below.
        why = e.what();
    }
    // What is bound stays so without the registry, which would otherwise hear of later globals
    // with nobody to listen.
    wl_registry_destroy(registry);
    if (why.empty() && !c.seat)
        why = "the compositor has no seat";
    else if (why.empty() && !c.manager)
        why = std::string("the compositor offers no ") + manager.name;
    if (!why.empty()) {
        if (c.manager)
            wl_proxy_destroy(static_cast<wl_proxy*>(c.manager));
        if (c.seat)
            wl_seat_destroy(c.seat);
        wl_display_disconnect(c.display);
        throw std::runtime_error(why);
    }
    return c;
}

void RoundTrip(wl_display* d, const std::string& what)
{
    // Once the compositor answers the sync, it has handled every request sent before it.
    bool done = false;
    static const wl_callback_listener listener { [](void* data, wl_callback* cb, uint32_t) {
        *static_cast<bool*>(data) = true;
        wl_callback_destroy(cb);
    } };
    wl_callback* cb = wl_display_sync(d);
    wl_callback_add_listener(cb, &listener, &done);
    // One deadline for the whole wait: an event after 4 s leaves 1 s, not another 5.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const auto fail = [&](const std::string& why) {
        // Once done is set, the listener has already destroyed the callback.
        if (!done)
            wl_callback_destroy(cb);
        throw std::runtime_error("the Wayland connection failed while " + what + ": " + why);
    };
    while (!done) {
        // A read can be prepared only while the queue is empty, so queued events are dispatched
        // first; one of them may be the awaited answer.
        while (wl_display_prepare_read(d) != 0)
            if (wl_display_dispatch_pending(d) < 0)
                fail(std::strerror(wl_display_get_error(d)));
        if (done) {
            wl_display_cancel_read(d);
            break;
        }
        if (wl_display_flush(d) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(d);
            fail(std::strerror(errno));
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd p { wl_display_get_fd(d), POLLIN, 0 };
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) {
            // A prepared read must end in a read or a cancel, so the exits before
            // wl_display_read_events cancel it.
            wl_display_cancel_read(d);
            fail("no answer within 5 s");
        }
        if (wl_display_read_events(d) < 0 || wl_display_dispatch_pending(d) < 0)
            fail(std::strerror(wl_display_get_error(d)));
    }
    if (const int error = wl_display_get_error(d))
        fail(std::strerror(error));
}

std::uint32_t EventTime()
{
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the value wraps about every 49.7 days.
    return std::uint32_t(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace kit
