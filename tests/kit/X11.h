#pragma once

// Drives programs on a real X server the way a user would: starts an X server (Xvfb, or Xorg on
// its dummy driver) and a desktop's window manager, spawns the program, reads what the window
// manager and the program put on the windows, grabs the screen and types and clicks through
// XTest. Plain Xlib, no toolkit. Every wait is bounded, so a hung program fails its test instead
// of hanging the run.
//
// Keys are named by their X keysym names ("Right", "space", "Return", "Escape", "F4", "Alt_L",
// "Shift_L", "a"), so users of this header need no X headers of their own.

#include "Image.h"
#include "Process.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct _XDisplay; // Xlib's Display

namespace kit {

using WindowId = unsigned long; // an X window id (XID)

// A connection to the display with the helpers the tests need.
class XConnection {
public:
    explicit XConnection(const std::string& displayName); // throws if it cannot connect
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    _XDisplay* Raw() const { return dpy_; }
    WindowId Root() const { return root_; }
    Rect ScreenRect() const;
    void Sync() const;

    // Windows. Top-level client windows as the window manager lists them (_NET_CLIENT_LIST),
    // in the order they were managed.
    std::vector<WindowId> ClientList() const;
    std::vector<WindowId> ClientsOfPid(pid_t pid) const; // by _NET_WM_PID
    std::vector<WindowId> ClientsOfClass(const std::string& resClass) const; // WM_CLASS class
    bool Exists(WindowId w) const;
    bool Viewable(WindowId w) const; // mapped, and all its ancestors mapped
    bool OverrideRedirect(WindowId w) const; // placed by its client, not the window manager
    // The viewable children of the root: frames of managed windows and override-redirect ones.
    std::vector<WindowId> ViewableTopLevels() const;
    // The part of an id that names the X client that created it.
    unsigned long ClientBase(WindowId w) const;
    // Whose a window is, for failure messages: its id, and the class, name and pid of the
    // managed windows its X client made ("0x400003: a window of 'explorer.exe' (pid 12)").
    std::string Whose(WindowId w) const;

    // Properties. A text property's bytes as stored (UTF-8 for UTF8_STRING); nullopt if absent.
    std::optional<std::string> TextProperty(WindowId w, const std::string& name) const;
    std::vector<long> CardinalProperty(WindowId w, const std::string& name) const;
    std::vector<std::string> AtomProperty(WindowId w, const std::string& name) const;
    bool HasProperty(WindowId w, const std::string& name) const;
    std::vector<std::string> WmClass(WindowId w) const; // { instance, class }
    std::vector<std::string> NetWmState(WindowId w) const; // atom names
    std::optional<pid_t> Pid(WindowId w) const;

    // Geometry in root coordinates. Geometry is the window's own area; FrameGeometry the outer
    // rectangle of the window manager's frame around it (borders included), or Geometry when
    // the window is not reparented.
    Rect Geometry(WindowId w) const;
    Rect FrameGeometry(WindowId w) const;
    WindowId FrameOf(WindowId w) const; // the ancestor that is a child of the root
    // _NET_FRAME_EXTENTS as { left, right, top, bottom }; nullopt if absent.
    std::optional<std::vector<long>> FrameExtents(WindowId w) const;

    WindowId ActiveWindow() const; // _NET_ACTIVE_WINDOW, 0 if none
    WindowId FocusedWindow() const;

    // The outer frame as the window manager declares it: the window grown by its
    // _NET_FRAME_EXTENTS (the window itself where there are none). Some window managers make
    // their frame windows larger than what they draw, for invisible resize borders and shadows.
    Rect DeclaredFrame(WindowId w) const;

    // Screen contents, decoded through the screen's visual to 8 bits a channel: a channel of
    // n bits with value v reads as round(v * 255 / (2^n - 1)).
    Image Grab() const;
    Image Grab(const Rect& r) const;
    // What the screen shows for c: each channel the nearest value its visual has, read back
    // as Grab reads it. c itself at 24 and 30 bits; on a 5-6-5 screen, c rounded.
    Rgb Representable(Rgb c) const;
    int Depth() const; // of the root window

