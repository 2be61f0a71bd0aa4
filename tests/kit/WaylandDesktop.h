#pragma once

// A Wayland desktop started for one test, headless: its compositor on a socket of its own, its
// own session bus, HOME and XDG folders in a temporary folder. Each desktop says through its own
// interfaces what it shows (windows as its window list has them, pixels as its screenshots
// have them) and takes keys as a keyboard would give them. Everything it started ends with it.
//
// Coordinates are the desktop's logical ones (an output at scale 2 of 3840x2160 pixels is
// 1920x1080 wide); pictures have the output's physical pixels.

#include "DBus.h"
#include "Image.h"
#include "Process.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

struct DesktopOptions {
    int outputs = 1; // side by side, left to right
    int width = 1920; // of each output, in pixels
    int height = 1080;
    double scale = 1.0;
};

// How the desktop tells its clients to repeat a held key (wl_keyboard.repeat_info): on Wayland
// the client repeats it itself, by its own clock.
struct KeyRepeat {
    Duration delay; // from the key-down to the first repeat
    Duration interval; // between repeats
};

// A window as the desktop's window list has it.
struct Toplevel {
    std::string handle; // the desktop's own name for the window
    pid_t pid = 0;
    std::string appId;
    std::string title;
    Rect frame; // the outer frame: everything the window covers, decorations included
    Rect surface; // the client's surface, without decorations the compositor draws
    bool fullScreen = false;
    bool focused = false;
    int output = -1; // index into Outputs()
};
std::ostream& operator<<(std::ostream&, const Toplevel&);

class WaylandDesktop {
public:
    virtual ~WaylandDesktop();
    WaylandDesktop(const WaylandDesktop&) = delete;
    WaylandDesktop& operator=(const WaylandDesktop&) = delete;

    // The desktop's name, as XDG_CURRENT_DESKTOP gives it: "GNOME", "KDE".
    virtual std::string Name() const = 0;
    // What a program started on this desktop gets: the Wayland socket, the runtime folder, the
    // session bus, the desktop's name.
    Environment ClientEnvironment() const;

    // The outputs, in logical coordinates, and their scale.
    virtual std::vector<Rect> Outputs() = 0;
    double Scale() const { return options_.scale; }
    const DesktopOptions& Options() const { return options_; }

    virtual std::vector<Toplevel> Toplevels() = 0;
    // The pixels of a logical area, at the outputs' physical resolution.
    virtual Image Capture(const Rect& area) = 0;
    // The pixels of one window's own surface as the compositor holds them, where the desktop can
    // show one window alone; for a failing test, to tell a window that shows nothing from an
    // output that is not repainted.
    virtual std::optional<Image> CaptureWindow(const Toplevel&) { return std::nullopt; }
    // Parts of the screen the desktop repaints by itself (a clock); comparisons leave them out.
    virtual std::vector<Rect> LiveAreas() { return {}; }

    // A key by its evdev code (linux/input-event-codes.h), as a keyboard sends it.
    virtual void Key(unsigned code, bool down) = 0;
    // The pointer moved to a point in logical coordinates, as a mouse moves it there.
    virtual void PointerTo(double x, double y) = 0;
    // The left mouse button pressed or released where the pointer is.
    virtual void LeftButton(bool down) = 0;
    // The desktop's own close, as its title bar's close button or window list sends it.
    virtual void Close(const Toplevel& window) = 0;
    // Moves the window to another output, as a user drags it there.
    virtual void MoveToOutput(const Toplevel& window, int output) = 0;

    // Presses and releases key while holding the modifiers. Keys by their X keysym names:
    // "Right", "space", "Return", "Escape", "F4", "Alt_L", "Shift_L", "a".
    void PressKey(const std::string& key, const std::vector<std::string>& modifiers = {});
    // Holds key down until a client that repeats it as the desktop announces has had at least
    // keyDowns key-downs (the press and its repeats), then releases it.
    virtual void HoldKey(const std::string& key, int keyDowns);
    // A left click at a point in logical coordinates: the pointer there, the button pressed
    // and released.
    void Click(double x, double y);

    // The compositor's and its helpers' logs, for failure messages.
    virtual std::string Logs() const;
    const std::string& TempDir() const { return sandbox_.Dir(); }

protected:
    // The compositor's Wayland socket, in the runtime folder.
    static constexpr const char* kSocket = "wayland-test";

    explicit WaylandDesktop(DesktopOptions options);

    // The key repeat the desktop announces to its clients while a key is held.
    virtual KeyRepeat Repeat() const = 0;

    // Starts a dbus-daemon for this desktop and returns its address. The daemon gets the
    // desktop's folders, so what it activates stays inside them, and it ends with the desktop
    // together with everything it activated. The first one is the session bus the desktop's
    // programs get.
    std::string StartBus(const std::string& name);
    // The desktop's folders: HOME, XDG_RUNTIME_DIR (0700), XDG_CONFIG_HOME, XDG_DATA_HOME,
    // XDG_CACHE_HOME, and a PATH and locale of their own.
    std::map<std::string, std::string> BaseEnvironment() const;
    std::string Path(const std::string& relative) const { return sandbox_.Path(relative); }
    // Writes a file under the temporary folder, creating its folders.
    void WriteFile(const std::string& relative, const std::string& text) const;
    // Starts a process with the desktop's environment (the session bus included, once there
    // is one) and extra entries, logging to its own file; it ends with the desktop, in reverse
    // order of starting.
    Process& Spawn(const std::string& name, const std::vector<std::string>& argv,
        const std::map<std::string, std::string>& extraEnv);
    // Waits until the compositor is up as ready says; ready puts in why what it still lacks,
    // and an exception from it counts as not yet, its message as why. Throws, with the
    // desktop's logs, if the compositor ends first or timeout passes.
    void WaitUp(Process& compositor, const std::string& name,
        const std::function<bool(std::string& why)>& ready, Duration timeout);
    // Ends every process started so far, newest first.
    void StopAll();

private:
    DesktopOptions options_;
    Sandbox sandbox_; // declared before what runs in it, so it ends last
    std::vector<std::pair<std::string, std::unique_ptr<SessionBus>>> buses_;
    std::vector<std::pair<std::string, std::unique_ptr<Process>>> processes_;
};

// gnome-shell 43, headless, with a virtual monitor for each output (scale 1 only).
std::unique_ptr<WaylandDesktop> StartGnomeShell(const DesktopOptions& options);
// kwin_wayland 5.27 on virtual outputs, at any scale.
std::unique_ptr<WaylandDesktop> StartKWin(const DesktopOptions& options);

// The evdev code of a key by its X keysym name; throws for a name not in the table.
unsigned KeyCode(const std::string& keysym);

// A string field as the compositors' scripts send them: "=" and then the string through
// encodeURIComponent, so that fields never hold spaces or separators and an empty one is "=".
std::string DecodeField(const std::string& field);
// A rectangle as the scripts send it: x, y, width and height, separated by spaces.
Rect ReadRect(std::istream& in);
// A window list as the scripts send it: a window a line, lines separated by ';', each the
// handle, pid, app id and title as string fields, the frame, the surface, full screen and
// focused as 0 or 1, and the output's index. what names the list in the error for a line that
// does not read.
std::vector<Toplevel> ReadToplevels(const std::string& list, const std::string& what);
// Splits on one character; empty fields kept.
std::vector<std::string> Split(const std::string& text, char separator);

} // namespace kit
