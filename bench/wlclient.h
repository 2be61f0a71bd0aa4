#pragma once

// The driver's own Wayland client on the compositor under test: copies of regions of the output,
// each with the time its frame was shown. Keys come from the kit's virtual keyboard.

#include "Image.h"
#include "Process.h" // kit::Duration
#include "measure.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace bench {

struct Frame {
    kit::Image image;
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
    std::optional<Frame> Copy(const kit::Rect& r, bool afterChange, kit::Duration timeout);

    struct State; // the connection and the globals, in the source file

private:
    std::unique_ptr<State> s_;
};

} // namespace bench
