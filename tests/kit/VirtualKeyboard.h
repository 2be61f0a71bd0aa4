#pragma once

// A keyboard for a compositor's seat that has none (a headless one): a Wayland client of the
// test's own that makes a virtual keyboard (zwp_virtual_keyboard_v1) and types on it. It stays
// connected as long as the object lives: a keyboard made per key appears on the seat only after
// its key was sent, and that key is lost.
//
// Keys are named by their xkb keysym names ("Right", "space", "Return", "Escape"), looked up
// in a plain US keymap, which the compositor passes on to the focused client.

#include <memory>
#include <string>

namespace kit {

class VirtualKeyboard {
public:
    // socket: the compositor's Wayland socket (an absolute path, or a name in XDG_RUNTIME_DIR).
    // Throws if it cannot connect or the compositor has no virtual keyboards.
    explicit VirtualKeyboard(const std::string& socket);
    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    // Presses and releases the key, and returns once the compositor has taken both events.
    // Throws for a name that has no key in the keymap, or if the connection broke.
    void Press(const std::string& key);

    struct State; // the connection and its objects; public for the protocol's listeners

private:
    unsigned Keycode(const std::string& key) const;
    void Send(unsigned keycode, bool down);
    void Sync(const char* what);

    std::unique_ptr<State> s_;
};

} // namespace kit
