// What a Wayland desktop needs beyond Qt: a title sent exactly as given, an empty one included,
// an outer frame of the design's size where Qt draws the decorations itself, a flat window that
// is one pixel scaled by the compositor instead of a picture the size of the monitor, a full
// screen checked once the compositor has answered, and a window that has the keyboard always
// active.

#include "vcl/qt/Desktop.h"
#include "vcl/qt/PixelFormat.h"
#include "vcl/qt/QtWidgetset.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace {

// What the compositor offers beyond what Qt uses, found on a queue of our own so that Qt's
// events are not touched.
struct Globals {
    wp_viewporter* viewporter = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    // Our objects' events (buffers let go of, where the keyboard is), dispatched by us alone.
    wl_event_queue* queue = nullptr;
};

Globals FindGlobals(wl_display* display)
{
    Globals g;
    g.queue = wl_display_create_queue(display);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), g.queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    static const wl_registry_listener listener {
        [](void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t version) {
            auto& found = *static_cast<Globals*>(data);
            if (std::strcmp(interface, wp_viewporter_interface.name) == 0 && !found.viewporter)
                found.viewporter = static_cast<wp_viewporter*>(
                    wl_registry_bind(r, name, &wp_viewporter_interface, 1));
            else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !found.shm)
                found.shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
            else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !found.seat)
                found.seat = static_cast<wl_seat*>(
                    wl_registry_bind(r, name, &wl_seat_interface, std::min(version, 5u)));
        },
        [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry_add_listener(registry, &listener, &g);
    wl_display_roundtrip_queue(display, g.queue);
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapper);
    return g;
}

// A flat window's whole picture: a small buffer of one colour (pixel::StretchedSide says how
// small), which the compositor stretches over the window (wp_viewporter). Qt attaches nothing to
// the surface: the widget paints on screen and has no paint engine, so no backing store is ever
// made, however large the monitor.
class FlatFill final : public QObject {
public:
    FlatFill(QWindow* window, const Globals& globals, QPlatformNativeInterface* native)
        : QObject(window)
        , m_window(window)
        , m_globals(globals)
        , m_native(native)
    {
        window->installEventFilter(this);
    }

    ~FlatFill() override
    {
        if (m_viewport)
            wp_viewport_destroy(m_viewport);
        for (const auto& [key, buffer] : m_buffers)
            wl_buffer_destroy(buffer);
    }

    void SetColor(TColor color)
    {
        m_color = color;
        Commit();
    }

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Expose || e->type() == QEvent::Resize)
            Commit();
        return false;
    }

private:
    void Commit()
    {
        // Before the compositor's first configure a buffer is not allowed; the expose comes after.
        if (!m_window->isExposed())
            return;
        auto* surface
            = static_cast<wl_surface*>(m_native->nativeResourceForWindow("surface", m_window));
        if (!surface)
            return;
        if (surface != m_surface) {
            // Qt makes a new surface each time the window is shown.
            if (m_viewport)
                wp_viewport_destroy(m_viewport);
            m_surface = surface;
            m_viewport = wp_viewporter_get_viewport(m_globals.viewporter, surface);
        }
        const int width = std::max(1, m_window->width());
        const int height = std::max(1, m_window->height());
        const int scale = std::max(1, int(std::ceil(m_window->devicePixelRatio())));
        wl_buffer* buffer = Buffer(pixel::StretchedSide(width * scale, scale),
            pixel::StretchedSide(height * scale, scale));
        if (!buffer)
            return;
        wl_surface_attach(surface, buffer, 0, 0);
        wp_viewport_set_destination(m_viewport, width, height);
        // Qt sends the window's geometry only along with pictures of its own, and it makes none.
        if (auto* xdg
            = static_cast<xdg_surface*>(m_native->nativeResourceForWindow("xdg_surface", m_window)))
            xdg_surface_set_window_geometry(xdg, 0, 0, width, height);
        wl_surface_damage(surface, 0, 0, width, height);
        wl_surface_commit(surface);
        if (auto* display
            = static_cast<wl_display*>(m_native->nativeResourceForWindow("display", m_window)))
            wl_display_flush(display);
    }

    // The colour's buffer, made once for the window's size: a step between colours only attaches
    // another.
    wl_buffer* Buffer(int width, int height)
    {
        if (QSize(width, height) != m_bufferSize) {
            for (const auto& [key, buffer] : m_buffers)
                wl_buffer_destroy(buffer);
            m_buffers.clear();
            m_bufferSize = QSize(width, height);
        }
        if (const auto known = m_buffers.find(m_color); known != m_buffers.end())
            return known->second;
        const int stride = width * 4;
        const int size = stride * height;
        const int fd = memfd_create("deadpixels-flat", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, size) != 0) {
            if (fd >= 0)
                close(fd);
            return nullptr;
        }
        void* data = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (data == MAP_FAILED) {
            close(fd);
            return nullptr;
        }
        const QColor c = ToQColor(m_color);
        const uint32_t pixel = 0xff000000u | (uint32_t(c.red()) << 16) | (uint32_t(c.green()) << 8)
            | uint32_t(c.blue());
        std::fill_n(static_cast<uint32_t*>(data), size_t(width) * size_t(height), pixel);
        munmap(data, size_t(size));
        wl_shm_pool* pool = wl_shm_create_pool(m_globals.shm, fd, size);
        wl_buffer* buffer
            = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
        close(fd);
        return m_buffers[m_color] = buffer;
    }

    QWindow* m_window;
    const Globals& m_globals;
    QPlatformNativeInterface* m_native;
    TColor m_color = clBlack;
    wl_surface* m_surface = nullptr;
    wp_viewport* m_viewport = nullptr;
    QSize m_bufferSize;
    std::map<TColor, wl_buffer*> m_buffers;
};

