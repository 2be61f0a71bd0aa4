// The benchmark's floor: the program's two windows and its keys in plain Xlib, with the X server
// filling every background. It does no more than the program must do: a small instruction
// window with a line of text, Space or Return to go on, a full-screen window whose background
// pixel steps through the colours with the arrow keys, Escape to end.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <unistd.h>

namespace {

struct Colour {
    unsigned r, g, b;
};

// The test screen's colours in order; it opens in sky blue with the first of them selected, so
// the first Right shows silver.
constexpr Colour kSequence[] = {
    { 255, 255, 255 }, // white
    { 192, 192, 192 }, // silver
    { 255, 0, 0 }, // red
    { 166, 202, 240 }, // sky blue
    { 255, 255, 0 }, // yellow
    { 0, 0, 0 }, // black
};
constexpr int kLast = int(std::size(kSequence)) - 1;
constexpr Colour kSkyBlue { 166, 202, 240 };
constexpr Colour kGrey { 239, 239, 239 };

// Where the program's instruction window lands under openbox at 96 DPI: the client area, with
// static gravity so the window manager puts the client itself there.
constexpr int kLeft = 271, kTop = 503, kWidth = 664, kHeight = 117;

enum AtomIndex { kPid, kState, kFullScreen, kProtocols, kDelete, kName, kUtf8, kAtomCount };
const char* kAtomNames[kAtomCount] = { "_NET_WM_PID", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING" };

struct App {
    Display* dpy = nullptr;
    Visual* visual = nullptr;
    Atom atoms[kAtomCount] {};
    Window instruction = 0;
    Window screen = 0;
    int index = 0;
};

// A pixel value straight from the visual's masks: no colour allocation round trips.
unsigned long Pixel(const Visual* v, Colour c)
{
    const auto scale = [](unsigned value, unsigned long mask) {
        if (!mask)
            return 0UL;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        return ((value * (mask >> shift) / 255) << shift) & mask;
    };
    return scale(c.r, v->red_mask) | scale(c.g, v->green_mask) | scale(c.b, v->blue_mask);
}

// Name, class, pid and the delete protocol: what the window manager and the driver look at.
void Describe(App& app, Window w, const char* title)
{
    XStoreName(app.dpy, w, title);
    XChangeProperty(app.dpy, w, app.atoms[kName], app.atoms[kUtf8], 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(title), int(std::strlen(title)));
    char name[] = "deadpixels-reference";
    XClassHint cls { name, name };
    XSetClassHint(app.dpy, w, &cls);
    XWMHints hints {};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(app.dpy, w, &hints);
    const long pid = getpid();
    XChangeProperty(app.dpy, w, app.atoms[kPid], XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&pid), 1);
    XSetWMProtocols(app.dpy, w, &app.atoms[kDelete], 1);
}

Window CreateWindow(App& app, int x, int y, unsigned width, unsigned height, Colour background)
{
    XSetWindowAttributes a {};
    a.background_pixel = Pixel(app.visual, background);
    a.event_mask = KeyPressMask | ExposureMask;
    return XCreateWindow(app.dpy, DefaultRootWindow(app.dpy), x, y, width, height, 0,
        CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
}

void ShowInstruction(App& app)
{
    app.instruction = CreateWindow(app, kLeft, kTop, kWidth, kHeight, kGrey);
    Describe(app, app.instruction, "");
    XSizeHints size {};
    size.flags = USPosition | USSize | PWinGravity;
    size.x = kLeft;
    size.y = kTop;
    size.width = kWidth;
    size.height = kHeight;
    size.win_gravity = StaticGravity;
    XSetWMNormalHints(app.dpy, app.instruction, &size);
    XMapWindow(app.dpy, app.instruction);
}

void DrawInstruction(App& app)
{
    // The server's default font; the default GC draws in black.
    const GC gc = DefaultGC(app.dpy, DefaultScreen(app.dpy));
    const char line[] = "Left and Right arrows change the colour of the screen, Esc quits";
    const char button[] = "[ Continue ]";
    XDrawString(app.dpy, app.instruction, gc, 16, 30, line, int(std::strlen(line)));
    XDrawString(app.dpy, app.instruction, gc, 290, 88, button, int(std::strlen(button)));
}

void ShowTestScreen(App& app)
{
    const int s = DefaultScreen(app.dpy);
    app.screen = CreateWindow(app, 0, 0, unsigned(DisplayWidth(app.dpy, s)),
        unsigned(DisplayHeight(app.dpy, s)), kSkyBlue);
    Describe(app, app.screen, "deadpixels-reference");
    XChangeProperty(app.dpy, app.screen, app.atoms[kState], XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&app.atoms[kFullScreen]), 1);
    XMapWindow(app.dpy, app.screen);
    XUnmapWindow(app.dpy, app.instruction);
}

void Step(App& app, int by)
{
    const int next = std::clamp(app.index + by, 0, kLast);
    if (next == app.index)
        return;
    app.index = next;
    XSetWindowBackground(app.dpy, app.screen, Pixel(app.visual, kSequence[next]));
    XClearWindow(app.dpy, app.screen);
}

} // namespace

int main()
{
    App app;
    app.dpy = XOpenDisplay(nullptr);
    if (!app.dpy) {
        std::fputs("deadpixels-reference: cannot open the display\n", stderr);
        return 1;
    }
    app.visual = DefaultVisual(app.dpy, DefaultScreen(app.dpy));
    XInternAtoms(app.dpy, const_cast<char**>(kAtomNames), kAtomCount, False, app.atoms);
    ShowInstruction(app);

    for (;;) {
        XEvent ev;
        XNextEvent(app.dpy, &ev);
        if (ev.type == Expose && ev.xexpose.window == app.instruction && ev.xexpose.count == 0)
            DrawInstruction(app);
        if (ev.type == ClientMessage && Atom(ev.xclient.data.l[0]) == app.atoms[kDelete])
            break;
        if (ev.type != KeyPress)
            continue;
        const KeySym key = XLookupKeysym(&ev.xkey, 0);
        if (ev.xkey.window == app.instruction && !app.screen
            && (key == XK_space || key == XK_Return || key == XK_KP_Enter))
            ShowTestScreen(app);
        else if (ev.xkey.window == app.screen && key == XK_Right)
            Step(app, 1);
        else if (ev.xkey.window == app.screen && key == XK_Left)
            Step(app, -1);
        else if (ev.xkey.window == app.screen && key == XK_Escape)
            break;
        XFlush(app.dpy);
    }
    XCloseDisplay(app.dpy);
    return 0;
}
