// What a Wayland desktop needs beyond Qt: a title sent exactly as given, an empty one included,
// an outer frame of the design's size where Qt draws the decorations itself, and a full screen
// checked once the compositor has answered.

#include "vcl/Desktop.h"
#include "vcl/QtSide.h"
#include "xdg-shell-client-protocol.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

namespace {

// The exact title of a window, kept on its widget so that a new toplevel gets it again.
constexpr const char* kTitle = "deadpixels-title";

// Keeps a window's outer frame at the design's size while Qt's decorations come and go: Qt
// learns their size only once the compositor has configured the window, before or after the
// first frame.
class FrameKeeper final : public QObject {
public:
    FrameKeeper(QWindow* window, QWidget* widget)
        : QObject(window)
        , m_window(window)
        , m_widget(widget)
    {
        window->installEventFilter(this);
    }

    void Place(const QRect& outer)
    {
        m_outer = outer;
        m_applied = m_window->frameMargins();
        m_widget->setGeometry(TDesktop::Inside(m_outer, m_applied));
    }

    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Expose:
        case QEvent::UpdateRequest:
        case QEvent::Resize:
        case QEvent::Show:
            Check();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Check()
    {
        const QMargins m = m_window->frameMargins();
        if (m == m_applied || !m_widget || m_widget->windowState() != Qt::WindowNoState)
            return;
        m_applied = m;
        m_widget->resize(TDesktop::Inside(m_outer, m).size());
    }

    QWindow* m_window;
    QPointer<QWidget> m_widget;
    QRect m_outer;
    QMargins m_applied;
};

class WaylandDesktop final : public TDesktop {
public:
    explicit WaylandDesktop(QPlatformNativeInterface* native)
        : m_native(native)
    {
    }

    void SetWindowNames(
        QWidget* window, const std::string& name, const std::string& iconName) override
    {
        TDesktop::SetWindowNames(window, name, iconName);
        window->setProperty(kTitle, ToQString(name));
        SendTitle(window);
    }

    void WindowShown(QWidget* window) override { SendTitle(window); }

    void PlaceFrame(QWidget* window, const QRect& outer) override
    {
        QWindow* handle = window->windowHandle();
        if (!handle) {
            TDesktop::PlaceFrame(window, outer);
            return;
        }
        auto* keeper = handle->findChild<FrameKeeper*>(QString(), Qt::FindDirectChildrenOnly);
        if (!keeper)
            keeper = new FrameKeeper(handle, window);
        keeper->Place(outer);
    }

    void ConfirmFullScreen(QWidget* window, QScreen* screen) override
    {
        QWindow* handle = window->windowHandle();
        if (!handle)
            return;
        const auto covers = [&] {
            return (handle->windowStates() & Qt::WindowFullScreen) && handle->screen() == screen
                && handle->geometry() == screen->geometry();
        };
        constexpr int kRequests = 3;
        for (int request = 0;; ++request) {
            if (WaitFor(covers, request == 0 ? 300 : 500))
                return;
            if (request == kRequests || !window->isVisible())
                break;
            auto* toplevel = static_cast<xdg_toplevel*>(
                m_native->nativeResourceForWindow("xdg_toplevel", handle));
            auto* output
                = static_cast<wl_output*>(m_native->nativeResourceForScreen("output", screen));
            if (!toplevel)
                break;
            xdg_toplevel_set_fullscreen(toplevel, output);
            Flush(handle);
        }
        std::fprintf(stderr, "%s: the compositor did not make the window full screen on %s\n",
            program_invocation_short_name, qPrintable(screen->name()));
    }

private:
    void SendTitle(QWidget* window)
    {
        QWindow* handle = window->windowHandle();
        const QVariant title = window->property(kTitle);
        if (!handle || !title.isValid())
            return;
        // Qt sends the program's name in place of an empty title; this comes after it.
        auto* toplevel
            = static_cast<xdg_toplevel*>(m_native->nativeResourceForWindow("xdg_toplevel", handle));
        if (!toplevel)
            return;
        xdg_toplevel_set_title(toplevel, title.toString().toUtf8().constData());
        Flush(handle);
    }

    void Flush(QWindow* handle)
    {
        if (auto* display
            = static_cast<wl_display*>(m_native->nativeResourceForWindow("display", handle)))
            wl_display_flush(display);
    }

    QPlatformNativeInterface* m_native;
};

} // namespace

std::unique_ptr<TDesktop> NewWaylandDesktop()
{
    if (!QGuiApplication::platformName().startsWith("wayland"))
        return nullptr;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native)
        return nullptr;
    return std::make_unique<WaylandDesktop>(native);
}