// Qt 6.4 can leave the program with no active window while the compositor has given one of its
// windows the keyboard: when the keyboard leaves and comes back quickly (a window moved to
// another output and focused there), Qt's late "none active" can come after its "this one
// again". The window then looks and counts as inactive (no focus frame on its button, no
// active form) until the user clicks it. A keyboard of our own follows where the compositor
// sends the keys; a moment after Qt has let go of the last active window, the window that has
// the keyboard is made active again.
class KeyboardWatch final : public QObject {
public:
    KeyboardWatch(wl_display* display, const Globals& globals, QPlatformNativeInterface* native)
        : m_display(display)
        , m_globals(globals)
        , m_native(native)
    {
        if (!m_globals.seat)
            return;
        static const wl_seat_listener seatListener {
            [](void* data, wl_seat* seat, uint32_t capabilities) {
                static_cast<KeyboardWatch*>(data)->Capabilities(seat, capabilities);
            },
            [](void*, wl_seat*, const char*) {},
        };
        wl_seat_add_listener(m_globals.seat, &seatListener, this);
        wl_display_roundtrip_queue(m_display, m_globals.queue);
        // Qt's own thread reads the connection; what comes for our objects waits on our queue
        // until the program is about to wait for more.
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { wl_display_dispatch_queue_pending(m_display, m_globals.queue); });
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* w) {
            if (!w)
                QTimer::singleShot(200, this, [this] { Check(); });
        });
    }

    ~KeyboardWatch() override
    {
        if (m_keyboard)
            wl_keyboard_destroy(m_keyboard);
    }
    KeyboardWatch(const KeyboardWatch&) = delete;
    KeyboardWatch& operator=(const KeyboardWatch&) = delete;

private:
    void Capabilities(wl_seat* seat, uint32_t capabilities)
    {
        const bool has = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
        if (has && !m_keyboard) {
            static const wl_keyboard_listener listener {
                // The keymap is Qt's business: only its descriptor is ours to close.
                [](void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); },
                [](void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
                    static_cast<KeyboardWatch*>(data)->m_focus = surface;
                },
                [](void* data, wl_keyboard*, uint32_t, wl_surface*) {
                    static_cast<KeyboardWatch*>(data)->m_focus = nullptr;
                },
                [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {},
                [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
                [](void*, wl_keyboard*, int32_t, int32_t) {},
            };
            m_keyboard = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(m_keyboard, &listener, this);
        } else if (!has && m_keyboard) {
            wl_keyboard_destroy(m_keyboard);
            m_keyboard = nullptr;
            m_focus = nullptr;
        }
    }

    void Check()
    {
        wl_display_dispatch_queue_pending(m_display, m_globals.queue);
        if (!m_focus || QGuiApplication::focusWindow())
            return;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (!window->isVisible() || !window->isExposed())
                continue;
            if (m_native->nativeResourceForWindow("surface", window) == m_focus) {
                QWindowSystemInterface::handleWindowActivated(window, Qt::ActiveWindowFocusReason);
                return;
            }
        }
    }

    wl_display* m_display;
    const Globals& m_globals;
    QPlatformNativeInterface* m_native;
    wl_keyboard* m_keyboard = nullptr;
    wl_surface* m_focus = nullptr; // compared, never used: the compositor's word on the focus
};

