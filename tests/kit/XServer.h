#pragma once

// The kit's X servers (kit::XServer): Xvfb at any depth, or Xorg on its dummy driver with an
// output per monitor, on a free display, with a desktop's window manager, a session bus and
// panels as the options ask, and any program in that desktop session. Also the options
// (kit::XServerOptions) and the window managers and servers they choose from.

#include "Process.h"
#include "XConnection.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// The window managers of the desktops people run, each started as its desktop starts it, with
// the settings the tests depend on (Alt+F4 closes, no animations, the server's key repeat).
enum class WindowManager {
    Bare, // no window manager: the bare X server
    Openbox,
    Xfwm4, // Xfce
    Mutter, // GNOME on X11
    KWin, // KDE Plasma on X11
    Fluxbox,
    Metacity, // GNOME Flashback
    Marco, // MATE
    IceWM,
};

enum class ServerKind {
    // Xvfb: one RandR output; several monitors are RandR 1.5 monitors splitting the screen.
    Xvfb,
    // Xorg with the dummy video driver: every monitor is an output of its own with its own
    // CRTC, as on real hardware. Window managers that build their monitors from outputs
    // (mutter, kwin, xfwm4) see several monitors only here.
    XorgDummy,
};

struct XServerOptions {
    int width = 1920;
    int height = 1080;
    int depth = 24; // 24, 30 (10 bits a channel) or 16 (5-6-5)
    int dpi = 96; // sets the screen's size in millimetres
    std::optional<int> xftDpi; // Xft.dpi in the root's resources, which Qt scales by
    ServerKind server = ServerKind::Xvfb;
    // Monitors splitting the screen; none: the screen is one monitor.
    std::vector<Rect> monitors;
    WindowManager windowManager = WindowManager::Openbox;
    // A private session bus for the window manager and the program, as a desktop session has.
    // The desktops that need one (xfwm4, mutter, kwin) always get it.
    bool sessionBus = false;
    // A 30 px dock panel along the bottom edge of each monitor, as desktops put their panels
    // on each monitor or on one, never across two.
    bool panel = false;
    std::optional<Rgb> rootColour = Rgb { 45, 75, 60 }; // nullopt: the server's own pattern

    // A 3840x1080 screen as two 1920x1080 monitors side by side.
    static XServerOptions TwoMonitors();
};

// An X server on a free display, with a window manager running on it unless told otherwise.
// Everything it starts gets a home and XDG folders of its own inside a temporary folder. The
// destructor ends every process it started, and whatever those started in turn (services the
// session bus activated included), and waits for them.
class XServer {
public:
    static constexpr int kPanelHeight = 30;
    static constexpr Rgb kPanelColour { 70, 70, 70 };

    explicit XServer(XServerOptions options = {}); // throws if something does not start
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& DisplayName() const { return displayName_; } // ":N"
    XConnection& X() const { return *x_; }
    const XServerOptions& Options() const { return options_; }
    // The monitors: the options' list, or the whole screen.
    std::vector<Rect> Monitors() const;
    const std::vector<WindowId>& Panels() const { return panels_; }
    const std::string& TempDir() const { return sandbox_.Dir(); }
    // What a program of this desktop session finds in its environment: the display, its home
    // and XDG folders, the session bus (or an address where none listens) and the desktop's
    // name (XDG_CURRENT_DESKTOP and the like).
    std::map<std::string, std::string> SessionEnvironment() const;
    // Any program in this desktop session, ours or another (a Windows program under Wine, say):
    // argv as given, this session's environment with env on top (an empty value removes a
    // variable), its output in a log of its own in the session's folder. It ends with the
    // Process, and at the latest with the server.
    std::unique_ptr<Process> Spawn(
        const std::vector<std::string>& argv, const Environment& env = {}) const;
    // The logs of the server, the session bus and the window manager, for failure messages.
    std::string Logs() const;

private:
    void StartXvfb();
    void StartXorg();
    // Reads the display number a server writes to fd once it accepts connections; false if
    // none comes.
    bool ReadDisplayNumber(int fd);
    // Starts the server on a free display: argv for a display and the descriptor it writes
    // the display's number to once it accepts connections.
    void StartServer(const std::function<std::vector<std::string>(int display, int fd)>& argv,
        const std::string& logName, const std::string& what);
    void StartSessionBus();
    void SetUpMonitors();
    void SetUpOutputs();
    void StartWindowManager();
    void WaitWindowManagerReady(const std::string& name);
    void Run(const std::vector<std::string>& argv, const std::string& what);
    // A log of its own in the session's folder for each program started in the session.
    std::string NextProgramLog() const;
    friend class Program; // its log, beside those of Spawn

    XServerOptions options_;
    Sandbox sandbox_; // declared before what runs in it, so it ends last
    std::string displayName_;
    std::unique_ptr<Process> server_;
    std::unique_ptr<SessionBus> bus_;
    std::unique_ptr<Process> wm_;
    std::unique_ptr<Process> rootEvents_; // KIT_X_EVENTS: xev on the root window
    std::unique_ptr<XConnection> x_;
    std::vector<WindowId> panels_;
};

} // namespace kit
