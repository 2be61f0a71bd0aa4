// The benchmark's floor on X11: the program's two windows and its keys in plain Xlib, doing the
// same job with nothing of a toolkit. The instruction window shows the same text in the same face
// and size (fontconfig and Xft, antialiased, as the program's toolkit draws it) and a button;
// Space or Return goes on to a full-screen window whose background pixel steps through the
// colours with the arrow keys, which the X server fills; Escape ends it.
//
// The instruction window is drawn the way a toolkit draws it: into an off-screen picture first,
// then copied onto the window in one request, so the window never shows half of it. Its own
// background is left unfilled (None) until then: the driver takes the first grey pixel as the
// whole picture being there.

#include "instruction.h"

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Colour {
    unsigned r, g, b;
};

// The test screen's colours in order. It opens in sky blue with the first of them selected, so
// the first Right shows silver and the first Left white: a step at either end shows that end's
// colour.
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
constexpr Colour kFace { 239, 239, 239 };

// Where the program's instruction window lands under openbox at 96 DPI: the client area, with
// static gravity so the window manager puts the client itself there.
constexpr int kLeft = 271, kTop = 503, kWidth = 664, kHeight = 117;

enum AtomIndex { kPid, kState, kFullScreen, kProtocols, kDelete, kName, kUtf8, kAtomCount };
const char* kAtomNames[kAtomCount] = { "_NET_WM_PID", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING" };

struct App {
    Display* dpy = nullptr;
    int screenNumber = 0;
    Visual* visual = nullptr;
    Colormap colormap = 0;
    Atom atoms[kAtomCount] {};
    XftFont* textFont = nullptr;
    XftFont* buttonFont = nullptr;
    std::vector<std::string> lines; // the label's text, wrapped to its width
    Window instruction = 0;
    Window screen = 0;
    int index = 0; // the selected colour
    int shown = 3; // sky blue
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
        return ((value * (mask >> shift) + 127) / 255 << shift) & mask;
    };
    return scale(c.r, v->red_mask) | scale(c.g, v->green_mask) | scale(c.b, v->blue_mask);
}

int TextWidth(const App& app, XftFont* font, const std::string& text)
{
    XGlyphInfo extents {};
    XftTextExtentsUtf8(
        app.dpy, font, reinterpret_cast<const FcChar8*>(text.data()), int(text.size()), &extents);
    return extents.xOff;
}