// Waits, with nothing to wake the program in between, for what Qt says of a window's frames:
// the next update it delivers (which it holds while a frame is pending), or a change of its
// exposure (Qt declares a window that gets no frames for 100 ms not exposed, and exposed again
// when the frame comes after all).
class FrameWait final : public QObject {
public:
    explicit FrameWait(QWindow* window)
        : m_window(window)
    {
        window->installEventFilter(this);
    }
    ~FrameWait() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }
    FrameWait(const FrameWait&) = delete;
    FrameWait& operator=(const FrameWait&) = delete;

    // Runs the event loop until an update has come, the exposure has changed, or the time is up.
    void Run(int milliseconds)
    {
        QTimer::singleShot(milliseconds, &m_loop, &QEventLoop::quit);
        m_loop.exec();
    }

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::UpdateRequest)
            arrived = true;
        if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Expose)
            Done();
        return false;
    }

    bool arrived = false;

private:
    // The filter sees an event before its target takes it: the wait ends once it has.
    void Done() { QTimer::singleShot(0, &m_loop, &QEventLoop::quit); }

    QPointer<QWindow> m_window;
    QEventLoop m_loop;
};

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

// The window's helper of that kind. Ours carry no Q_OBJECT, which findChild needs to tell
// one kind from another.
template <typename T> T* ChildOf(QWindow* window)
{
    for (QObject* child : window->children())
        if (auto* helper = dynamic_cast<T*>(child))
            return helper;
    return nullptr;
}

class WaylandDesktop final : public TDesktop {
public:
    WaylandDesktop(QPlatformNativeInterface* native, wl_display* display, Globals globals)
        : m_native(native)
        , m_globals(globals)
        , m_keyboardWatch(std::in_place, display, m_globals, native)
    {
    }

    ~WaylandDesktop() override
    {
        m_keyboardWatch.reset();
        if (m_globals.seat)
            wl_seat_destroy(m_globals.seat);
        if (m_globals.viewporter)
            wp_viewporter_destroy(m_globals.viewporter);
        if (m_globals.shm)
            wl_shm_destroy(m_globals.shm);
        if (m_globals.queue)
            wl_event_queue_destroy(m_globals.queue);
    }
    WaylandDesktop(const WaylandDesktop&) = delete;
    WaylandDesktop& operator=(const WaylandDesktop&) = delete;

    bool FillsFlatWindows() const override { return m_globals.viewporter && m_globals.shm; }

    void SetFlatColor(QWidget* window, TColor color) override
    {
        QWindow* handle = window->windowHandle();
        if (!handle)
            return;
        auto* fill = ChildOf<FlatFill>(handle);
        if (!fill)
            fill = new FlatFill(handle, m_globals, m_native);
        fill->SetColor(color);
    }

    void SetWindowNames(
        QWidget* window, const std::string& name, const std::string& iconName) override
    {
        TDesktop::SetWindowNames(window, name, iconName);
        window->setProperty(kTitle, ToQString(name));
        SendTitle(window);
    }

    void WindowShown(QWidget* window) override
    {
        // Shown again after BeforeHide froze it.
        window->setUpdatesEnabled(true);
        SendTitle(window);
    }

    // Qt 6.4.2 frees a window's frame callback twice, and aborts, when the window is hidden as
    // the compositor's "frame done" comes in on Qt's frame thread (fixed in 6.4.3). A window
    // Qt paints is hidden only once no frame is pending: it stops repainting, so that nothing
    // asks for another frame, and Qt holds an update asked for now until the frame it waits
    // for is done, so the update's arrival says the callback is gone. A compositor that sends
    // no frames to a covered window gets Qt's own answer: after 100 ms without a frame the
    // window counts as not exposed. The compositor may still answer late (mutter does, within
    // 2 ms of Qt's 100 ms, measured under load; sway never): that answer makes the window
    // exposed again, and is waited for a while.
    void BeforeHide(QWidget* window) override
    {
        QWindow* handle = window->windowHandle();
        if (!handle || ChildOf<FlatFill>(handle))
            return;
        window->setUpdatesEnabled(false);
        if (handle->isExposed()) {
            FrameWait wait(handle);
            handle->requestUpdate();
            wait.Run(250);
            if (wait.arrived || handle->isExposed())
                return;
        }
        FrameWait late(handle);
        late.Run(250);
    }

    void PlaceFrame(QWidget* window, const QRect& outer) override
    {
        QWindow* handle = window->windowHandle();
        if (!handle) {
            TDesktop::PlaceFrame(window, outer);
            return;
        }
        auto* keeper = ChildOf<FrameKeeper>(handle);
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
    Globals m_globals;
    std::optional<KeyboardWatch> m_keyboardWatch;
};

} // namespace

std::unique_ptr<TDesktop> NewWaylandDesktop()
{
    if (!QGuiApplication::platformName().startsWith("wayland"))
        return nullptr;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display = native
        ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
        : nullptr;
    if (!display)
        return nullptr;
    Globals globals = FindGlobals(display);
    return std::make_unique<WaylandDesktop>(native, display, globals);
}
