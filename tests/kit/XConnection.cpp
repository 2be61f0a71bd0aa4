// kit::XConnection: Xlib's answers read as the tests ask them (properties, geometry in root
// coordinates, frames), grabs decoded through the visual, XTest input, EWMH requests to the
// window manager and the tests' own windows.

#include "XConnection.h"

#include "Process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <stdexcept>

namespace kit {

namespace {

    using Clock = std::chrono::steady_clock;

    // Windows come and go while the tests look at them: a request on a window that has just
    // gone must fail quietly instead of ending the process, as Xlib's default handler does.
    int IgnoreXError(Display*, XErrorEvent*)
    {
        // Xlib ignores the value returned here. With the error swallowed, a failed request shows
        // only in the status or output of the call that made it, which is why the queries below
        // test those.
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

    // Reads a whole property whatever its type, so callers judge the result by its type and by
    // which of the two vectors was filled. Items of format 8 land in bytes, those of 16 and 32 in
    // longs.
    Property GetProperty(Display* dpy, Window w, ::Atom name)
    {
        Property p;
        ::Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The length is counted in 32-bit units, so 1 << 20 reads up to 4 MiB. A window without
        // the property still yields Success, with type None, so both conditions are needed to
        // detect absence.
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
        // The buffer belongs to Xlib's allocator and has to go back through XFree; by now its
        // contents are copied into p.
        XFree(data);
        return p;
    }

} // namespace

// XConnection

XConnection::XConnection(const std::string& displayName)
{
    // The handler is global to the process, not tied to this connection, so it also covers any
    // other Xlib connection in the test program.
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
    // Closing the connection also makes the server destroy the windows created through it, so the
    // tests' own windows need no separate cleanup.
    if (dpy_)
        XCloseDisplay(dpy_);
}

unsigned long XConnection::Intern(const std::string& name) const
{
    // False means the atom is created when nobody has used the name yet. A lookup of such a name
    // then finds no property instead of failing on atom 0.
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
    // The root is the origin of the coordinates used here, so only its size is taken from the
    // reply.
    return { 0, 0, int(width), int(height) };
}

void XConnection::Sync() const
{
    // Waits until the server has processed the requests sent so far. False keeps the events
    // already queued instead of discarding them.
    XSync(dpy_, False);
}

std::vector<WindowId> XConnection::ClientList() const
{
    const auto p = GetProperty(dpy_, root_, Intern("_NET_CLIENT_LIST"));
    // Without a window manager that sets the property, longs is empty and so is the list.
    return { p.longs.begin(), p.longs.end() };
}

std::vector<WindowId> XConnection::ClientsOfPid(pid_t pid) const
{
    std::vector<WindowId> out;
    // Pid gives an optional, and an empty one compares unequal to any pid, so windows without
    // _NET_WM_PID are left out.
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
        // The size test comes first so that cls[1] exists; a window with a missing or incomplete
        // WM_CLASS is skipped.
        if (cls.size() == 2 && cls[1] == resClass)
            out.push_back(w);
    }
    return out;
}

bool XConnection::Exists(WindowId w) const
{
    XWindowAttributes a;
    // A window that is gone gives status 0 here, because IgnoreXError keeps the BadWindow error
    // from ending the process.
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
    // The server lists children from the bottom of the stack to the top, and the result keeps that
    // order. A child destroyed since the query is simply not viewable.
    for (unsigned int i = 0; i < n; ++i)
        if (Viewable(children[i]))
            out.push_back(children[i]);
    if (children)
        XFree(children);
    return out;
}

unsigned long XConnection::ClientBase(WindowId w) const
{
    // The server gives each client its own range of ids, and the mask keeps the bits that tell the
    // ranges apart. With a mask of 0x1FE00000, 0x400003 and 0x400017 both give 0x400000, so they
    // come from one client.
    return w & XRecordIdBaseMask(dpy_);
}

std::string XConnection::Whose(WindowId w) const
{
    std::ostringstream s;
    s << Hex(w);
    // These are None and PointerRoot, special values FocusedWindow can return in place of a real
    // window id.
    if (w == 0 || w == 1)
        return s.str() + (w ? " (pointer root)" : " (none)");
    if (w == root_)
        return s.str() + " (the root window)";
    std::vector<std::string> owners;
    for (WindowId c : ClientList()) {
        // Matching on the client instead of the window lets a popup or a helper window, which is
        // not in the client list, be traced to the managed windows of the same program.
        if (ClientBase(c) != ClientBase(w))
            continue;
        const auto cls = WmClass(c);
        const auto pid = Pid(c);
        // The title is taken from _NET_WM_NAME when that property exists, even if it is empty,
        // then from WM_NAME, and is otherwise blank.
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
    // Only format 8 data fills bytes, so a property that exists in another format gives an empty
    // string, not nullopt.
    return std::string(p.bytes.begin(), p.bytes.end());
}

std::vector<long> XConnection::CardinalProperty(WindowId w, const std::string& name) const
{
    // The type is not checked, so this also serves properties that are not of type CARDINAL, such
    // as WM_STATE. An absent property gives an empty vector.
    return GetProperty(dpy_, w, Intern(name)).longs;
}

std::vector<std::string> XConnection::AtomProperty(WindowId w, const std::string& name) const
{
    std::vector<std::string> out;
    for (long a : GetProperty(dpy_, w, Intern(name)).longs) {
        char* s = XGetAtomName(dpy_, ::Atom(a));
        // An atom whose name cannot be read still gets an entry, an empty string, so the result
        // has as many elements as the property.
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
    // WM_CLASS holds two strings, each ended by a null: "xterm\0XTerm\0" becomes { "xterm",
    // "XTerm" }. An empty instance name still takes its place, so the class stays at index 1.
    for (char c : *text) {
        if (c == '\0') {
            out.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    // Keeps a last string that was stored without its closing null.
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
    // The attributes give a position relative to the parent, which is the frame once a window
    // manager has reparented the window. Translating the window's own corner 0, 0 gives root
    // coordinates in either case.
    XTranslateCoordinates(dpy_, w, root_, 0, 0, &x, &y, &child);
    return { x, y, a.width, a.height };
}

WindowId XConnection::FrameOf(WindowId w) const
{
    // Climbs one parent at a time until the next step would be the root. A window that is not
    // reparented is returned unchanged, and so is the root, whose parent is 0. If a query fails,
    // the last window reached is the answer.
    for (;;) {
        Window rootOut = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy_, w, &rootOut, &parent, &children, &n))
            return w;
        // Xlib allocates the child list on each query even though only the parent is wanted, so it
        // is freed on every step.
        if (children)
            XFree(children);
        if (parent == 0 || parent == root_)
            return w;
        w = parent;
    }
}

Rect XConnection::FrameGeometry(WindowId w) const
{
    // XGetGeometry reports a position relative to the parent. Since the frame is a child of the
    // root, its x and y are already root coordinates and need no translation.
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
    // Anything but four values is treated as absent, so callers such as DeclaredFrame can index 0
    // to 3 without checking.
    if (v.size() != 4)
        return std::nullopt;
    return v;
}

Rect XConnection::DeclaredFrame(WindowId w) const
{
    Rect r = Geometry(w);
    if (const auto e = FrameExtents(w)) {
        // The property's order is left, right, top, bottom. A window at 105, 130 of 400 x 300 with
        // extents 5, 5, 25, 5 becomes a frame at 100, 105 of 410 x 330.
        const auto [left, right, top, bottom] = std::array { (*e)[0], (*e)[1], (*e)[2], (*e)[3] };
        r = { r.x - int(left), r.y - int(top), r.width + int(left + right),
            r.height + int(top + bottom) };
    }
    return r;
}

WindowId XConnection::ActiveWindow() const
{
    const auto v = GetProperty(dpy_, root_, Intern("_NET_ACTIVE_WINDOW")).longs;
    // A missing property and a stored 0 both mean that no window is active.
    return v.empty() ? 0 : WindowId(v[0]);
}

WindowId XConnection::FocusedWindow() const
{
    Window w = 0;
    int revert = 0;
    // The result may be 0 (None) or 1 (PointerRoot) instead of a window; Whose has a text for
    // both.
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
            // The loop below looks for the lowest set bit and needs one to exist. A zero mask
            // leaves max at 0, which Read takes as a channel without data.
            if (!mask)
                return;
            // For the mask 0xF800 this stops at shift 11, and max becomes 0x1F, or 31, for a
            // channel of 5 bits.
            while (!((mask >> shift) & 1))
                ++shift;
            max = mask >> shift;
        }
        // The channel's value in a pixel, to 8 bits, rounded to the nearest.
        std::uint8_t Read(unsigned long pixel) const
        {
            if (!max)
                return 0;
            // Adding half the divisor turns the truncating division into rounding. With max 31,
            // the value 16 gives (4080 + 15) / 31 = 132, where plain truncation would give 131.
            return std::uint8_t((((pixel & mask) >> shift) * 255 + max / 2) / max);
        }
        // The nearest value the channel has for an 8-bit one.
        unsigned long Nearest(std::uint8_t v) const { return (v * max + 127) / 255; }
    };

} // namespace

Image XConnection::Grab(const Rect& want) const
{
    const Rect s = ScreenRect();
    // The rectangle is clipped to the screen, because the server refuses a root image that reaches
    // outside it. A request at x -10 with width 50 gives an image 40 wide whose column 0 is screen
    // column 0, not the requested -10.
    const int x0 = std::max(want.x, 0), y0 = std::max(want.y, 0);
    const int x1 = std::min(want.x + want.width, s.width);
    const int y1 = std::min(want.y + want.height, s.height);
    // A rectangle wholly off the screen, or one without area, gives an empty image, not an
    // exception.
    if (x1 <= x0 || y1 <= y0)
        return {};
    XImage* im
        = XGetImage(dpy_, root_, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
    if (!im)
        throw std::runtime_error("XGetImage failed");
    Image out(x1 - x0, y1 - y0);
    const Channel red(im->red_mask), green(im->green_mask), blue(im->blue_mask);
    // The common 32-bit layout stores each pixel as blue, green, red and a spare byte, so it can
    // be read straight from memory. Other layouts go through XGetPixel, which handles byte order
    // and pixel size but costs a call per pixel.
    const bool direct = im->bits_per_pixel == 32 && im->byte_order == LSBFirst
        && im->red_mask == 0xFF0000 && im->green_mask == 0xFF00 && im->blue_mask == 0xFF;
    for (int y = 0; y < out.Height(); ++y) {
        // Rows can be padded, so the step from one to the next is bytes_per_line, not width times
        // pixel size.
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
    // Frees the pixel data along with the structure, so row pointers are dead after this.
    XDestroyImage(im);
    return out;
}

Rgb XConnection::Representable(Rgb c) const
{
    const Visual* v = DefaultVisual(dpy_, DefaultScreen(dpy_));
    const Channel red(v->red_mask), green(v->green_mask), blue(v->blue_mask);
    const auto through = [](const Channel& ch, std::uint8_t value) {
        // Rounds to the channel's own steps, moves the value to its place in the pixel and decodes
        // it as Grab would. On a 5-bit channel, 130 becomes 16, which reads back as 132.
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
    // The lookup finds the key but not the modifiers it needs: "A" and "a" name the same key, and
    // a caller wanting the capital has to hold Shift as well. Code 0 means no key carries the
    // keysym.
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy_, sym);
    if (!code)
        throw std::runtime_error("no key for keysym " + key);
    return code;
}

void XConnection::KeyDown(const std::string& key) const
{
    // The key stays down on the server until KeyUp is called for it.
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
    // Modifiers are released in reverse order, after the key, so the key's press and release both
    // happen with all of them held.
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
    // A fake button event carries no position and acts where the pointer is, so the move has to
    // come first.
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
    // The event goes to the root with these two masks so that it reaches the window manager, which
    // is the client that selects SubstructureRedirect there. The window it concerns travels inside
    // the event.
    XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XSync(dpy_, False);
}

void XConnection::CloseWindow(WindowId w) const
{
    // For this message the timestamp comes first and the source second; _NET_ACTIVE_WINDOW has
    // them the other way round. Source 2 stands for a pager or similar tool acting for the user.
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
    // The first item is the state; WM_STATE's second item, the icon window, is not used.
    return state.empty() ? 0 : state[0];
}

// The flag word says which of the four numbers count: bits 8 and 9 mark x and y as given, and the
// 2 at bit 12 is the source. The zeros for width and height are therefore ignored and the size
// stays.
void XConnection::MoveFrame(WindowId w, int x, int y) const
{
    // North-west gravity, x and y given, from a pager.
    SendToRoot(w, "_NET_MOVERESIZE_WINDOW",
        { NorthWestGravity | (1 << 8) | (1 << 9) | (2 << 12), x, y, 0, 0 });
}

void XConnection::ResizeClient(WindowId w, int width, int height) const
{
    // Bits 10 and 11 mark width and height as given, so the zeros for x and y do not move the
    // window.
    SendToRoot(w, "_NET_MOVERESIZE_WINDOW",
        { NorthWestGravity | (1 << 10) | (1 << 11) | (2 << 12), 0, 0, width, height });
}

void XConnection::MapAndWait(WindowId w, const std::string& what) const
{
    // A window manager that is still starting can drop a map request: ask again until it
    // takes.
    const auto end = Clock::now() + kDefaultTimeout;
    // The deadline is tested after an attempt, so at least one map request is sent. Repeating the
    // request on a window that is already mapped has no effect.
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
    // Xlib takes 16 bits per channel. Multiplying by 257 repeats the byte, so 0x80 becomes 0x8080
    // and 255 becomes the full 65535.
    c.red = std::uint16_t(background.r * 257);
    c.green = std::uint16_t(background.g * 257);
    c.blue = std::uint16_t(background.b * 257);
    XAllocColor(dpy_, DefaultColormap(dpy_, DefaultScreen(dpy_)), &c);
    return XCreateSimpleWindow(
        dpy_, root_, r.x, r.y, unsigned(r.width), unsigned(r.height), 0, 0, c.pixel);
}

void XConnection::NameWindow(WindowId w, const std::string& title, const Rect& r) const
{
    // The title is stored twice, as the older WM_NAME and as UTF-8 in _NET_WM_NAME, the one Whose
    // prefers.
    XStoreName(dpy_, w, title.c_str());
    XChangeProperty(dpy_, w, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"), 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    XClassHint cls;
    // Instance and class share this buffer, so ClientsOfClass("kit") finds these windows once they
    // are managed. The buffer must outlive the XSetClassHint call, which reads it.
    std::string name = "kit";
    cls.res_name = name.data();
    cls.res_class = name.data();
    XSetClassHint(dpy_, w, &cls);
    XSizeHints size {};
    // The US flags present position and size as the user's choice, which asks the window manager
    // to keep them instead of placing the window itself.
    size.flags = USPosition | USSize | PPosition | PSize;
    size.x = r.x;
    size.y = r.y;
    size.width = r.width;
    size.height = r.height;
    XSetWMNormalHints(dpy_, w, &size);
    XWMHints hints {};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(dpy_, w, &hints);
}

WindowId XConnection::CreateWindow(const Rect& r, Rgb background, const std::string& title) const
{
    const Window w = NewSimpleWindow(r, background);
    // Hints go on before mapping, since the window manager reads them when it takes the window
    // over.
    NameWindow(w, title, r);
    MapAndWait(w, "own window " + Hex(w));
    return w;
}

WindowId XConnection::CreatePanel(const Rect& r, Rgb background) const
{
    const Window w = NewSimpleWindow(r, background);
    NameWindow(w, "panel", r);
    // Format 32 data is passed to Xlib as an array of long-sized items, on 64-bit systems too.
    // Atom has that size, so its address can be given directly.
    const ::Atom dock = Intern("_NET_WM_WINDOW_TYPE_DOCK");
    XChangeProperty(dpy_, w, Intern("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&dock), 1);
    // The strut is measured from the bottom edge of the whole screen up to the panel's top. A
    // panel at y 1050 on a screen 1080 high reserves 30 rows.
    const long bottom = ScreenRect().height - r.y;
    const long strut[4] = { 0, 0, 0, bottom };
    XChangeProperty(dpy_, w, Intern("_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(strut), 4);
    // The first four values repeat the strut, and the last two give the columns the bottom one
    // covers, both inclusive. A panel at x 0 with width 1920 covers 0 to 1919, hence the - 1.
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
    // Setting the background alone changes no pixels; the XClearWindow that follows paints the
    // visible parts of the root with it.
    XSetWindowBackground(dpy_, root_, c.pixel);
    XClearWindow(dpy_, root_);
    XSync(dpy_, False);
}

void XConnection::SetResources(const std::string& resources) const
{
    // The whole property is replaced, so earlier resources not repeated in the string are gone.
    // Xlib reads it when a connection opens, so it mainly affects programs started afterwards.
    XChangeProperty(dpy_, root_, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
    XSync(dpy_, False);
}

} // namespace kit
