#pragma once

// The kit's connection to an X display (kit::XConnection): what the window manager and the
// program put on the windows, the screen's pixels decoded through its visual, keys and clicks
// through XTest, the requests a pager or a task bar sends, and the tests' own windows and
// panels. Plain Xlib, no toolkit; every wait is bounded, so a hung program fails its test
// instead of hanging the run.
//
// Keys are named by their X keysym names ("Right", "space", "Return", "Escape", "F4", "Alt_L",
// "Shift_L", "a"), so users of this header need no X headers of their own.

#include "Image.h"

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
    // The tests' own windows: one place for name, class and position hints.
    void NameWindow(WindowId w, const std::string& title, const Rect& r) const;
    void SendToRoot(WindowId w, const std::string& message, const long (&data)[5]) const;

    _XDisplay* dpy_ = nullptr;
    WindowId root_ = 0;
};

} // namespace kit
