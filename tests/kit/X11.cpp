#include "X11.h"

#include "WindowManagers.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pwd.h>
#include <random>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kit {

namespace {

    using Clock = std::chrono::steady_clock;

    // Windows come and go while the tests look at them: a request on a window that has just
    // gone must fail quietly instead of ending the process, as Xlib's default handler does.
    int IgnoreXError(Display*, XErrorEvent*)
    {
        return 0;
    }

    std::string Hex(unsigned long v)
    {
        std::ostringstream s;
        s << "0x" << std::hex << v;
        return s.str();
    }

    // A property's raw value; type 0 when the window has no such property.
    struct Property {
        ::Atom type = 0;
        int format = 0;
        std::vector<unsigned char> bytes; // format 8
        std::vector<long> longs; // format 32 (Xlib hands these out as longs)
    };

    Property GetProperty(Display* dpy, Window w, ::Atom name)
    {
        Property p;
        ::Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, w, name, 0, 1 << 20, False, AnyPropertyType, &type, &format,
                &count, &after, &data)
                != Success
            || type == None) {
            if (data)
                XFree(data);
            return p;
        }
        p.type = type;
        p.format = format;
        if (format == 8)
            p.bytes.assign(data, data + count);
        else if (format == 32)
            p.longs.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        else if (format == 16)
            for (unsigned long i = 0; i < count; ++i)
                p.longs.push_back(reinterpret_cast<short*>(data)[i]);
        XFree(data);
        return p;
    }

    // The tests' own windows: one place for name, class and position hints.
    void NameWindow(Display* dpy, Window w, const std::string& title, const Rect& r)
    {
        XStoreName(dpy, w, title.c_str());
        XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False),
            XInternAtom(dpy, "UTF8_STRING", False), 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
        XClassHint cls;
        std::string name = "kit";
        cls.res_name = name.data();
        cls.res_class = name.data();
        XSetClassHint(dpy, w, &cls);
        XSizeHints size {};
        size.flags = USPosition | USSize | PPosition | PSize;
        size.x = r.x;
        size.y = r.y;
        size.width = r.width;
        size.height = r.height;
        XSetWMNormalHints(dpy, w, &size);
        XWMHints hints {};
        hints.flags = InputHint | StateHint;
        hints.input = True;
        hints.initial_state = NormalState;
        XSetWMHints(dpy, w, &hints);
    }

} // namespace

// XConnection

XConnection::XConnection(const std::string& displayName)
{
    XSetErrorHandler(IgnoreXError);
    dpy_ = XOpenDisplay(displayName.c_str());
    if (!dpy_)
        throw std::runtime_error("cannot connect to display " + displayName);
    root_ = DefaultRootWindow(dpy_);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy_, &event, &error, &major, &minor))
        throw std::runtime_error("the X server has no XTEST extension");
}

XConnection::~XConnection()
{
    if (dpy_)
        XCloseDisplay(dpy_);
}

unsigned long XConnection::Intern(const std::string& name) const
{
    return XInternAtom(dpy_, name.c_str(), False);
}

Rect XConnection::ScreenRect() const
{
    // Asked of the server: Xlib's own figures keep the size the screen had at the connection's
    // start, and RandR can change it since.
    Window rootOut = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(dpy_, root_, &rootOut, &x, &y, &width, &height, &border, &depth))
        throw std::runtime_error("cannot read the root window's size");
    return { 0, 0, int(width), int(height) };
}

void XConnection::Sync() const
{
    XSync(dpy_, False);
}

std::vector<WindowId> XConnection::ClientList() const
{
    const auto p = GetProperty(dpy_, root_, Intern("_NET_CLIENT_LIST"));
    return { p.longs.begin(), p.longs.end() };
}

std::vector<WindowId> XConnection::ClientsOfPid(pid_t pid) const
{
    std::vector<WindowId> out;
    for (WindowId w : ClientList())
        if (Pid(w) == pid)
            out.push_back(w);
    return out;
}

std::vector<WindowId> XConnection::ClientsOfClass(const std::string& resClass) const
{
    std::vector<WindowId> out;
    for (WindowId w : ClientList()) {
        const auto cls = WmClass(w);
        if (cls.size() == 2 && cls[1] == resClass)
            out.push_back(w);
    }
    return out;
}

bool XConnection::Exists(WindowId w) const
{
    XWindowAttributes a;
    return XGetWindowAttributes(dpy_, w, &a) != 0;
}

bool XConnection::Viewable(WindowId w) const
{
    XWindowAttributes a;
    return XGetWindowAttributes(dpy_, w, &a) != 0 && a.map_state == IsViewable;
}

bool XConnection::OverrideRedirect(WindowId w) const
{
    XWindowAttributes a;
    return XGetWindowAttributes(dpy_, w, &a) != 0 && a.override_redirect;
}

