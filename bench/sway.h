#pragma once

// A headless sway of its own: one output of a given size, every window floating, no borders, no
// Xwayland, its IPC socket for the windows it shows. As root it runs as nobody, since sway
// refuses to run as root; the socket stays reachable for root's programs.

#include "harness.h"
#include "json.h"

#include <memory>
#include <string>
#include <vector>

namespace bench {

// A window as sway shows it.
struct View {
    int pid = 0;
    std::string appId;
    std::string name;
    xharness::Rect rect; // on the output, borders included (there are none)
    bool focused = false;
    bool visible = false;
    bool fullScreen = false;
};

class Sway {
public:
    // The output refreshes at refreshHz: the headless output paces its frames by it.
    Sway(int width, int height, int refreshHz);
    ~Sway();
    Sway(const Sway&) = delete;
    Sway& operator=(const Sway&) = delete;

    // The Wayland socket's absolute path, for WAYLAND_DISPLAY.
    const std::string& Socket() const { return socket_; }
    const std::string& TempDir() const { return tempDir_; }
    const std::string& OutputName() const { return output_; }
    std::string Logs() const;

    // One IPC request; the answer's JSON.
    Json Ask(unsigned type, const std::string& payload = "");
    void Command(const std::string& command); // throws if sway refuses it
    std::vector<View> Views();

private:
    std::string tempDir_;
    std::string runtimeDir_;
    std::string socket_;
    std::string output_;
    int ipc_ = -1;
    std::unique_ptr<xharness::Process> sway_;
};

} // namespace bench