    // Input through XTest. Keys by keysym name; throws for a name with no key in the map.
    void KeyDown(const std::string& key) const;
    void KeyUp(const std::string& key) const;
    // Presses and releases key while holding the modifiers, e.g. PressKey("F4", {"Alt_L"}).
    void PressKey(const std::string& key, const std::vector<std::string>& modifiers = {}) const;
    void MoveMouse(int x, int y) const;
    void Click(int x, int y, unsigned button = 1) const;

    // Requests to the window manager, as a pager or a taskbar sends them.
    void CloseWindow(WindowId w) const; // _NET_CLOSE_WINDOW: the title bar's close button
    void ActivateWindow(WindowId w) const; // _NET_ACTIVE_WINDOW
    // WM_CHANGE_STATE with IconicState, as the frame's minimise button or a task bar asks.
    void Iconify(WindowId w) const;
    // WM_STATE as the window manager last set it (IconicState 3, NormalState 1); 0 if none.
    long WmState(WindowId w) const;
    void MoveFrame(WindowId w, int x, int y) const; // _NET_MOVERESIZE_WINDOW: frame's top-left
    void ResizeClient(WindowId w, int width, int height) const; // the same, client's size

    // A top-level window of our own, mapped; it lives as long as this connection.
    WindowId CreateWindow(const Rect& r, Rgb background, const std::string& title) const;
    void DestroyWindow(WindowId w) const;
    // A panel: a dock window with a strut, as desktop panels have.
    WindowId CreatePanel(const Rect& r, Rgb background) const;
    // Sets the root window's background and repaints it.
    void SetRootColour(Rgb c) const;
    // Replaces the root's RESOURCE_MANAGER (what xrdb loads), e.g. "Xft.dpi:\t144\n".
    void SetResources(const std::string& resources) const;

private:
    friend class XServer; // for its probe window

    unsigned long Intern(const std::string& name) const;
    unsigned long Keycode(const std::string& key) const;
    void MapAndWait(WindowId w, const std::string& what) const;
    // An unmapped top-level window with a solid background.
    WindowId NewSimpleWindow(const Rect& r, Rgb background) const;
    void SendToRoot(WindowId w, const std::string& message, const long (&data)[5]) const;

    _XDisplay* dpy_ = nullptr;
    WindowId root_ = 0;
};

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

// The program under test on a server, in the server's desktop session: its display, folders,
// session bus and desktop name, with Wayland and the outer desktop's Qt settings cleared, so it
// runs the same under any outer session.
class Program {
public:
    Program(const XServer& server, const std::string& path,
        const std::vector<std::string>& args = {},
        const std::map<std::string, std::string>& extraEnv = {});

    pid_t Pid() const { return process_.Pid(); }
    std::optional<int> WaitExit(Duration timeout = kDefaultTimeout)
    {
        return process_.WaitExit(timeout);
    }
    bool Running() { return process_.Running(); }
    std::string Output() const { return process_.Output(); }
    const kit::Process& Process() const { return process_; }

private:
    kit::Process process_;
};

// Records, through the RECORD extension, every MapWindow and UnmapWindow request any client
// makes, in the order the server carries them out.
class RequestLog {
public:
    struct Request {
        bool map; // MapWindow; false: UnmapWindow
        WindowId window;
        unsigned long client; // the client's resource base
    };

    explicit RequestLog(const std::string& displayName);
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // The requests recorded so far.
    const std::vector<Request>& Requests();

private:
    _XDisplay* control_ = nullptr;
    _XDisplay* data_ = nullptr;
    unsigned long context_ = 0;
    bool started_ = false;
    std::vector<Request> requests_;
};

} // namespace kit
