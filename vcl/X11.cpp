/*
 * Talks to the X server directly over Qt's own xcb connection, for window names, frame sizes and
 * the background colour. Each public function first fetches the connection and does nothing, or
 * returns false, when there is none. Requests that expect no answer are buffered by xcb, so they
 * are flushed before returning; property reads wait for the server's reply.
 */
#include "vcl/X11.h"

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace x11 {

namespace {

    xcb_connection_t* Connection()
    {
        // Null before the application object exists and on platforms other than X11, Wayland for
        // one. The connection belongs to Qt and must not be closed here.
        auto* native
            = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return native ? native->connection() : nullptr;
    }

    xcb_window_t Root(xcb_connection_t* c)
    {
        return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }

    xcb_atom_t Atom(xcb_connection_t* c, const char* name)
    {
        // The 0 asks the server to create the atom if it is new, so a name nobody has used yet
        // still yields one. Each call waits for a round trip.
        const auto cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // The 32-bit values of a window property, empty when it is not set.
    std::vector<uint32_t> Cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property)
    {
        std::vector<uint32_t> values;
        // Reads without deleting, accepts any type and takes at most 1024 32-bit units, so a
        // longer property is cut to its first 1024 values.
        const auto cookie = xcb_get_property(c, 0, w, property, XCB_ATOM_ANY, 0, 1024);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            // The length is in bytes: a reply of 16 bytes gives 4 values. They are copied out
            // because the reply is freed below.
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    // A feature counts only if a window manager has announced itself on the root window and lists
    // the atom in _NET_SUPPORTED.
    bool WindowManagerSupports(xcb_connection_t* c, xcb_atom_t feature)
    {
        const xcb_window_t root = Root(c);
        const auto check = Cardinals(c, root, Atom(c, "_NET_SUPPORTING_WM_CHECK"));
        if (check.empty() || check[0] == XCB_WINDOW_NONE)
            return false;
        const auto supported = Cardinals(c, root, Atom(c, "_NET_SUPPORTED"));
        return std::find(supported.begin(), supported.end(), feature) != supported.end();
    }

    void SetText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
        const std::string& text)
    {
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, w, property, type, 8, uint32_t(text.size()), text.data());
    }

} // namespace

bool Active()
{
    return Connection() != nullptr;
}

// Writes each name twice, to the _NET_WM property and to the older core one, both as UTF-8, so
// readers of either see the same text.
void SetWindowNames(QWidget* window, const std::string& name, const std::string& iconName)
{
    xcb_connection_t* c = Connection();
    if (!c)
        return;
    const auto w = xcb_window_t(window->winId());
    const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
    SetText(c, w, Atom(c, "_NET_WM_NAME"), utf8, name);
    SetText(c, w, XCB_ATOM_WM_NAME, utf8, name);
    SetText(c, w, Atom(c, "_NET_WM_ICON_NAME"), utf8, iconName);
    SetText(c, w, XCB_ATOM_WM_ICON_NAME, utf8, iconName);
    xcb_flush(c);
}

namespace {

    // Sends _NET_REQUEST_FRAME_EXTENTS for the window; false if the window manager does not take
    // it.
    bool SendFrameExtentsRequest(xcb_connection_t* c, xcb_window_t w)
    {
        const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
        if (!WindowManagerSupports(c, request))
            return false;
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = w;
        message.type = request;
        // The message goes to the root window with the substructure masks, which is how it reaches
        // the window manager; `message.window` tells it which window is meant.
        xcb_send_event(c, 0, Root(c),
            XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
            reinterpret_cast<const char*>(&message));
        xcb_flush(c);
        return true;
    }

} // namespace

// Sends the request without waiting, so that RequestFrameExtents may find the answer ready later.
void AskFrameExtents(QWidget* window)
{
    if (xcb_connection_t* c = Connection())
        SendFrameExtentsRequest(c, xcb_window_t(window->winId()));
}

// Blocks the caller for roughly 250 ms at worst. `extents` is written only when true is returned.
bool RequestFrameExtents(QWidget* window, FrameExtents& extents)
{
    xcb_connection_t* c = Connection();
    if (!c)
        return false;
    const auto w = xcb_window_t(window->winId());
    const xcb_atom_t property = Atom(c, "_NET_FRAME_EXTENTS");
    const auto read = [&] {
        const auto values = Cardinals(c, w, property);
        if (values.size() != 4)
            return false;
        // The property holds left, right, top and bottom, in that order; any other count is
        // treated as no answer yet.
        extents = { int(values[0]), int(values[1]), int(values[2]), int(values[3]) };
        return true;
    };
    // Usually the answer to AskFrameExtents is already there.
    if (read())
        return true;
    if (!SendFrameExtentsRequest(c, w))
        return false;

    // Qt's own thread reads this connection's events, so the answer is read off the property.
    // Window managers answer within milliseconds; this runs once, before the first show.
    using namespace std::chrono;
    // A steady clock keeps the limit right even if the system time is changed during the wait.
    const auto deadline = steady_clock::now() + milliseconds(250);
    while (!read()) {
        if (steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(microseconds(500));
    }
    return true;
}

// Red goes in the high byte here, the reverse of TColor: 255, 128, 0 becomes 0xFF8000.
void SetBackgroundColor(QWidget* window, unsigned char r, unsigned char g, unsigned char b)
{
    xcb_connection_t* c = Connection();
    if (!c)
        return;
    const auto w = xcb_window_t(window->winId());
    // A 24-bit TrueColor visual, which is what Qt's xcb windows use.
    const uint32_t pixel = (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    xcb_change_window_attributes(c, w, XCB_CW_BACK_PIXEL, &pixel);
    // A new background pixel does not repaint what is already shown, so the window is cleared;
    // zero width and height reach to its far edges.
    xcb_clear_area(c, 0, w, 0, 0, 0, 0);
    xcb_flush(c);
}

} // namespace x11
