#include "WaylandClient.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <wayland-client.h>

namespace kit {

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
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const auto fail = [&](const std::string& why) {
        if (!done)
            wl_callback_destroy(cb);
        throw std::runtime_error("the Wayland connection failed while " + what + ": " + why);
    };
    while (!done) {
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
    return std::uint32_t(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace kit
