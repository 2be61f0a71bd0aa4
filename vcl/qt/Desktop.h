#pragma once

// What a form asks of the desktop beyond what Qt does by itself: exact window names, a flat
// window painted by the display server, an outer frame placed where the design says, and a full
// screen that really covers its monitor. Each windowing system answers in its own file
// (DesktopX11.cpp, DesktopWayland.cpp); anywhere else (Qt's offscreen platform, say) this plain
// base leaves everything to Qt. The forms ask; they never check which system they run on.
// Qt is only forward-declared here.

#include "vcl/Types.h"

#include <functional>
#include <memory>
#include <string>

class QMargins;
class QRect;
class QScreen;
class QWidget;

class TDesktop {
public:
    virtual ~TDesktop();

    // The desktop the program runs on, chosen once Qt's platform is known.
    static TDesktop& Current();
    // Forgets it, when the toolkit is torn down.
    static void Reset();
    // Settles, before Qt starts, what Qt reads from the environment only once: on Wayland,
    // whether it draws window frames itself. Called while the program has one thread.
    static void BeforeToolkit();

    // The title bar text and the name task bars show, exactly as given, an empty one included:
    // Qt would put the program's name into an empty title.
    virtual void SetWindowNames(
        QWidget* window, const std::string& name, const std::string& iconName);

    // True where the display server can fill a window with one colour by itself, so that a flat
    // form keeps no picture of its own, however large its monitor. Asked before the native window
    // exists.
    virtual bool FillsFlatWindows() const { return false; }
    // Makes the server fill the window with this colour, as exactly as its visual can show it.
    virtual void SetFlatColor(QWidget* window, TColor color);

    // The native window of a form that will have a frame now exists: a desktop that can be
    // asked about the frame beforehand is asked now, so the answer is there by the first show.
    virtual void FrameWanted(QWidget* window);
    // Places and sizes the (hidden) window so that its outer frame, decorations included, is
    // `outer` (device-independent pixels), and keeps it so while the desktop makes its frame
    // known, for as long as the window stays as placed. Where `outer`, scaled to the monitor,
    // would reach off that monitor's work area (under a panel), a desktop that lets programs
    // place their windows moves it onto the work area, its size kept.
    virtual void PlaceFrame(QWidget* window, const QRect& outer);

    // Puts the hidden window on the monitor of `screen`, before it is shown full screen.
    virtual void PrepareFullScreen(QWidget* window, QScreen* screen);
    // After the full-screen window is on the screen: checks that it covers exactly the monitor
    // and, where the desktop did not make it so, asks again, a bounded number of times.
    virtual void ConfirmFullScreen(QWidget* window, QScreen* screen);

    // The window has just been shown, with whatever Qt sent along with it.
    virtual void WindowShown(QWidget* window);
    // The visible window is about to be hidden.
    virtual void BeforeHide(QWidget* window);

    // For the implementations: the client area inside an outer frame with these margins, never
    // smaller than one pixel; and Qt's events, input excepted, run until the condition holds or
    // the time is up, with no timer left behind.
    static QRect Inside(const QRect& outer, const QMargins& frame);
    static bool WaitFor(const std::function<bool()>& condition, int milliseconds);

protected:
    TDesktop() = default;
};

// The windowing systems' own answers; null where the program does not run on that system.
std::unique_ptr<TDesktop> NewX11Desktop();
std::unique_ptr<TDesktop> NewWaylandDesktop();
// Before Qt connects to a Wayland compositor (WaylandProbe.cpp).
void PrepareWaylandToolkit();
