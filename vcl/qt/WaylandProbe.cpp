#include "vcl/qt/Desktop.h"
#include "xdg-decoration-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <wayland-client.h>

namespace {

struct Probe {
    wl_compositor* compositor = nullptr;
    xdg_wm_base* shell = nullptr;
    zxdg_decoration_manager_v1* decorations = nullptr;
    bool answered = false;
    bool serverSide = false;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto& probe = *static_cast<Probe*>(data);
    const auto bind
        = [&](const wl_interface* type) { return wl_registry_bind(registry, name, type, 1); };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        probe.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        probe.shell = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface));
    else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0)
        probe.decorations
            = static_cast<zxdg_decoration_manager_v1*>(bind(&zxdg_decoration_manager_v1_interface));
}

void GlobalRemoved(void*, wl_registry*, uint32_t) { }

const wl_registry_listener kRegistryListener { Global, GlobalRemoved };

void Ping(void*, xdg_wm_base* shell, uint32_t serial)
{
    xdg_wm_base_pong(shell, serial);
}

const xdg_wm_base_listener kShellListener { Ping };

void DecorationMode(void* data, zxdg_toplevel_decoration_v1*, uint32_t mode)
{
    auto& probe = *static_cast<Probe*>(data);
    probe.answered = true;
    probe.serverSide = mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
}

const zxdg_toplevel_decoration_v1_listener kDecorationListener { DecorationMode };

// Asks what the compositor does with a window that leaves its decorations to the compositor's
// choice, as Qt's windows do: a toplevel that never gets a buffer, so nothing ever shows.
void AskDecorationMode(wl_display* display, Probe& probe)
{
    xdg_wm_base_add_listener(probe.shell, &kShellListener, &probe);
    wl_surface* surface = wl_compositor_create_surface(probe.compositor);
    xdg_surface* xdg = xdg_wm_base_get_xdg_surface(probe.shell, surface);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
    zxdg_toplevel_decoration_v1* decoration
        = zxdg_decoration_manager_v1_get_toplevel_decoration(probe.decorations, toplevel);
    zxdg_toplevel_decoration_v1_add_listener(decoration, &kDecorationListener, &probe);
    wl_surface_commit(surface);
    // The answer comes with the first configure, after the commit.
    for (int i = 0; i < 2 && !probe.answered; ++i)
        wl_display_roundtrip(display);
    zxdg_toplevel_decoration_v1_destroy(decoration);
    xdg_toplevel_destroy(toplevel);
    xdg_surface_destroy(xdg);
    wl_surface_destroy(surface);
}

// True when the compositor named by WAYLAND_DISPLAY draws the title bar and frame of a window
// that leaves them to it (xdg-decoration, server side); false when it leaves them to the client,
// has no such protocol, or cannot be reached.
bool CompositorDrawsDecorations()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return false;
    Probe probe;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &probe);
    wl_display_roundtrip(display);
    if (probe.compositor && probe.shell && probe.decorations)
        AskDecorationMode(display, probe);
    if (probe.decorations)
        zxdg_decoration_manager_v1_destroy(probe.decorations);
    if (probe.shell)
        xdg_wm_base_destroy(probe.shell);
    if (probe.compositor)
        wl_compositor_destroy(probe.compositor);
    wl_registry_destroy(registry);
    wl_display_flush(display);
    wl_display_disconnect(display);
    return probe.serverSide;
}

} // namespace

void PrepareWaylandToolkit()
{
    // On Wayland, Qt 6.4 draws title bars itself only after it has loaded an EGL buffer
    // integration, which brings Mesa and its LLVM in: about 50 MiB and 20 ms for a program that
    // paints with the raster engine alone. Where the compositor draws the title bars (sway,
    // KDE), Qt's own are never shown, so Qt is told to go without them, and without EGL.
    // Elsewhere (GNOME) Qt's title bar is all the window has, and it stays.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const bool wayland
        = !platform || !*platform || std::string_view(platform).starts_with("wayland");
    if (wayland && display && *display && !std::getenv("QT_WAYLAND_DISABLE_WINDOWDECORATION")
        && CompositorDrawsDecorations())
        setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 1);
}