// Breaks the label's text between words where a line would be wider than the label.
std::vector<std::string> Wrap(const App& app, XftFont* font, const std::string& text, int width)
{
    return WrapWords(text, width, [&](const std::string& s) { return TextWidth(app, font, s); });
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

Window CreateWindow(App& app, int x, int y, unsigned width, unsigned height,
    unsigned long valueMask, XSetWindowAttributes& a)
{
    a.event_mask = KeyPressMask | ExposureMask;
    return XCreateWindow(app.dpy, DefaultRootWindow(app.dpy), x, y, width, height, 0,
        CopyFromParent, InputOutput, CopyFromParent, valueMask | CWEventMask, &a);
}

void ShowInstruction(App& app)
{
    XSetWindowAttributes a {};
    a.background_pixmap = None; // nothing shows until the whole picture is copied in
    app.instruction = CreateWindow(app, kLeft, kTop, kWidth, kHeight, CWBackPixmap, a);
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

XftColor Allocate(const App& app, Colour c)
{
    const XRenderColor value { static_cast<unsigned short>(c.r * 257),
        static_cast<unsigned short>(c.g * 257), static_cast<unsigned short>(c.b * 257), 0xffff };
    XftColor colour {};
    XftColorAllocValue(app.dpy, app.visual, app.colormap, &value, &colour);
    return colour;
}

void DrawInstruction(App& app)
{
    const int depth = DefaultDepth(app.dpy, app.screenNumber);
    const Pixmap picture
        = XCreatePixmap(app.dpy, app.instruction, kWidth, kHeight, unsigned(depth));
    XftDraw* draw = XftDrawCreate(app.dpy, picture, app.visual, app.colormap);
    XftColor face = Allocate(app, kFace);
    XftColor text = Allocate(app, { 0, 0, 0 });
    XftColor frame = Allocate(app, { 120, 120, 120 });
    XftColor button = Allocate(app, { 248, 248, 248 });
    XftDrawRect(draw, &face, 0, 0, kWidth, kHeight);

    // The label's lines, centred as a block in its box, each starting at its left edge.
    const int lineHeight = app.textFont->ascent + app.textFont->descent;
    int y
        = kLabelY + (kLabelHeight - lineHeight * int(app.lines.size())) / 2 + app.textFont->ascent;
    for (const std::string& line : app.lines) {
        XftDrawStringUtf8(draw, &text, app.textFont, kLabelX, y,
            reinterpret_cast<const FcChar8*>(line.data()), int(line.size()));
        y += lineHeight;
    }

    // The button: a one-pixel frame, a lighter face and its caption in the middle.
    XftDrawRect(draw, &frame, kButtonX, kButtonY, kButtonWidth, kButtonHeight);
    XftDrawRect(draw, &button, kButtonX + 1, kButtonY + 1, kButtonWidth - 2, kButtonHeight - 2);
    const int captionWidth = TextWidth(app, app.buttonFont, kButton);
    const int captionY = kButtonY
        + (kButtonHeight - app.buttonFont->ascent - app.buttonFont->descent) / 2
        + app.buttonFont->ascent;
    XftDrawStringUtf8(draw, &text, app.buttonFont, kButtonX + (kButtonWidth - captionWidth) / 2,
        captionY, reinterpret_cast<const FcChar8*>(kButton), int(std::strlen(kButton)));

    const GC gc = DefaultGC(app.dpy, app.screenNumber);
    XCopyArea(app.dpy, picture, app.instruction, gc, 0, 0, kWidth, kHeight, 0, 0);
    XftDrawDestroy(draw);
    XFreePixmap(app.dpy, picture);
}

void ShowTestScreen(App& app)
{
    const int s = app.screenNumber;
    XSetWindowAttributes a {};
    a.background_pixel = Pixel(app.visual, kSkyBlue);
    app.screen = CreateWindow(app, 0, 0, unsigned(DisplayWidth(app.dpy, s)),
        unsigned(DisplayHeight(app.dpy, s)), CWBackPixel, a);
    Describe(app, app.screen, "deadpixels-reference");
    XChangeProperty(app.dpy, app.screen, app.atoms[kState], XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&app.atoms[kFullScreen]), 1);
    XMapWindow(app.dpy, app.screen);
    XUnmapWindow(app.dpy, app.instruction);
}

void Step(App& app, int by)
{
    app.index = std::clamp(app.index + by, 0, kLast);
    if (app.index == app.shown)
        return;
    app.shown = app.index;
    XSetWindowBackground(app.dpy, app.screen, Pixel(app.visual, kSequence[app.index]));
    XClearWindow(app.dpy, app.screen);
}

XftFont* OpenFont(App& app, int pixelSize)
{
    const std::string name = std::string(kFaces) + ":bold:pixelsize=" + std::to_string(pixelSize);
    return XftFontOpenName(app.dpy, app.screenNumber, name.c_str());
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
    app.screenNumber = DefaultScreen(app.dpy);
    app.visual = DefaultVisual(app.dpy, app.screenNumber);
    app.colormap = DefaultColormap(app.dpy, app.screenNumber);
    XInternAtoms(app.dpy, const_cast<char**>(kAtomNames), kAtomCount, False, app.atoms);
    app.textFont = OpenFont(app, 24);
    app.buttonFont = OpenFont(app, 11);
    if (!app.textFont || !app.buttonFont) {
        std::fputs("deadpixels-reference: no sans-serif face\n", stderr);
        return 1;
    }
    app.lines = Wrap(app, app.textFont, kLine, kLabelWidth);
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
    XftFontClose(app.dpy, app.buttonFont);
    XftFontClose(app.dpy, app.textFont);
    XCloseDisplay(app.dpy);
    return 0;
}
