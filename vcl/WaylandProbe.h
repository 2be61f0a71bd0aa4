#pragma once

// A look at the Wayland compositor before Qt connects to it, for the start-up settings that Qt
// reads only once. Plain wayland-client, no Qt.

// True when the compositor named by WAYLAND_DISPLAY draws the title bar and frame of a window
// that leaves them to it (xdg-decoration, server side); false when it leaves them to the client,
// has no such protocol, or cannot be reached.
bool WaylandCompositorDrawsDecorations();
