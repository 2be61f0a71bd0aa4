/*
 * Picks one desktop object for the whole program and supplies the behaviour used where a windowing
 * system overrides nothing. Current builds the object on first use and hands out the same one
 * until Reset destroys it. The geometry and waiting helpers at the end also serve the X11 and
 * Wayland classes.
 */
#include "vcl/qt/Desktop.h"

#include "vcl/qt/QtWidgetset.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

class PlainDesktop final : public TDesktop { };

std::unique_ptr<TDesktop>& Instance()
{
    static std::unique_ptr<TDesktop> desktop;
    return desktop;
}

} // namespace

TDesktop::~TDesktop() = default;

TDesktop& TDesktop::Current()
{
    std::unique_ptr<TDesktop>& desktop = Instance();
    // Each factory returns null off its own system, so the plain desktop is the last resort. Asked
    // before the application object exists, this would settle on it until Reset.
    if (!desktop)
        desktop = NewX11Desktop();
    if (!desktop)
        desktop = NewWaylandDesktop();
    if (!desktop)
        desktop = std::make_unique<PlainDesktop>();
    return *desktop;
}

void TDesktop::Reset()
{
    // References obtained from Current dangle after this.
    Instance().reset();
}

void TDesktop::BeforeToolkit()
{
    PrepareWaylandToolkit();
}

void TDesktop::SetWindowNames(QWidget* window, const std::string& name, const std::string& iconName)
{
    window->setWindowTitle(ToQString(name));
    window->setWindowIconText(ToQString(iconName));
}

void TDesktop::SetFlatColor(QWidget*, TColor) { }

void TDesktop::FrameWanted(QWidget*) { }

void TDesktop::PlaceFrame(QWidget* window, const QRect& outer)
{
    // Without a window manager to ask, the frame Qt knows of is all there is.
    const QMargins m = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    window->setGeometry(Inside(outer, m));
}

QRect TDesktop::Inside(const QRect& outer, const QMargins& frame)
{
    const QRect r = outer.marginsRemoved(frame);
    // An outer height of 30 with margins 30 and 4 leaves -4, which becomes 1; the top left corner
    // stays inside the frame.
    return { r.topLeft(), QSize(std::max(1, r.width()), std::max(1, r.height())) };
}

void TDesktop::PrepareFullScreen(QWidget* window, QScreen* screen)
{
    if (window->windowHandle())
        window->windowHandle()->setScreen(screen);
}

void TDesktop::ConfirmFullScreen(QWidget*, QScreen*) { }

void TDesktop::WindowShown(QWidget*) { }

void TDesktop::BeforeHide(QWidget*) { }

bool TDesktop::WaitFor(const std::function<bool()>& condition, int milliseconds)
{
    if (condition())
        return true;
    QEventLoop loop;
    bool met = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Tested every 10 ms; at the time limit the last result stands, without another test.
        if ((met = condition()))
            loop.quit();
    });
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(10);
    end.start(milliseconds);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return met;
}
