/*
 * Joins a compositor as a Wayland client, gives its seat a virtual keyboard with a US keymap, and
 * types on it. The constructor's steps build on each other: the registry yields the seat and the
 * manager, these make the keyboard, and the keymap must reach it before a key does. Press looks a
 * name up in that same keymap and queues two events. Requests wait in the client's buffer until
 * Sync flushes them and reads the answer, so each sequence ends with it. The objects live in
 * State, which cleans up even when the constructor throws halfway.
 */
#include "VirtualKeyboard.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace kit {

struct VirtualKeyboard::State {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;

    // Pointers not yet set are null, and the Wayland calls need the checks; the two xkb functions
    // accept null. The objects go before the display, since they belong to its connection.
    ~State()
    {
        if (keyboard)
            zwp_virtual_keyboard_v1_destroy(keyboard);
        if (manager)
            zwp_virtual_keyboard_manager_v1_destroy(manager);
        if (seat)
            wl_seat_destroy(seat);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
    }
};

namespace {

    // Called for each global while the constructor's first Sync runs. The first seat wins, and
    // both objects are bound at version 1, which all compositors that offer them support.
    void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
        uint32_t /*version*/)
    {
        auto& s = *static_cast<VirtualKeyboard::State*>(data);
        if (!s.seat && std::strcmp(interface, wl_seat_interface.name) == 0)
            s.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
            s.manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }

    // Must exist even though it does nothing: libwayland calls it through the listener when a
    // global goes away.
    void GlobalRemove(void*, wl_registry*, uint32_t) { }

    const wl_registry_listener kRegistryListener { Global, GlobalRemove };

    // The keymap as a file the compositor can map: the text with its terminating zero.
    int KeymapFile(const std::string& text)
    {
        const int fd = memfd_create("keymap", MFD_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error(std::string("memfd_create: ") + std::strerror(errno));
        std::size_t done = 0;
        while (done < text.size() + 1) {
            const ssize_t n = write(fd, text.c_str() + done, text.size() + 1 - done);
            if (n <= 0) {
                close(fd);
                throw std::runtime_error("cannot write the keymap");
            }
            done += std::size_t(n);
        }
        return fd;
    }

    // Wayland timestamps are 32-bit milliseconds from an arbitrary start, so the cut may wrap,
    // about every 49.7 days.
    uint32_t Milliseconds()
    {
        using namespace std::chrono;
        return uint32_t(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

} // namespace

VirtualKeyboard::VirtualKeyboard(const std::string& socket)
    : s_(std::make_unique<State>())
{
    s_->display = wl_display_connect(socket.c_str());
    if (!s_->display)
        throw std::runtime_error("cannot connect to the Wayland socket " + socket);
    s_->registry = wl_display_get_registry(s_->display);
    // The listener must be in place before Sync dispatches events, or the globals would be
    // announced to nobody.
    wl_registry_add_listener(s_->registry, &kRegistryListener, s_.get());
    Sync("listing the compositor's globals");
    if (!s_->seat)
        throw std::runtime_error("the compositor has no seat");
    if (!s_->manager)
        throw std::runtime_error("the compositor offers no zwp_virtual_keyboard_manager_v1");

    s_->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names { "evdev", "pc105", "us", "", "" };
    // A missing context leaves the keymap null, so one check covers both failures.
    if (s_->context)
        s_->keymap = xkb_keymap_new_from_names(s_->context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!s_->keymap)
        throw std::runtime_error("cannot compile a US keymap (is xkb-data installed?)");
    char* text = xkb_keymap_get_as_string(s_->keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text)
        throw std::runtime_error("cannot write the keymap as text");
    const std::string keymap = text;
    std::free(text);

    s_->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(s_->manager, s_->seat);
    const int fd = KeymapFile(keymap);
    zwp_virtual_keyboard_v1_keymap(
        s_->keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(keymap.size() + 1));
    close(fd); // the request carries its own copy of the descriptor
    // Also brings out a protocol error if the compositor refused the keyboard or its keymap.
    Sync("making the virtual keyboard");
}

VirtualKeyboard::~VirtualKeyboard() = default;

// Searches only the first layout's unshifted level and returns the lowest matching code: "a" is
// found, while "A" throws because it needs Shift.
unsigned VirtualKeyboard::Keycode(const std::string& key) const
{
    const xkb_keysym_t want = xkb_keysym_from_name(key.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (want != XKB_KEY_NoSymbol) {
        const xkb_keycode_t last = xkb_keymap_max_keycode(s_->keymap);
        for (xkb_keycode_t code = xkb_keymap_min_keycode(s_->keymap); code <= last; ++code) {
            const xkb_keysym_t* syms = nullptr;
            const int n = xkb_keymap_key_get_syms_by_level(s_->keymap, code, 0, 0, &syms);
            // Codes without a key give n = 0, and syms must not be read then.
            if (n > 0 && syms[0] == want)
                return code;
        }
    }
    throw std::invalid_argument("no key for '" + key + "' in the keymap");
}

// Only queues the event. "space" is 65 in xkb and goes out as 57; the subtraction is unsigned, so
// keycode must be at least 8.
void VirtualKeyboard::Send(unsigned keycode, bool down)
{
    // The protocol counts keys as evdev does, 8 below xkb's codes.
    zwp_virtual_keyboard_v1_key(s_->keyboard, Milliseconds(), keycode - 8,
        down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void VirtualKeyboard::Press(const std::string& key)
{
    // Looked up before anything is sent, so an unknown name throws without leaving a key down.
    const unsigned code = Keycode(key);
    Send(code, true);
    Send(code, false);
    Sync(("pressing " + key).c_str());
}

void VirtualKeyboard::Sync(const char* what)
{
    // A round trip: once the compositor answers the sync, it has handled every request sent
    // before it. Bounded, so that a hung compositor fails the test instead of holding it.
    wl_display* d = s_->display;
    bool done = false;
    static const wl_callback_listener listener { [](void* data, wl_callback* cb, uint32_t) {
        *static_cast<bool*>(data) = true;
        wl_callback_destroy(cb);
    } };
    wl_callback* cb = wl_display_sync(d);
    wl_callback_add_listener(cb, &listener, &done);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The listener destroys cb when it runs, so it is destroyed here only if it has not. Left
    // alive, it would still point at done, a local of this call.
    const auto fail = [&](const std::string& why) {
        if (!done)
            wl_callback_destroy(cb);
        throw std::runtime_error(
            std::string("the Wayland connection failed while ") + what + ": " + why);
    };
    while (!done) {
        // A read can be prepared only when no events are queued, so those are dispatched first.
        while (wl_display_prepare_read(d) != 0)
            if (wl_display_dispatch_pending(d) < 0)
                fail(std::strerror(wl_display_get_error(d)));
        // That dispatch may already have brought the answer; the prepared read must then be
        // cancelled before leaving.
        if (done) {
            wl_display_cancel_read(d);
            break;
        }
        if (wl_display_flush(d) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(d);
            fail(std::strerror(errno));
        }
        // The deadline is fixed, so other events do not extend it: if one arrives after 2 s, the
        // next poll waits at most 3 s. A negative timeout would make poll wait forever, hence the
        // check before it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd p { wl_display_get_fd(d), POLLIN, 0 };
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) {
            wl_display_cancel_read(d);
            fail("no answer within 5 s");
        }
        // wl_display_read_events ends the prepared read even when it fails, so no cancel is needed
        // here.
        if (wl_display_read_events(d) < 0 || wl_display_dispatch_pending(d) < 0)
            fail(std::strerror(wl_display_get_error(d)));
    }
    if (const int error = wl_display_get_error(d))
        fail(std::strerror(error));
}

} // namespace kit
