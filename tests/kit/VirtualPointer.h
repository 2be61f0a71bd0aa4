#pragma once

// A pointer for a compositor's seat that has none (a headless one): a Wayland client of the
// test's own that makes a virtual pointer (zwlr_virtual_pointer_v1) and clicks with it. While
// it lives the seat has the pointer capability, so that clients bind a wl_pointer as they do
// on a desktop with a mouse; make it before the program starts.

#include <memory>
#include <string>

namespace kit {

class VirtualPointer {
public:
    // socket: the compositor's Wayland socket (an absolute path, or a name in XDG_RUNTIME_DIR).
    // Throws if it cannot connect or the compositor has no virtual pointers.
    explicit VirtualPointer(const std::string& socket);
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    // Moves the pointer to (x, y) of a space width by height (the compositor's output layout,
    // its top-left corner at 0, 0), then presses and releases the left button there, each step
    // a frame of its own as a mouse sends it; returns once the compositor has taken them all.
    // Throws for a place outside the space, or if the connection broke.
    void Click(int x, int y, int width, int height);

    struct State; // the connection and its objects; public for the protocol's listeners

private:
    std::unique_ptr<State> s_;
};

} // namespace kit
