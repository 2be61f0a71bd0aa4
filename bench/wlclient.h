#pragma once

// The driver's own Wayland client on the compositor under test: a virtual keyboard that lives
// for the whole desktop (one made per key would come up after its key), and copies of regions of
// the output, each with the time its frame was shown.

#include "harness.h"
#include "measure.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace bench {

// evdev key codes.
constexpr std::uint32_t kKeyEscape = 1, kKeySpace = 57, kKeyLeft = 105, kKeyRight = 106;

struct Frame {
    xharness::Image image;
    Clock::time_point shown; // when the compositor showed the frame the copy comes from
};

class WaylandClient {
public:
    explicit WaylandClient(const std::string& socket);
    ~WaylandClient();
    WaylandClient(const WaylandClient&) = delete;
    WaylandClient& operator=(const WaylandClient&) = delete;

    // Copies a region of the output. afterChange: not before a frame that changed something on
    // the output since this client's last such copy. Nothing if no frame comes in time.
    std::optional<Frame> Copy(
        const xharness::Rect& r, bool afterChange, xharness::Duration timeout);
    // Down and up at once; returns the time it was sent.
    Clock::time_point Press(std::uint32_t key);

    struct State; // the connection and the globals, in the source file

private:
    std::unique_ptr<State> s_;
};

} // namespace bench