std::vector<WindowId> XConnection::ViewableTopLevels() const
{
    Window rootOut = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    std::vector<WindowId> out;
    if (!XQueryTree(dpy_, root_, &rootOut, &parent, &children, &n))
        return out;
    for (unsigned int i = 0; i < n; ++i)
        if (Viewable(children[i]))
            out.push_back(children[i]);
    if (children)
        XFree(children);
    return out;
}

unsigned long XConnection::ClientBase(WindowId w) const
{
    return w & XRecordIdBaseMask(dpy_);
}

std::string XConnection::Whose(WindowId w) const
{
    std::ostringstream s;
    s << Hex(w);
    if (w == 0 || w == 1)
        return s.str() + (w ? " (pointer root)" : " (none)");
    if (w == root_)
        return s.str() + " (the root window)";
    std::vector<std::string> owners;
    for (WindowId c : ClientList()) {
        if (ClientBase(c) != ClientBase(w))
            continue;
        const auto cls = WmClass(c);
        const auto pid = Pid(c);
        owners.push_back("'" + (cls.size() == 2 ? cls[1] : std::string("?")) + "' \""
            + TextProperty(c, "_NET_WM_NAME").value_or(TextProperty(c, "WM_NAME").value_or(""))
            + "\"" + (pid ? " pid " + std::to_string(*pid) : std::string()));
    }
    if (owners.empty())
        return s.str() + ": a window of an X client with no managed window";
    s << ": a window of the client of";
    for (const auto& o : owners)
        s << " [" << o << "]";
    return s.str();
}

std::optional<std::string> XConnection::TextProperty(WindowId w, const std::string& name) const
{
    const auto p = GetProperty(dpy_, w, Intern(name));
    if (p.type == 0)
        return std::nullopt;
    return std::string(p.bytes.begin(), p.bytes.end());
}

std::vector<long> XConnection::CardinalProperty(WindowId w, const std::string& name) const
{
    return GetProperty(dpy_, w, Intern(name)).longs;
}

std::vector<std::string> XConnection::AtomProperty(WindowId w, const std::string& name) const
{
    std::vector<std::string> out;
    for (long a : GetProperty(dpy_, w, Intern(name)).longs) {
        char* s = XGetAtomName(dpy_, ::Atom(a));
        out.push_back(s ? s : "");
        if (s)
            XFree(s);
    }
    return out;
}

bool XConnection::HasProperty(WindowId w, const std::string& name) const
{
    return GetProperty(dpy_, w, Intern(name)).type != 0;
}

std::vector<std::string> XConnection::WmClass(WindowId w) const
{
    std::vector<std::string> out;
    const auto text = TextProperty(w, "WM_CLASS");
    if (!text)
        return out;
    std::string part;
    for (char c : *text) {
        if (c == '\0') {
            out.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty())
        out.push_back(part);
    return out;
}

std::vector<std::string> XConnection::NetWmState(WindowId w) const
{
    return AtomProperty(w, "_NET_WM_STATE");
}

std::optional<pid_t> XConnection::Pid(WindowId w) const
{
    const auto v = CardinalProperty(w, "_NET_WM_PID");
    if (v.empty())
        return std::nullopt;
    return pid_t(v[0]);
}

Rect XConnection::Geometry(WindowId w) const
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, w, &a))
        return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy_, w, root_, 0, 0, &x, &y, &child);
    return { x, y, a.width, a.height };
}

WindowId XConnection::FrameOf(WindowId w) const
{
    for (;;) {
        Window rootOut = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy_, w, &rootOut, &parent, &children, &n))
            return w;
        if (children)
            XFree(children);
        if (parent == 0 || parent == root_)
            return w;
        w = parent;
    }
}

Rect XConnection::FrameGeometry(WindowId w) const
{
    const WindowId frame = FrameOf(w);
    Window rootOut = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(dpy_, frame, &rootOut, &x, &y, &width, &height, &border, &depth))
        return {};
    // x and y are the outer corner, border included.
    return { x, y, int(width + 2 * border), int(height + 2 * border) };
}

std::optional<std::vector<long>> XConnection::FrameExtents(WindowId w) const
{
    auto v = CardinalProperty(w, "_NET_FRAME_EXTENTS");
    if (v.size() != 4)
        return std::nullopt;
    return v;
}

Rect XConnection::DeclaredFrame(WindowId w) const
{
    Rect r = Geometry(w);
    if (const auto e = FrameExtents(w)) {
        const auto [left, right, top, bottom] = std::array { (*e)[0], (*e)[1], (*e)[2], (*e)[3] };
        r = { r.x - int(left), r.y - int(top), r.width + int(left + right),
            r.height + int(top + bottom) };
    }
    return r;
}

WindowId XConnection::ActiveWindow() const
{
    const auto v = GetProperty(dpy_, root_, Intern("_NET_ACTIVE_WINDOW")).longs;
    return v.empty() ? 0 : WindowId(v[0]);
}

WindowId XConnection::FocusedWindow() const
{
    Window w = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &w, &revert);
    return w;
}

