// What an X11 desktop needs beyond Qt: exact window names, a background that the X server fills
// in the window's own pixel format, an outer frame placed as designed under window managers that
// make their frame known only after the map (and moved onto the monitor's work area where the
// design, scaled, would reach under a panel), and a full screen checked on the mapped window.

#include "vcl/Placement.h"
#include "vcl/qt/Desktop.h"
#include "vcl/qt/PixelFormat.h"
#include "vcl/qt/QtWidgetset.h"

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <thread>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xinerama.h>

namespace {

using namespace std::chrono;
using Clock = steady_clock;

// The atoms the layer uses, interned together in one round trip.
enum Atom {
    UTF8_STRING,
    _NET_WM_NAME,
    _NET_WM_ICON_NAME,
    _NET_SUPPORTED,
    _NET_SUPPORTING_WM_CHECK,
    _NET_REQUEST_FRAME_EXTENTS,
    _NET_FRAME_EXTENTS,
    _NET_WM_STATE,
    _NET_WM_STATE_FULLSCREEN,
    _NET_WM_FULLSCREEN_MONITORS,
    _NET_WORKAREA,
    _NET_CURRENT_DESKTOP,
    AtomCount
};

constexpr std::array<const char*, AtomCount> kAtomNames { "UTF8_STRING", "_NET_WM_NAME",
    "_NET_WM_ICON_NAME", "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_REQUEST_FRAME_EXTENTS",
    "_NET_FRAME_EXTENTS", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_FULLSCREEN_MONITORS", "_NET_WORKAREA", "_NET_CURRENT_DESKTOP" };

// How the X server turns a colour into a pixel of one window.
struct PixelFormat {
    bool trueColor = true;
    uint32_t red = 0xff0000, green = 0xff00, blue = 0xff;
    xcb_colormap_t colormap = 0;
};

// Where the window manager's frame is still to be learnt: the outer frame the form wants and the
// frame it was placed with.
struct Placement {
    QPointer<QWidget> window;
    QRect outer;
    QRect client; // where the window was put
    std::vector<uint32_t> extents;
    bool applied = true; // the window stands inside these extents, or was put there
    // When the window manager first made the frame known: at the placement for those that
    // answer beforehand, at the first extents after the map for the others.
    std::optional<Clock::time_point> known;
};

// A full-screen window being confirmed: the monitor it must cover and how often it was asked for.
struct FullScreen {
    QPointer<QWidget> window;
    QRect monitor; // device pixels
    QString monitorName;
    Clock::time_point shown;
    int requests = 0;
};

// A window manager settles the frame of a new window within moments of making it known; a change
// after that is the user's doing (a maximize, another theme) and is left alone. How long after
// the map it first makes the frame known depends on the machine's load alone: that has no limit.
constexpr auto kFrameWatch = 2s;
constexpr auto kFullScreenWatch = 2s;
constexpr int kFullScreenRequests = 3;

class X11Desktop final : public TDesktop, public QAbstractNativeEventFilter {
public:
    explicit X11Desktop(xcb_connection_t* c)
        : m_c(c)
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root)
    {
        std::array<xcb_intern_atom_cookie_t, AtomCount> cookies;
        for (int i = 0; i < AtomCount; ++i)
            cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(kAtomNames[i])), kAtomNames[i]);
        for (int i = 0; i < AtomCount; ++i) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
            m_atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
        }
        qApp->installNativeEventFilter(this);
    }

    ~X11Desktop() override
    {
        if (qApp)
            qApp->removeNativeEventFilter(this);
    }

    void SetWindowNames(
        QWidget* window, const std::string& name, const std::string& iconName) override
    {
        const xcb_window_t w = Id(window);
        SetText(w, m_atoms[_NET_WM_NAME], name);
        SetText(w, XCB_ATOM_WM_NAME, name);
        SetText(w, m_atoms[_NET_WM_ICON_NAME], iconName);
        SetText(w, XCB_ATOM_WM_ICON_NAME, iconName);
        xcb_flush(m_c);
    }

    bool FillsFlatWindows() const override { return true; }

    void SetFlatColor(QWidget* window, TColor color) override
    {
        const xcb_window_t w = Id(window);
        const QColor c = ToQColor(color);
        const PixelFormat& format = FormatOf(w);
        uint32_t pixel = 0;
        if (format.trueColor) {
            pixel = pixel::Compose(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()),
                format.red, format.green, format.blue);
        } else {
            // A visual with a colour map: the server finds the nearest colour it has.
            const auto cookie = xcb_alloc_color(m_c, format.colormap, uint16_t(c.red() * 257),
                uint16_t(c.green() * 257), uint16_t(c.blue() * 257));
            xcb_alloc_color_reply_t* reply = xcb_alloc_color_reply(m_c, cookie, nullptr);
            if (reply)
                pixel = reply->pixel;
            std::free(reply);
        }
        xcb_change_window_attributes(m_c, w, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(m_c, 0, w, 0, 0, 0, 0);
        xcb_flush(m_c);
    }

    void FrameWanted(QWidget* window) override { AskFrameExtents(Id(window)); }

    void PlaceFrame(QWidget* window, const QRect& design) override
    {
        const xcb_window_t w = Id(window);
        std::vector<uint32_t> extents = Extents(w);
        if (extents.empty() && !window->isVisible())
            extents = AwaitExtents(w);
        const QRect outer = OnWorkArea(window, design, extents);
        const QRect client = Inside(outer, ToMargins(window, extents));
        window->setGeometry(client);
        // Some window managers (KWin, Fluxbox) do not answer beforehand and make their frame
        // known only once the window is mapped: it is placed again as soon as they do.
        std::optional<Clock::time_point> known;
        if (!extents.empty())
            known = Clock::now();
        m_placements[w] = { window, outer, client, std::move(extents), true, known };
    }

    void PrepareFullScreen(QWidget* window, QScreen* screen) override
    {
        // The window manager picks the monitor from where the window is, so the window goes
        // there while still hidden; setting the geometry once it is full screen would make Qt
        // drop the state.
        window->setGeometry(screen->geometry());
    }

    void ConfirmFullScreen(QWidget* window, QScreen* screen) override
    {
        const xcb_window_t w = Id(window);
        FullScreen watch { window, NativeGeometry(screen), screen->name(), Clock::now() };
        // A window manager sets the state at the map; one that did not gets a little time, then
        // the request again on the mapped window, a few times.
        while (
            !WaitFor([&] { return Covers(w, watch.monitor); }, watch.requests == 0 ? 150 : 400)) {
            if (!window->isVisible() || !AskAgain(w, watch))
                return;
        }
        // Covering now may still be the window's own request, before the window manager has
        // placed it (sway's Xwayland then and there configures it as a tile, while its own
        // state says full screen). What the window manager does to it next is checked as it
        // comes.
        m_fullScreens[w] = std::move(watch);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (e->atom == m_atoms[_NET_FRAME_EXTENTS])
                FrameExtentsChanged(e->window);
            else if (e->atom == m_atoms[_NET_WM_STATE])
                FullScreenChanged(e->window);
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const xcb_window_t w
                = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
            FullScreenChanged(w);
            PlaceInsideFrameSoon(w);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const xcb_window_t w
                = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
            m_placements.erase(w);
            m_formats.erase(w);
            m_fullScreens.erase(w);
            break;
        }
        }
        return false;
    }

