#pragma once

// A keyboard for a compositor's seat that has none (a headless one): a Wayland client of the
// test's own that makes a virtual keyboard (zwp_virtual_keyboard_v1) and types on it. It stays
// connected as long as the object lives: a keyboard made per key appears on the seat only after
// its key was sent, and that key is lost.
//
// Keys are named by their xkb keysym names ("Right", "space", "Return", "Escape", "Shift_L"),
// looked up in a plain US keymap, which the compositor passes on to the focused client. As a
// real keyboard does, it sends the modifier state with the keymap's masks whenever a key
// changes it, so that a client sees Shift held as it sees a real Shift.

#include <memory>
#include <string>
#include <vector>

namespace kit {

class VirtualKeyboard {
public:
    // socket: the compositor's Wayland socket (an absolute path, or a name in XDG_RUNTIME_DIR).
    // Throws if it cannot connect or the compositor has no virtual keyboards.
    explicit VirtualKeyboard(const std::string& socket);
    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    // Presses and releases the key with the modifiers ("Shift_L", "Control_L", "Alt_L") held
    // around it, pressed in their order and released in reverse, and returns once the
    // compositor has taken every event. Throws for a name that has no key in the keymap, or if
    // the connection broke.
    void Press(const std::string& key, const std::vector<std::string>& modifiers = {});

    // The key repeat the compositor announces to its clients (wl_keyboard.repeat_info): a
    // Wayland client (and Xwayland for its X clients) repeats a held key itself by these.
    struct Repeat {
        int rate = 0; // key-downs a second after the delay; 0: no repeat
        int delay = 0; // milliseconds from the press to the first repeat
    };
    // Throws if the compositor has announced none.
    Repeat RepeatInfo();

    // Holds the key down long enough for the client to see `repeats` key-downs (the press
    // and its repeats) at the announced repeat, with time to spare for a busy client, then
    // releases it. Throws if the compositor announces no repeat and repeats is above 1.
    void Hold(const std::string& key, int repeats);

    struct State; // the connection and its objects; public for the protocol's listeners

private:
    unsigned Keycode(const std::string& key) const;
    void Send(unsigned keycode, bool down);

    std::unique_ptr<State> s_;
};

} // namespace kit