Image XConnection::Grab() const
{
    return Grab(ScreenRect());
}

namespace {

    // One channel of a TrueColor visual: where its bits are and how many.
    struct Channel {
        unsigned long mask = 0;
        int shift = 0;
        unsigned long max = 0; // 2^bits - 1

        explicit Channel(unsigned long m)
            : mask(m)
        {
            if (!mask)
                return;
            while (!((mask >> shift) & 1))
                ++shift;
            max = mask >> shift;
        }
        // The channel's value in a pixel, to 8 bits, rounded to the nearest.
        std::uint8_t Read(unsigned long pixel) const
        {
            if (!max)
                return 0;
            return std::uint8_t((((pixel & mask) >> shift) * 255 + max / 2) / max);
        }
        // The nearest value the channel has for an 8-bit one.
        unsigned long Nearest(std::uint8_t v) const { return (v * max + 127) / 255; }
    };

} // namespace

Image XConnection::Grab(const Rect& want) const
{
    const Rect s = ScreenRect();
    const int x0 = std::max(want.x, 0), y0 = std::max(want.y, 0);
    const int x1 = std::min(want.x + want.width, s.width);
    const int y1 = std::min(want.y + want.height, s.height);
    if (x1 <= x0 || y1 <= y0)
        return {};
    XImage* im
        = XGetImage(dpy_, root_, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
    if (!im)
        throw std::runtime_error("XGetImage failed");
    Image out(x1 - x0, y1 - y0);
    const Channel red(im->red_mask), green(im->green_mask), blue(im->blue_mask);
    const bool direct = im->bits_per_pixel == 32 && im->byte_order == LSBFirst
        && im->red_mask == 0xFF0000 && im->green_mask == 0xFF00 && im->blue_mask == 0xFF;
    for (int y = 0; y < out.Height(); ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(im->data)
            + std::size_t(y) * im->bytes_per_line;
        for (int x = 0; x < out.Width(); ++x) {
            if (direct) {
                const unsigned char* p = row + std::size_t(x) * 4;
                out.Set(x, y, { p[2], p[1], p[0] });
            } else {
                const unsigned long px = XGetPixel(im, x, y);
                out.Set(x, y, { red.Read(px), green.Read(px), blue.Read(px) });
            }
        }
    }
    XDestroyImage(im);
    return out;
}

Rgb XConnection::Representable(Rgb c) const
{
    const Visual* v = DefaultVisual(dpy_, DefaultScreen(dpy_));
    const Channel red(v->red_mask), green(v->green_mask), blue(v->blue_mask);
    const auto through = [](const Channel& ch, std::uint8_t value) {
        return ch.Read(ch.Nearest(value) << ch.shift);
    };
    return { through(red, c.r), through(green, c.g), through(blue, c.b) };
}

int XConnection::Depth() const
{
    return DefaultDepth(dpy_, DefaultScreen(dpy_));
}

unsigned long XConnection::Keycode(const std::string& key) const
{
    const KeySym sym = XStringToKeysym(key.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy_, sym);
    if (!code)
        throw std::runtime_error("no key for keysym " + key);
    return code;
}

void XConnection::KeyDown(const std::string& key) const
{
    XTestFakeKeyEvent(dpy_, unsigned(Keycode(key)), True, CurrentTime);
    XSync(dpy_, False);
}

void XConnection::KeyUp(const std::string& key) const
{
    XTestFakeKeyEvent(dpy_, unsigned(Keycode(key)), False, CurrentTime);
    XSync(dpy_, False);
}

void XConnection::PressKey(const std::string& key, const std::vector<std::string>& modifiers) const
{
    for (const auto& m : modifiers)
        XTestFakeKeyEvent(dpy_, unsigned(Keycode(m)), True, CurrentTime);
    XTestFakeKeyEvent(dpy_, unsigned(Keycode(key)), True, CurrentTime);
    XTestFakeKeyEvent(dpy_, unsigned(Keycode(key)), False, CurrentTime);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        XTestFakeKeyEvent(dpy_, unsigned(Keycode(*m)), False, CurrentTime);
    XSync(dpy_, False);
}

void XConnection::MoveMouse(int x, int y) const
{
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), x, y, CurrentTime);
    XSync(dpy_, False);
}

void XConnection::Click(int x, int y, unsigned button) const
{
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), x, y, CurrentTime);
    XTestFakeButtonEvent(dpy_, button, True, CurrentTime);
    XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
    XSync(dpy_, False);
}