private:
    static xcb_window_t Id(QWidget* window) { return xcb_window_t(window->winId()); }

    void SetText(xcb_window_t w, xcb_atom_t property, const std::string& text)
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, property, m_atoms[UTF8_STRING], 8,
            uint32_t(text.size()), text.data());
    }

    // The 32-bit values of a window property, empty when it is not set.
    std::vector<uint32_t> Cardinals(xcb_window_t w, xcb_atom_t property) const
    {
        std::vector<uint32_t> values;
        const auto cookie = xcb_get_property(m_c, 0, w, property, XCB_ATOM_ANY, 0, 1024);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(m_c, cookie, nullptr);
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    bool WindowManagerSupports(Atom feature) const
    {
        const auto check = Cardinals(m_root, m_atoms[_NET_SUPPORTING_WM_CHECK]);
        if (check.empty() || check[0] == XCB_WINDOW_NONE)
            return false;
        const auto supported = Cardinals(m_root, m_atoms[_NET_SUPPORTED]);
        return std::find(supported.begin(), supported.end(), m_atoms[feature]) != supported.end();
    }

    void SendToRoot(xcb_window_t w, Atom type, std::array<uint32_t, 5> data)
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = w;
        message.type = m_atoms[type];
        std::copy(data.begin(), data.end(), message.data.data32);
        xcb_send_event(m_c, 0, m_root,
            XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
            reinterpret_cast<const char*>(&message));
        xcb_flush(m_c);
    }

    const PixelFormat& FormatOf(xcb_window_t w)
    {
        const auto known = m_formats.find(w);
        if (known != m_formats.end())
            return known->second;
        PixelFormat format;
        const auto cookie = xcb_get_window_attributes(m_c, w);
        xcb_get_window_attributes_reply_t* attributes
            = xcb_get_window_attributes_reply(m_c, cookie, nullptr);
        if (attributes) {
            format.colormap = attributes->colormap;
            for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_c)); screens.rem;
                 xcb_screen_next(&screens))
                for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
                     xcb_depth_next(&depths))
                    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                         xcb_visualtype_next(&visuals))
                        if (visuals.data->visual_id == attributes->visual) {
                            const xcb_visualtype_t& v = *visuals.data;
                            format.trueColor = v._class == XCB_VISUAL_CLASS_TRUE_COLOR;
                            format.red = v.red_mask;
                            format.green = v.green_mask;
                            format.blue = v.blue_mask;
                        }
            std::free(attributes);
        }
        return m_formats[w] = format;
    }

    // Frame extents

    // Asks the window manager what frame it will put around the unmapped window; false if it
    // does not take the question.
    bool AskFrameExtents(xcb_window_t w)
    {
        if (!WindowManagerSupports(_NET_REQUEST_FRAME_EXTENTS))
            return false;
        SendToRoot(w, _NET_REQUEST_FRAME_EXTENTS, {});
        return true;
    }

    // Left, right, top, bottom in device pixels; empty while the window manager has not said.
    std::vector<uint32_t> Extents(xcb_window_t w) const
    {
        auto values = Cardinals(w, m_atoms[_NET_FRAME_EXTENTS]);
        if (values.size() != 4)
            values.clear();
        return values;
    }

    // The answer to AskFrameExtents, asked again if need be. Qt's own thread reads this
    // connection's events, so it is read off the property. Window managers answer within
    // milliseconds; this runs once, before the first show.
    std::vector<uint32_t> AwaitExtents(xcb_window_t w)
    {
        if (!AskFrameExtents(w))
            return {};
        const auto deadline = Clock::now() + 250ms;
        std::vector<uint32_t> extents;
        while ((extents = Extents(w)).empty() && Clock::now() < deadline)
            std::this_thread::sleep_for(500us);
        return extents;
    }

    static QMargins ToMargins(QWidget* window, const std::vector<uint32_t>& extents)
    {
        if (extents.size() != 4)
            return {};
        const qreal ratio = window->devicePixelRatioF();
        const auto px = [ratio](uint32_t v) { return int(std::lround(v / ratio)); };
        return { px(extents[0]), px(extents[2]), px(extents[1]), px(extents[3]) };
    }

    void FrameExtentsChanged(xcb_window_t w)
    {
        const auto it = m_placements.find(w);
        if (it == m_placements.end())
            return;
        Placement& p = it->second;
        std::vector<uint32_t> extents = Extents(w);
        if (!extents.empty() && extents != p.extents) {
            p.extents = std::move(extents);
            p.applied = false;
            if (!p.known)
                p.known = Clock::now();
        }
        PlaceInsideFrameSoon(w);
    }

    // Outside the event being handled: Qt then has taken the geometry the event brings, and sees
    // the new one as its own request.
    void PlaceInsideFrameSoon(xcb_window_t w)
    {
        const auto it = m_placements.find(w);
        if (it != m_placements.end() && it->second.window && !it->second.applied)
            QTimer::singleShot(0, it->second.window, [this, w] { PlaceInsideFrame(w); });
    }

    // Places the window inside the frame the window manager made known, once the window stands
    // where it was put. While the window manager reparents it, Qt may see it a pixel off for a
    // moment (Fluxbox): that is waited out, configure by configure, while the frame is watched.
    // A window that was moved or resized since (by the user, or the window manager) and stays so
    // is left where it is.
    void PlaceInsideFrame(xcb_window_t w)
    {
        const auto it = m_placements.find(w);
        if (it == m_placements.end())
            return;
        Placement& p = it->second;
        if (!p.window || (p.known && Clock::now() - *p.known > kFrameWatch)) {
            m_placements.erase(it);
            return;
        }
        if (p.applied || p.window->windowState() != Qt::WindowNoState
            || p.window->geometry() != p.client)
            return;
        p.applied = true;
        p.client = Inside(p.outer, ToMargins(p.window, p.extents));
        p.window->setGeometry(p.client);
    }

    // The work area

    // The part of a monitor (device pixels) that the panels leave free, as the window manager
    // keeps it for the current desktop; the whole monitor where it keeps none (KWin until a
    // client asks for it) or where it lies off the monitor.
    QRect WorkArea(const QRect& monitor) const
    {
        const auto areas = Cardinals(m_root, m_atoms[_NET_WORKAREA]);
        const auto current = Cardinals(m_root, m_atoms[_NET_CURRENT_DESKTOP]);
        std::size_t at = current.empty() ? 0 : std::size_t(current[0]) * 4;
        if (at + 4 > areas.size())
            at = 0;
        if (areas.size() < 4)
            return monitor;
        // One rectangle for the whole screen, whatever the monitors: the monitor's part of it.
        const QRect area
            = QRect(int(areas[at]), int(areas[at + 1]), int(areas[at + 2]), int(areas[at + 3]))
                  .intersected(monitor);
        return area.isEmpty() ? monitor : area;
    }

    // Where the window manager's frame will stand, in device pixels, for a window placed so that
    // its outer frame is `outer` in Qt's pixels: Qt scales the client's place from its screen's
    // origin and its size, each rounded, and the frame's own sides are device pixels.
    static QRect NativeFrame(QWidget* window, const QRect& outer,
        const std::vector<uint32_t>& extents, const QPoint& origin, qreal ratio)
    {
        const QRect client = Inside(outer, ToMargins(window, extents));
        QRect frame(origin.x() + qRound((client.x() - origin.x()) * ratio),
            origin.y() + qRound((client.y() - origin.y()) * ratio), qRound(client.width() * ratio),
            qRound(client.height() * ratio));
        if (extents.size() == 4)
            frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
        return frame;
    }

    // The design's outer frame (Qt's pixels), moved where, scaled, it does not fit on the work
    // area of the monitor that holds its place, so that it does. The move is worked out in
    // device pixels, where the panels are. Qt's pixels land on every device pixel only at whole
    // scales: along each axis the frame goes to the nearest place Qt can put it on the inside
    // of the edge it was moved to.
    QRect OnWorkArea(
        QWidget* window, const QRect& design, const std::vector<uint32_t>& extents) const
    {
        const QList<QScreen*> screens = QGuiApplication::screens();
        std::vector<TRect> monitors;
        for (QScreen* screen : screens)
            monitors.push_back(ToTRect(screen->geometry()));
        const auto index = MonitorOfFrame(ToTRect(design), monitors);
        if (!index)
            return design;
        QScreen* screen = screens[qsizetype(*index)];
        const QRect monitor = NativeGeometry(screen);
        const TRect workArea = ToTRect(WorkArea(monitor));
        const qreal ratio = screen->devicePixelRatio();
        const auto frameAt = [&](int x, int y) {
            return ToTRect(NativeFrame(
                window, QRect(QPoint(x, y), design.size()), extents, monitor.topLeft(), ratio));
        };
        const TRect frame = frameAt(design.x(), design.y());
        const TRect placed = FitOnWorkArea(frame, workArea);
        if (placed == frame)
            return design;
        // One axis: `at(v)` is the frame's device-pixel start for Qt's coordinate v, which grows
        // with v. A frame moved forward (or larger than the area) starts at or after the target,
        // one moved back at or before it, so that its far edge stays inside.
        const auto solve = [ratio](int from, int start, int target, bool atLeast, auto at) {
            int v = from + int(std::lround((target - start) / ratio));
            if (atLeast) {
                while (at(v) < target)
                    ++v;
                while (at(v - 1) >= target)
                    --v;
            } else {
                while (at(v) > target)
                    --v;
                while (at(v + 1) <= target)
                    ++v;
            }
            return v;
        };
        int x = design.x(), y = design.y();
        if (placed.Left != frame.Left)
            x = solve(x, frame.Left, placed.Left,
                placed.Left > frame.Left || frame.Width >= workArea.Width,
                [&](int v) { return frameAt(v, y).Left; });
        if (placed.Top != frame.Top)
            y = solve(y, frame.Top, placed.Top,
                placed.Top > frame.Top || frame.Height >= workArea.Height,
                [&](int v) { return frameAt(x, v).Top; });
        return { QPoint(x, y), design.size() };
    }

    static TRect ToTRect(const QRect& r) { return { r.x(), r.y(), r.width(), r.height() }; }

    // Full screen

    static QRect NativeGeometry(QScreen* screen)
    {
        // Qt keeps a screen's origin in device pixels and scales its size.
        const QRect g = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        return { g.x(), g.y(), int(std::lround(g.width() * ratio)),
            int(std::lround(g.height() * ratio)) };
    }

    bool Covers(xcb_window_t w, const QRect& monitor) const
    {
        const auto state = Cardinals(w, m_atoms[_NET_WM_STATE]);
        if (std::find(state.begin(), state.end(), m_atoms[_NET_WM_STATE_FULLSCREEN]) == state.end())
            return false;
        const auto geometryCookie = xcb_get_geometry(m_c, w);
        const auto originCookie = xcb_translate_coordinates(m_c, w, m_root, 0, 0);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(m_c, geometryCookie, nullptr);
        xcb_translate_coordinates_reply_t* origin
            = xcb_translate_coordinates_reply(m_c, originCookie, nullptr);
        const bool covers = geometry && origin
            && QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height) == monitor;
        std::free(geometry);
        std::free(origin);
        return covers;
    }

    // The monitor's index among the Xinerama heads, which _NET_WM_FULLSCREEN_MONITORS names.
    int XineramaIndex(const QRect& monitor) const
    {
        const auto cookie = xcb_xinerama_query_screens(m_c);
        xcb_xinerama_query_screens_reply_t* reply
            = xcb_xinerama_query_screens_reply(m_c, cookie, nullptr);
        int index = -1;
        if (reply) {
            const xcb_xinerama_screen_info_t* heads = xcb_xinerama_query_screens_screen_info(reply);
            const int count = xcb_xinerama_query_screens_screen_info_length(reply);
            for (int i = 0; i < count && index < 0; ++i)
                if (QRect(heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height)
                    == monitor)
                    index = i;
            std::free(reply);
        }
        return index;
    }

    // Asks for full screen on the monitor again, unless that was asked often enough: then it says
    // so and gives up.
    bool AskAgain(xcb_window_t w, FullScreen& watch)
    {
        if (watch.requests == kFullScreenRequests) {
            std::fprintf(stderr,
                "%s: the window manager did not make the window full screen on %s\n",
                program_invocation_short_name, qPrintable(watch.monitorName));
            return false;
        }
        ++watch.requests;
        AskFullScreen(w, watch.monitor, watch.requests > 1);
        return true;
    }

    void FullScreenChanged(xcb_window_t w)
    {
        const auto it = m_fullScreens.find(w);
        if (it == m_fullScreens.end())
            return;
        FullScreen& watch = it->second;
        if (!watch.window || !watch.window->isVisible()
            || Clock::now() - watch.shown > kFullScreenWatch) {
            m_fullScreens.erase(it);
            return;
        }
        if (!Covers(w, watch.monitor) && !AskAgain(w, watch))
            m_fullScreens.erase(it);
    }

    // The first request asks for the state (and the monitor, where the window manager takes it);
    // a later one also moves the window where the window manager does not. Not both at once: a
    // move while the window manager still carries out the state (sway) has it place the window
    // by the layout it had before.
    void AskFullScreen(xcb_window_t w, const QRect& monitor, bool move)
    {
        constexpr uint32_t kAdd = 1, kFromApplication = 1;
        SendToRoot(
            w, _NET_WM_STATE, { kAdd, m_atoms[_NET_WM_STATE_FULLSCREEN], 0, kFromApplication, 0 });
        const int head = XineramaIndex(monitor);
        if (head >= 0 && WindowManagerSupports(_NET_WM_FULLSCREEN_MONITORS)) {
            const auto h = uint32_t(head);
            SendToRoot(w, _NET_WM_FULLSCREEN_MONITORS, { h, h, h, h, kFromApplication });
        } else if (move) {
            // Without that request, the window manager takes the monitor from where the window is.
            const std::array<uint32_t, 4> where { uint32_t(monitor.x()), uint32_t(monitor.y()),
                uint32_t(monitor.width()), uint32_t(monitor.height()) };
            xcb_configure_window(m_c, w,
                XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                    | XCB_CONFIG_WINDOW_HEIGHT,
                where.data());
            xcb_flush(m_c);
        }
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root;
    std::array<xcb_atom_t, AtomCount> m_atoms {};
    std::map<xcb_window_t, PixelFormat> m_formats;
    std::map<xcb_window_t, Placement> m_placements;
    std::map<xcb_window_t, FullScreen> m_fullScreens;
};

} // namespace

std::unique_ptr<TDesktop> NewX11Desktop()
{
    auto* native
        = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!native || !native->connection())
        return nullptr;
    return std::make_unique<X11Desktop>(native->connection());
}
