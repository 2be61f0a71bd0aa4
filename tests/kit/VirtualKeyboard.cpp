#include "VirtualKeyboard.h"

#include "WaylandClient.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace kit {

struct VirtualKeyboard::State {
    wl_display* display = nullptr;
    wl_seat* seat = nullptr;
    std::uint32_t seatVersion = 0;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    // The seat's keyboard as every client gets it: only to hear the repeat it announces.
    wl_keyboard* seatKeyboard = nullptr;
    std::optional<Repeat> repeat;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    // The keys down as the compositor has them, for the modifier state they make.
    xkb_state* keys = nullptr;
    xkb_mod_mask_t depressed = 0, latched = 0, locked = 0;
    xkb_layout_index_t group = 0;

    ~State()
    {
        if (seatKeyboard)
            wl_keyboard_destroy(seatKeyboard);
        if (keyboard)
            zwp_virtual_keyboard_v1_destroy(keyboard);
        if (manager)
            zwp_virtual_keyboard_manager_v1_destroy(manager);
        if (seat)
            wl_seat_destroy(seat);
        if (display)
            wl_display_disconnect(display);
        xkb_state_unref(keys);
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
    }
};

namespace {

    // repeat_info came with version 4 of wl_seat and wl_keyboard.
    constexpr std::uint32_t kSeatVersion = 4;

    // The seat's keyboard is heard only for its repeat; the keymap it sends is ours anyway.
    const wl_keyboard_listener kSeatKeyboardListener {
        [](void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); },
        [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
        [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
        [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {},
        [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
        [](void* data, wl_keyboard*, int32_t rate, int32_t delay) {
            static_cast<VirtualKeyboard::State*>(data)->repeat
                = VirtualKeyboard::Repeat { rate, delay };
        },
    };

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

} // namespace

VirtualKeyboard::VirtualKeyboard(const std::string& socket)
    : s_(std::make_unique<State>())
{
    const SeatConnection c
        = ConnectToSeat(socket, zwp_virtual_keyboard_manager_v1_interface, kSeatVersion);
    s_->display = c.display;
    s_->seat = c.seat;
    s_->seatVersion = c.seatVersion;
    s_->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(c.manager);

    s_->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names { "evdev", "pc105", "us", "", "" };
    if (s_->context)
        s_->keymap = xkb_keymap_new_from_names(s_->context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!s_->keymap)
        throw std::runtime_error("cannot compile a US keymap (is xkb-data installed?)");
    s_->keys = xkb_state_new(s_->keymap);
    if (!s_->keys)
        throw std::runtime_error("cannot make a keyboard state for the keymap");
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
    RoundTrip(s_->display, "making the virtual keyboard");

    // Asked for only now: a seat without a keyboard hands out an inert one, which hears
    // nothing.
    if (s_->seatVersion >= kSeatVersion) {
        s_->seatKeyboard = wl_seat_get_keyboard(s_->seat);
        wl_keyboard_add_listener(s_->seatKeyboard, &kSeatKeyboardListener, s_.get());
        RoundTrip(s_->display, "asking for the seat's keyboard");
    }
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

void VirtualKeyboard::Send(unsigned keycode, bool down)
{
    // The protocol counts keys as evdev does, 8 below xkb's codes.
    zwp_virtual_keyboard_v1_key(s_->keyboard, EventTime(), keycode - 8,
        down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // The compositor passes the modifier state on as the client sends it, and works out
    // none from the keys: after a key that changes it, the new state, as a real keyboard
    // sends it after the key.
    xkb_state_update_key(s_->keys, keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    const xkb_mod_mask_t depressed = xkb_state_serialize_mods(s_->keys, XKB_STATE_MODS_DEPRESSED);
    const xkb_mod_mask_t latched = xkb_state_serialize_mods(s_->keys, XKB_STATE_MODS_LATCHED);
    const xkb_mod_mask_t locked = xkb_state_serialize_mods(s_->keys, XKB_STATE_MODS_LOCKED);
    const xkb_layout_index_t group
        = xkb_state_serialize_layout(s_->keys, XKB_STATE_LAYOUT_EFFECTIVE);
    if (depressed == s_->depressed && latched == s_->latched && locked == s_->locked
        && group == s_->group)
        return;
    s_->depressed = depressed;
    s_->latched = latched;
    s_->locked = locked;
    s_->group = group;
    zwp_virtual_keyboard_v1_modifiers(s_->keyboard, depressed, latched, locked, group);
}

void VirtualKeyboard::Press(const std::string& key, const std::vector<std::string>& modifiers)
{
    // Every name is looked up before the first event, so that a bad one leaves no key down.
    std::vector<unsigned> held;
    for (const std::string& modifier : modifiers)
        held.push_back(Keycode(modifier));
    const unsigned code = Keycode(key);
    for (const unsigned m : held)
        Send(m, true);
    Send(code, true);
    Send(code, false);
    for (auto m = held.rbegin(); m != held.rend(); ++m)
        Send(*m, false);
    std::string what = "pressing ";
    for (const std::string& modifier : modifiers)
        what += modifier + "+";
    RoundTrip(s_->display, what + key);
}

VirtualKeyboard::Repeat VirtualKeyboard::RepeatInfo()
{
    if (!s_->seatKeyboard)
        throw std::runtime_error("the compositor's seat is older than key repeat (wl_seat "
            + std::to_string(s_->seatVersion) + ")");
    // The compositor announces it once the seat has a keyboard of its own choosing, which
    // may come after ours was made.
    if (!s_->repeat)
        RoundTrip(s_->display, "waiting for the seat's key repeat");
    if (!s_->repeat)
        throw std::runtime_error("the compositor announced no key repeat for its seat");
    return *s_->repeat;
}

void VirtualKeyboard::Hold(const std::string& key, int repeats)
{
    if (repeats < 1)
        throw std::invalid_argument("a key held for " + std::to_string(repeats) + " key-downs");
    const unsigned code = Keycode(key);
    std::chrono::milliseconds held(0);
    if (repeats > 1) {
        const Repeat r = RepeatInfo();
        if (r.rate <= 0)
            throw std::runtime_error("the compositor announces no key repeat (rate "
                + std::to_string(r.rate) + "): a held " + key + " gives one key-down");
        // The client starts its repeat when it reads the press and stops it when it reads
        // the release: a few spare repeats and half a second cover a client that reads them
        // late. More key-downs than asked are no harm to a test that waits for where they end.
        held = std::chrono::milliseconds(r.delay + (repeats + 1) * 1000 / r.rate + 500);
    }
    Send(code, true);
    RoundTrip(s_->display, "pressing " + key + " to hold it");
    std::this_thread::sleep_for(held);
    Send(code, false);
    RoundTrip(s_->display, "releasing the held " + key);
}

} // namespace kit