void XConnection::SendToRoot(WindowId w, const std::string& message, const long (&data)[5]) const
{
    XEvent ev {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = Intern(message);
    ev.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        ev.xclient.data.l[i] = data[i];
    XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XSync(dpy_, False);
}

void XConnection::CloseWindow(WindowId w) const
{
    SendToRoot(w, "_NET_CLOSE_WINDOW", { CurrentTime, 2, 0, 0, 0 });
}

void XConnection::ActivateWindow(WindowId w) const
{
    SendToRoot(w, "_NET_ACTIVE_WINDOW", { 2, CurrentTime, 0, 0, 0 });
}

void XConnection::Iconify(WindowId w) const
{
    SendToRoot(w, "WM_CHANGE_STATE", { IconicState, 0, 0, 0, 0 });
}

long XConnection::WmState(WindowId w) const
{
    const auto state = CardinalProperty(w, "WM_STATE");
    return state.empty() ? 0 : state[0];
}

void XConnection::MoveFrame(WindowId w, int x, int y) const
{
    // North-west gravity, x and y given, from a pager.
    SendToRoot(w, "_NET_MOVERESIZE_WINDOW",
        { NorthWestGravity | (1 << 8) | (1 << 9) | (2 << 12), x, y, 0, 0 });
}

void XConnection::ResizeClient(WindowId w, int width, int height) const
{
    SendToRoot(w, "_NET_MOVERESIZE_WINDOW",
        { NorthWestGravity | (1 << 10) | (1 << 11) | (2 << 12), 0, 0, width, height });
}

void XConnection::MapAndWait(WindowId w, const std::string& what) const
{
    // A window manager that is still starting can drop a map request: ask again until it
    // takes.
    const auto end = Clock::now() + kDefaultTimeout;
    do {
        XMapWindow(dpy_, w);
        XSync(dpy_, False);
        if (WaitUntil([&] { return Viewable(w); }, 250ms))
            return;
    } while (Clock::now() < end);
    throw std::runtime_error(what + " did not get mapped");
}

void XConnection::DestroyWindow(WindowId w) const
{
    XDestroyWindow(dpy_, w);
    XSync(dpy_, False);
}

WindowId XConnection::NewSimpleWindow(const Rect& r, Rgb background) const
{
    XColor c {};
    c.red = std::uint16_t(background.r * 257);
    c.green = std::uint16_t(background.g * 257);
    c.blue = std::uint16_t(background.b * 257);
    XAllocColor(dpy_, DefaultColormap(dpy_, DefaultScreen(dpy_)), &c);
    return XCreateSimpleWindow(
        dpy_, root_, r.x, r.y, unsigned(r.width), unsigned(r.height), 0, 0, c.pixel);
}

WindowId XConnection::CreateWindow(const Rect& r, Rgb background, const std::string& title) const
{
    const Window w = NewSimpleWindow(r, background);
    NameWindow(dpy_, w, title, r);
    MapAndWait(w, "own window " + Hex(w));
    return w;
}

WindowId XConnection::CreatePanel(const Rect& r, Rgb background) const
{
    const Window w = NewSimpleWindow(r, background);
    NameWindow(dpy_, w, "panel", r);
    const ::Atom dock = Intern("_NET_WM_WINDOW_TYPE_DOCK");
    XChangeProperty(dpy_, w, Intern("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&dock), 1);
    const long bottom = ScreenRect().height - r.y;
    const long strut[4] = { 0, 0, 0, bottom };
    XChangeProperty(dpy_, w, Intern("_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(strut), 4);
    const long partial[12] = { 0, 0, 0, bottom, 0, 0, 0, 0, 0, 0, r.x, r.x + r.width - 1 };
    XChangeProperty(dpy_, w, Intern("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(partial), 12);
    // No shadow: mutter draws one around a dock that does not say it has none, and it would
    // fall on the monitor above or beside the panel.
    const long noShadow[4] = { 0, 0, 0, 0 };
    XChangeProperty(dpy_, w, Intern("_GTK_FRAME_EXTENTS"), XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(noShadow), 4);
    MapAndWait(w, "the panel");
    return w;
}

void XConnection::SetRootColour(Rgb background) const
{
    XColor c {};
    c.red = std::uint16_t(background.r * 257);
    c.green = std::uint16_t(background.g * 257);
    c.blue = std::uint16_t(background.b * 257);
    XAllocColor(dpy_, DefaultColormap(dpy_, DefaultScreen(dpy_)), &c);
    XSetWindowBackground(dpy_, root_, c.pixel);
    XClearWindow(dpy_, root_);
    XSync(dpy_, False);
}

void XConnection::SetResources(const std::string& resources) const
{
    XChangeProperty(dpy_, root_, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
    XSync(dpy_, False);
}

// XServer

namespace {

    // The variables a desktop session sets that must not come from the session the tests
    // run in.
    constexpr const char* kDesktopVariables[] = { "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
        "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID",
        "SESSION_MANAGER", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS",
        "XDG_SESSION_TYPE" };

    // The X servers' key repeat, given on their command lines: the desktops that set a repeat
    // of their own are told these values.
    constexpr int kRepeatDelay = 660; // ms
    constexpr int kRepeatInterval = 40; // ms

    // Xorg on the dummy driver: no input devices of its own (XTest's are always there), a
    // frame buffer a little larger than the screen (exactly its size makes xrandr --fb fail),
    // a pixel clock high enough for large modes and sync ranges wide enough for any.
    std::string XorgConfig(const XServerOptions& o)
    {
        const long kib = long(o.width) * o.height * 4 / 1024 + 1024;
        std::ostringstream s;
        s << "Section \"ServerFlags\"\n"
             "    Option \"AutoAddDevices\" \"false\"\n"
             "    Option \"AutoEnableDevices\" \"false\"\n"
             "    Option \"AutoAddGPU\" \"false\"\n"
             "    Option \"DontVTSwitch\" \"true\"\n"
             "    Option \"BlankTime\" \"0\"\n"
             "    Option \"StandbyTime\" \"0\"\n"
             "    Option \"SuspendTime\" \"0\"\n"
             "    Option \"OffTime\" \"0\"\n"
             "EndSection\n"
             "Section \"Device\"\n"
             "    Identifier \"dummy\"\n"
             "    Driver \"dummy\"\n"
          << "    VideoRam " << kib << "\n"
          << "    DacSpeed 20000\n"
             "EndSection\n"
             "Section \"Monitor\"\n"
             "    Identifier \"monitor\"\n"
             "    HorizSync 1.0 - 2000.0\n"
             "    VertRefresh 1.0 - 200.0\n"
             "EndSection\n"
             "Section \"Screen\"\n"
             "    Identifier \"screen\"\n"
             "    Device \"dummy\"\n"
             "    Monitor \"monitor\"\n"
          << "    DefaultDepth " << o.depth << "\n"
          << "    SubSection \"Display\"\n"
          << "        Depth " << o.depth << "\n"
          << "        Virtual " << o.width << " " << o.height << "\n"
          << "    EndSubSection\n"
             "EndSection\n";
        return s.str();
    }

    // A mode of the given size at 60 Hz, with small blanking: the dummy driver scans nothing
    // out, so only the ranges above must hold.
    std::vector<std::string> ModeLine(const std::string& name, int w, int h)
    {
        const int htotal = w + 80, vtotal = h + 20;
        const double clock = htotal * double(vtotal) * 60 / 1e6;
        std::ostringstream mhz;
        mhz.precision(2);
        mhz << std::fixed << clock;
        return { name, mhz.str(), std::to_string(w), std::to_string(w + 8), std::to_string(w + 40),
            std::to_string(htotal), std::to_string(h), std::to_string(h + 3), std::to_string(h + 8),
            std::to_string(vtotal) };
    }

} // namespace

XServerOptions XServerOptions::TwoMonitors()
{
    XServerOptions o;
    o.width = 3840;
    o.height = 1080;
    o.monitors = { { 0, 0, 1920, 1080 }, { 1920, 0, 1920, 1080 } };
    return o;
}

XServer::XServer(XServerOptions options)
    : options_(std::move(options))
    , sandbox_("kit-x11")
{
    // What has started ends, in reverse order, if a later step throws: the members go as
    // they go at the end, the sandbox last with whatever still carries its mark.
    if (options_.server == ServerKind::XorgDummy)
        StartXorg();
    else
        StartXvfb();
    x_ = std::make_unique<XConnection>(displayName_);
    // The server's core keyboard takes the keymap of the device a key comes from, and tells
    // every client (MappingNotify) when that device changes. The first XTest key would do so
    // in the middle of a test: kglobalaccel, hearing it, gives up and takes again every key it
    // holds for KWin, and an Alt+F4 pressed just then reached the program instead. One key
    // now, before anyone listens, makes the switch.
    x_->PressKey("Shift_L");
    if (options_.rootColour)
        x_->SetRootColour(*options_.rootColour);
    if (options_.server == ServerKind::XorgDummy)
        SetUpOutputs();
    else
        SetUpMonitors();
    if (options_.xftDpi)
        x_->SetResources("Xft.dpi:\t" + std::to_string(*options_.xftDpi) + "\n");
    if (options_.sessionBus || desktops::NeedsSessionBus(options_.windowManager))
        StartSessionBus();
    if (options_.windowManager != WindowManager::Bare)
        StartWindowManager();
    if (options_.panel) {
        const Rect s = x_->ScreenRect();
        for (const Rect& m : Monitors())
            panels_.push_back(x_->CreatePanel(
                { m.x, m.y + m.height - kPanelHeight, m.width, kPanelHeight }, kPanelColour));
        // Where the window manager keeps a work area, it has taken the panel in once the
        // area leaves the panel out. KWin keeps none until something asks for it.
        if (options_.windowManager != WindowManager::Bare
            && options_.windowManager != WindowManager::KWin) {
            const bool reserved = WaitUntil([&] {
                const auto area = x_->CardinalProperty(x_->Root(), "_NET_WORKAREA");
                return area.size() >= 4 && area[3] == s.height - kPanelHeight;
            });
            if (!reserved)
                throw std::runtime_error("the window manager did not reserve the panel's strut");
        }
    }
}

XServer::~XServer() = default;

std::map<std::string, std::string> XServer::SessionEnvironment() const
{
    std::map<std::string, std::string> env = sandbox_.Base();
    env["DISPLAY"] = displayName_;
    // Without a bus of its own the session has an address where none listens: nothing
    // outside the test's own server.
    env["DBUS_SESSION_BUS_ADDRESS"]
        = bus_ ? bus_->Address() : "unix:path=" + sandbox_.Path("no-bus");
    for (const char* name : kDesktopVariables)
        env[name] = "";
    env["XDG_SESSION_TYPE"] = "x11";
    for (const auto& [k, v] : desktops::DesktopEnvironment(options_.windowManager))
        env[k] = v;
    return env;
}

bool XServer::ReadDisplayNumber(int fd)
{
    // The server writes the display number it took once it accepts connections.
    std::string number;
    const auto end = Clock::now() + kDefaultTimeout;
    while (number.find('\n') == std::string::npos && Clock::now() < end) {
        pollfd p { fd, POLLIN, 0 };
        if (poll(&p, 1, 50) > 0) {
            char buf[32];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            number.append(buf, std::size_t(n));
        }
    }
    close(fd);
    if (number.find('\n') == std::string::npos)
        return false;
    displayName_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

void XServer::StartServer(const std::function<std::vector<std::string>(int display, int fd)>& argv,
    const std::string& logName, const std::string& what)
{
    // The Xwayland of a wlroots compositor takes one of the displays 0 to 32 and no other, and
    // X servers on -displayfd alone take the lowest free ones: with enough tests at once on a
    // machine, sway's Xwayland finds none. So each server of ours asks for a display of its
    // own above those, picked at random; the server's lock file decides, and one that finds
    // the display taken ends at once and the next is tried.
    std::mt19937 random(std::random_device {}());
    std::string output = "no free display";
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int display = 100 + int(random() % 30000);
        if (std::filesystem::exists("/tmp/.X" + std::to_string(display) + "-lock"))
            continue;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        try {
            server_ = std::make_unique<Process>(
                argv(display, fds[1]), sandbox_.Base(), sandbox_.Path(logName), fds[1]);
        } catch (...) {
            close(fds[0]);
            close(fds[1]);
            throw;
        }
        close(fds[1]);
        if (ReadDisplayNumber(fds[0]))
            return;
        server_->Kill();
        output = server_->Output();
        server_.reset();
        // Taken: by its lock file ("already active", "in use"), or by its socket, which a
        // server that is ending may still hold after its lock file is gone ("already running").
        if (output.find("already active") == std::string::npos
            && output.find("in use") == std::string::npos
            && output.find("already running") == std::string::npos)
            break;
    }
    throw std::runtime_error(what + " did not start: " + output);
}

void XServer::StartXvfb()
{
    const auto& o = options_;
    StartServer(
        [&](int display, int fd) {
            return std::vector<std::string> { "Xvfb", ":" + std::to_string(display), "-displayfd",
                std::to_string(fd), "-screen", "0",
                std::to_string(o.width) + "x" + std::to_string(o.height) + "x"
                    + std::to_string(o.depth),
                "-noreset", "-nolisten", "tcp", "-dpi", std::to_string(o.dpi), "-ardelay",
                std::to_string(kRepeatDelay), "-arinterval", std::to_string(kRepeatInterval) };
        },
        "xvfb.log", "Xvfb");
}

void XServer::StartXorg()
{
    // As root Xorg would take a virtual terminal: run it as an unprivileged user, in a folder
    // of its own that it can read and write.
    const std::string dir = sandbox_.Path("xorg");
    WriteFile(dir + "/xorg.conf", XorgConfig(options_));
    const ServerUser user = ServerUser::ForServers();
    user.Own(dir);
    StartServer(
        [&](int display, int fd) {
            // The server itself, not the wrapper that only console users may start.
            return user.Wrap({ "/usr/lib/xorg/Xorg", ":" + std::to_string(display), "-displayfd",
                std::to_string(fd), "-config", dir + "/xorg.conf", "-logfile", dir + "/Xorg.log",
                "-nolisten", "tcp", "-noreset", "-dpi", std::to_string(options_.dpi), "-ardelay",
                std::to_string(kRepeatDelay), "-arinterval", std::to_string(kRepeatInterval) });
        },
        "xorg.log", "Xorg");
}

void XServer::Run(const std::vector<std::string>& argv, const std::string& what)
{
    Process p(argv, SessionEnvironment(), sandbox_.Path(argv[0] + ".log"));
    const auto status = p.WaitExit();
    if (status != 0)
        throw std::runtime_error(what + " failed: " + p.Output());
}

void XServer::SetUpMonitors()
{
    for (std::size_t i = 0; i < options_.monitors.size(); ++i) {
        const Rect& m = options_.monitors[i];
        const auto mm
            = [this](int px) { return std::to_string(int(px * 25.4 / options_.dpi + 0.5)); };
        const std::string geometry = std::to_string(m.width) + "/" + mm(m.width) + "x"
            + std::to_string(m.height) + "/" + mm(m.height) + "+" + std::to_string(m.x) + "+"
            + std::to_string(m.y);
        Run({ "xrandr", "--setmonitor", "M" + std::to_string(i + 1), geometry,
                i == 0 ? "screen" : "none" },
            "xrandr --setmonitor");
    }
}

void XServer::SetUpOutputs()
{
    // The dummy driver's outputs DUMMY0 to DUMMY15 count as connected once they have a mode.
    // The first monitor is the primary one, as on Xvfb.
    const std::vector<Rect> monitors
        = options_.monitors.empty() ? std::vector<Rect> { x_->ScreenRect() } : options_.monitors;
    if (monitors.size() > 16)
        throw std::runtime_error("the dummy driver has 16 outputs");
    std::vector<std::string> layout { "xrandr", "--fb",
        std::to_string(options_.width) + "x" + std::to_string(options_.height) };
    std::map<std::pair<int, int>, std::string> modes;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const Rect& m = monitors[i];
        const std::string output = "DUMMY" + std::to_string(i);
        auto& mode = modes[{ m.width, m.height }];
        if (mode.empty()) {
            mode = "kit-" + std::to_string(m.width) + "x" + std::to_string(m.height);
            std::vector<std::string> add { "xrandr", "--newmode" };
            for (auto& part : ModeLine(mode, m.width, m.height))
                add.push_back(part);
            Run(add, "xrandr --newmode");
        }
        Run({ "xrandr", "--addmode", output, mode }, "xrandr --addmode");
        for (const std::string& a : { std::string("--output"), output, std::string("--mode"), mode,
                 std::string("--pos"), std::to_string(m.x) + "x" + std::to_string(m.y) })
            layout.push_back(a);
        if (i == 0)
            layout.push_back("--primary");
    }
    Run(layout, "xrandr --fb");
    // The server answers GetScreenResourcesCurrent from its last probe, which GDK reads.
    Run({ "xrandr", "--query" }, "xrandr --query");
    if (x_->ScreenRect() != Rect { 0, 0, options_.width, options_.height })
        throw std::runtime_error("the screen is not the size asked for");
}

void XServer::StartSessionBus()
{
    // The bus hands its environment to the services it activates, as a desktop session's
    // bus has the display and folders in its activation environment.
    bus_ = std::make_unique<SessionBus>(
        sandbox_.Path("bus"), SessionEnvironment(), sandbox_.Path("dbus.log"));
}

void XServer::StartWindowManager()
{
    const desktops::Launch launch = desktops::Prepare(options_.windowManager, sandbox_);
    auto env = SessionEnvironment();
    for (const auto& [k, v] : launch.env)
        env[k] = v;
    wm_ = std::make_unique<Process>(launch.argv, env, sandbox_.Path(launch.logName));
    WaitWindowManagerReady(desktops::Command(options_.windowManager));
    // What happens on the root window (maps, reparenting, focus, the window manager's
    // properties with their times), for a race being looked into; a listener changes the
    // timing less than a window manager's or a client's own log.
    if (std::getenv("KIT_X_EVENTS"))
        rootEvents_ = std::make_unique<Process>(
            std::vector<std::string> {
                "xev", "-root", "-event", "focus", "-event", "property", "-event", "substructure" },
            env, sandbox_.Path("root-events.log"));
}

void XServer::WaitWindowManagerReady(const std::string& name)
{
    // A window manager names itself with a check window that names itself in turn.
    const auto checkWindow = [this]() -> WindowId {
        const auto check = x_->CardinalProperty(x_->Root(), "_NET_SUPPORTING_WM_CHECK");
        if (check.empty())
            return 0;
        const auto self = x_->CardinalProperty(WindowId(check[0]), "_NET_SUPPORTING_WM_CHECK");
        return !self.empty() && self[0] == check[0] ? WindowId(check[0]) : 0;
    };
    const bool openbox = options_.windowManager == WindowManager::Openbox;
    // Openbox's last step is to focus that check window, there being no window of a user yet.
    const bool named = WaitUntil(
        [&] {
            const WindowId check = checkWindow();
            return check
                && (!openbox
                    || (!x_->CardinalProperty(x_->Root(), "_NET_WORKAREA").empty()
                        && x_->FocusedWindow() == check));
        },
        20s);
    if (!named)
        throw std::runtime_error(name + " did not start: " + wm_->Output());

    // But windows mapped while it finishes starting can stay unmanaged for good: map a probe
    // until the window manager lists it. Once it has managed a window of ours, it manages the
    // program's.
    Display* dpy = x_->Raw();
    const WindowId probe = x_->NewSimpleWindow({ 0, 0, 10, 10 }, {});
    NameWindow(dpy, probe, "probe", { 0, 0, 10, 10 });
    const auto listed = [&] {
        const auto clients = x_->ClientList();
        return std::find(clients.begin(), clients.end(), probe) != clients.end();
    };
    const auto end = Clock::now() + 20s;
    bool managed = false;
    while (!managed && Clock::now() < end) {
        XUnmapWindow(dpy, probe);
        XMapWindow(dpy, probe);
        XSync(dpy, False);
        managed = WaitUntil(listed, 500ms);
    }
    if (!managed)
        throw std::runtime_error(name + " does not manage windows: " + wm_->Output());
    x_->DestroyWindow(probe);
    const WindowId check = checkWindow();
    if (!WaitUntil([&] { return !listed() && (!openbox || x_->FocusedWindow() == check); }))
        throw std::runtime_error(name + " did not let go of a closed window: " + wm_->Output());

    desktops::WaitServicesReady(options_.windowManager, bus_ ? bus_->Address() : "");
}

std::vector<Rect> XServer::Monitors() const
{
    if (!options_.monitors.empty())
        return options_.monitors;
    return { x_->ScreenRect() };
}

std::string XServer::Logs() const
{
    std::string out;
    if (server_)
        out += LogSection(options_.server == ServerKind::XorgDummy ? "Xorg" : "Xvfb", *server_);
    if (bus_)
        out += LogSection("session bus", bus_->Daemon().Output());
    if (wm_)
        out += LogSection(desktops::Command(options_.windowManager), *wm_);
    if (rootEvents_)
        out += LogSection("the root window's events", *rootEvents_);
    return out;
}

// Program

namespace {

    std::map<std::string, std::string> ProgramEnv(
        const XServer& server, const std::map<std::string, std::string>& extra)
    {
        std::map<std::string, std::string> env = server.SessionEnvironment();
        env["QT_QPA_PLATFORM"] = "xcb";
        for (const char* name : { "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR",
                 "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                 "QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_FONT_DPI",
                 "QT_DEVICE_PIXEL_RATIO" })
            env[name] = "";
        for (const auto& [k, v] : extra)
            env[k] = v;
        return env;
    }

    std::string NextProgramLog(const XServer& server)
    {
        static int n = 0;
        return server.TempDir() + "/program-" + std::to_string(++n) + ".log";
    }

} // namespace

std::unique_ptr<Process> XServer::Spawn(
    const std::vector<std::string>& argv, const Environment& env) const
{
    Environment all = SessionEnvironment();
    for (const auto& [k, v] : env)
        all[k] = v;
    return std::make_unique<Process>(argv, all, NextProgramLog(*this));
}

Program::Program(const XServer& server, const std::string& path,
    const std::vector<std::string>& args, const std::map<std::string, std::string>& extraEnv)
    : process_(
        [&] {
            std::vector<std::string> argv { path };
            argv.insert(argv.end(), args.begin(), args.end());
            return argv;
        }(),
        ProgramEnv(server, extraEnv), NextProgramLog(server))
{
}

// RequestLog

RequestLog::RequestLog(const std::string& displayName)
{
    control_ = XOpenDisplay(displayName.c_str());
    data_ = XOpenDisplay(displayName.c_str());
    int major = 0, minor = 0;
    if (!control_ || !data_ || !XRecordQueryVersion(control_, &major, &minor)) {
        if (control_)
            XCloseDisplay(control_);
        if (data_)
            XCloseDisplay(data_);
        throw std::runtime_error("no RECORD extension on " + displayName);
    }
    XRecordRange* range = XRecordAllocRange();
    range->core_requests.first = X_MapWindow;
    range->core_requests.last = X_UnmapWindow;
    XID clients = XRecordAllClients; // the client list of the context
    context_ = XRecordCreateContext(control_, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(control_, False);

    const XRecordInterceptProc intercept = [](XPointer closure, XRecordInterceptData* d) {
        auto* self = reinterpret_cast<RequestLog*>(closure);
        if (d->category == XRecordStartOfData)
            self->started_ = true;
        if (d->category == XRecordFromClient && d->data && d->data_len >= 2) {
            const std::uint8_t op = d->data[0];
            std::uint32_t window = 0;
            std::memcpy(&window, d->data + 4, 4);
            if (op == X_MapWindow || op == X_UnmapWindow)
                self->requests_.push_back({ op == X_MapWindow, window, d->id_base });
        }
        XRecordFreeData(d);
    };
    if (!XRecordEnableContextAsync(data_, context_, intercept, reinterpret_cast<XPointer>(this)))
        throw std::runtime_error("cannot enable recording");
    const bool started = WaitUntil([&] {
        XRecordProcessReplies(data_);
        return started_;
    });
    if (!started)
        throw std::runtime_error("recording did not start");
}

RequestLog::~RequestLog()
{
    XRecordDisableContext(control_, context_);
    XSync(control_, False);
    XRecordFreeContext(control_, context_);
    XSync(control_, False);
    XCloseDisplay(data_);
    XCloseDisplay(control_);
}

const std::vector<RequestLog::Request>& RequestLog::Requests()
{
    XRecordProcessReplies(data_);
    return requests_;
}

} // namespace kit
