#pragma once

// Runs sway headless for one test, and reads and drives it the way a user's tools do: its IPC
// (what swaymsg speaks) lists the windows and carries commands, grim takes the pixels of an
// output at its physical size, and a virtual keyboard and pointer of our own type and click.
// Every wait is bounded.
//
// sway refuses to run as root: as root, it runs as nobody in folders of its own, while the
// program and the test's own clients stay root and reach its sockets as root may.

#include "Image.h"
#include "Process.h"
#include "VirtualKeyboard.h"
#include "VirtualPointer.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

struct OutputOptions {
    int width = 1920; // the mode: physical pixels
    int height = 1080;
    double scale = 1;
};

struct SwayOptions {
    // Headless outputs, named HEADLESS-1, HEADLESS-2, ..., side by side from the left.
    std::vector<OutputOptions> outputs { OutputOptions {} };
    bool xwayland = false; // lets sway start Xwayland (when the first X client connects)
    int refreshHz = 0; // of every output's mode; 0: the headless backend's own
    bool sessionBus = false; // a private session bus for the programs, as a desktop has
    // Lines for sway's configuration after the outputs; none: sway's own defaults (title bars,
    // borders, tiling), as a user without a configuration of their own gets them.
    std::string config;
};

struct Output {
    std::string name;
    Rect rect; // in the layout, logical pixels
    int width = 0; // the mode: physical pixels
    int height = 0;
    double scale = 1;
    bool focused = false;
};

// A window as sway lists it.
struct View {
    long id = 0; // con_id
    pid_t pid = 0;
    std::string shell; // "xdg_shell" or "xwayland"
    std::string appId; // the Wayland app_id; under Xwayland the class of WM_CLASS
    std::string title; // empty also when the window has none
    Rect rect; // the container in the layout, title bar excluded, logical pixels
    Rect content; // the window itself inside rect, in layout coordinates
    std::string output;
    std::string workspace;
    bool fullscreen = false;
    bool floating = false;
    bool focused = false;
    bool visible = false;
    unsigned long window = 0; // under Xwayland, the X window
};
std::ostream& operator<<(std::ostream&, const View&);

class Sway {
public:
    explicit Sway(SwayOptions options = {}); // throws if sway does not come up as asked
    ~Sway();
    Sway(const Sway&) = delete;
    Sway& operator=(const Sway&) = delete;

    const SwayOptions& Options() const { return options_; }
    // A folder for the test's own files, owned by the test's user.
    const std::string& TempDir() const { return sandbox_.Dir(); }
    // What a program of this session gets: the Wayland socket, the sandbox's home and XDG
    // folders, the session bus (or an address where none listens).
    Environment SessionEnvironment() const;
    const std::string& Socket() const { return socket_; } // absolute path
    const std::string& XDisplay() const { return xDisplay_; } // ":N"; empty without Xwayland
    VirtualKeyboard& Keyboard() const { return *keyboard_; }
    // Clicks the left button at (x, y) of the output layout, in logical pixels, as a mouse
    // does; throws for a place on no output.
    void Click(int x, int y) const;

    // Runs sway commands, as `swaymsg COMMAND` does; throws with sway's answer if one fails.
    void Command(const std::string& command) const;
    std::vector<Output> Outputs() const;
    Output OutputNamed(const std::string& name) const; // throws if there is none
    std::vector<View> Views() const;
    std::string Tree() const; // sway's whole window tree, as JSON text
    // What the output shows, every physical pixel (grim).
    Image Grab(const std::string& output) const;

    std::string Logs() const;

private:
    std::string Request(std::uint32_t type, const std::string& payload) const;
    void WriteConfig(const std::string& path) const;
    void WaitReady();
    void AllowXClients();

    SwayOptions options_;
    Sandbox sandbox_; // declared before what runs in it, so it ends last
    std::string swayDir_;
    std::string socket_;
    std::string ipcSocket_;
    std::string xDisplay_;
    std::unique_ptr<Process> sway_;
    std::unique_ptr<SessionBus> bus_;
    std::unique_ptr<VirtualKeyboard> keyboard_;
    std::unique_ptr<VirtualPointer> pointer_;
    mutable int ipc_ = -1;
};

} // namespace kit
