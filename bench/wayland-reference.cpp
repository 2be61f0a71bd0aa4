// The benchmark's floor on Wayland: the program's two windows and its keys with nothing but
// wayland-client, the least a client can do. The instruction window is one 666x142 wl_shm
// buffer holding the same text in the same face and size as the program's (fontconfig and
// FreeType, antialiased) and a button; Space or Return goes on to a full-screen surface whose
// colour is a single pixel, which wp_viewporter scales to the whole output, and the arrow keys
// step it through the colours; Escape ends it.

#include "instruction.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iterator>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>

namespace {

// The test screen's colours in order, as 0xRRGGBB. It opens in sky blue with the first of them
// selected, so the first Right shows silver and the first Left white: a step at either end shows
// that end's colour.
constexpr std::uint32_t kSequence[]
    = { 0xffffff, 0xc0c0c0, 0xff0000, 0xa6caf0, 0xffff00, 0x000000 };
constexpr int kLast = int(std::size(kSequence)) - 1;
constexpr int kSkyBlue = 3;
constexpr std::uint32_t kFace = 0xefefef;

// Each colour is a 3x3 tile whose middle pixel the viewport scales to the whole output. Scaled
// alone, a single pixel leaves the bottom rows of a 1080-row output black under sway's software
// renderer (its 16.16 fixed-point scale rounds up and samples past the buffer's edge); the ring
// around the middle pixel is what such a sample then finds.
constexpr int kTile = 3;
constexpr std::size_t kTileBytes = kTile * kTile * 4;

// The instruction window's size, as the program's design has it.
constexpr int kWidth = 666, kHeight = 142;

// evdev key codes, which Wayland keyboards send whatever the layout.
constexpr std::uint32_t kKeyEscape = 1, kKeyEnter = 28, kKeySpace = 57, kKeyKpEnter = 96,
                        kKeyLeft = 105, kKeyRight = 106;

[[noreturn]] void Die(const char* what)
{
    std::fprintf(stderr, "deadpixels-wayland-reference: %s\n", what);
    std::exit(1);
}

// A shared-memory pool holding pixels in ARGB8888 (here XRGB: opaque).
struct Pool {
    wl_shm_pool* pool = nullptr;
    std::uint32_t* pixels = nullptr;
    std::size_t bytes = 0;
};

Pool NewPool(wl_shm* shm, std::size_t bytes)
{
    const int fd = memfd_create("deadpixels-wayland-reference", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0)
        Die("no shared memory");
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        Die("no shared memory");
    Pool p;
    p.pool = wl_shm_create_pool(shm, fd, int(bytes));
    p.pixels = static_cast<std::uint32_t*>(map);
    p.bytes = bytes;
    close(fd);
    return p;
}

// A picture to draw into, in XRGB8888.
struct Canvas {
    std::uint32_t* pixels;
    int width, height;

    void Fill(int x, int y, int w, int h, std::uint32_t c)
    {
        for (int row = std::max(0, y); row < std::min(height, y + h); ++row)
            std::fill(pixels + row * width + std::max(0, x),
                pixels + row * width + std::min(width, x + w), c);
    }

    // Lays a glyph's coverage over the picture in colour c.
    void Blend(const FT_Bitmap& glyph, int left, int top, std::uint32_t c)
    {
        for (unsigned gy = 0; gy < glyph.rows; ++gy) {
            const int y = top + int(gy);
            if (y < 0 || y >= height)
                continue;
            for (unsigned gx = 0; gx < glyph.width; ++gx) {
                const int x = left + int(gx);
                if (x < 0 || x >= width)
                    continue;
                const unsigned a = glyph.buffer[gy * unsigned(glyph.pitch) + gx];
                std::uint32_t& p = pixels[y * width + x];
                const auto mix = [a](std::uint32_t under, std::uint32_t over, int shift) {
                    const unsigned u = (under >> shift) & 0xff, o = (over >> shift) & 0xff;
                    return std::uint32_t((o * a + u * (255 - a) + 127) / 255) << shift;
                };
                p = 0xff000000 | mix(p, c, 16) | mix(p, c, 8) | mix(p, c, 0);
            }
        }
    }
};

// One face at one pixel size, through fontconfig's choice as the program's toolkit makes it.
struct Face {
    FT_Face face = nullptr;

    Face(FT_Library library, int pixelSize)
    {
        const std::string name
            = std::string(kFaces) + ":bold:pixelsize=" + std::to_string(pixelSize);
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* file = nullptr;
        int index = 0;
        if (!match || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch)
            Die("no sans-serif face");
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        if (FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) != 0)
            Die("cannot open the face");
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
        FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }

    int Ascent() const { return int(face->size->metrics.ascender >> 6); }
    int Height() const
    {
        return int((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
    }

    // Code points of UTF-8 text.
    static std::vector<char32_t> Decode(const std::string& text)
    {
        std::vector<char32_t> out;
        for (std::size_t i = 0; i < text.size();) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const int n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
            char32_t cp = n == 1 ? c : c & (0x7f >> n);
            for (int k = 1; k < n && i + std::size_t(k) < text.size(); ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0x3f);
            out.push_back(cp);
            i += std::size_t(n);
        }
        return out;
    }

    int Width(const std::string& text) const
    {
        long width = 0;
        for (char32_t cp : Decode(text))
            if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0)
                width += face->glyph->advance.x;
        return int(width >> 6);
    }

    void Draw(Canvas& canvas, int x, int baseline, const std::string& text, std::uint32_t c) const
    {
        long pen = long(x) << 6;
        for (char32_t cp : Decode(text)) {
            if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot g = face->glyph;
            canvas.Blend(g->bitmap, int(pen >> 6) + g->bitmap_left, baseline - g->bitmap_top, c);
            pen += g->advance.x;
        }
    }
};

// Breaks the text between words where a line would be wider than width.
std::vector<std::string> Wrap(const Face& face, const std::string& text, int width)
{
    return WrapWords(text, width, [&](const std::string& s) { return face.Width(s); });
}

void DrawInstruction(Canvas canvas)
{
    FT_Library library = nullptr;
    if (!FcInit() || FT_Init_FreeType(&library) != 0)
        Die("no fonts");
    {
        const Face text(library, 24), button(library, 11);
        canvas.Fill(0, 0, canvas.width, canvas.height, kFace);
        const std::vector<std::string> lines = Wrap(text, kLine, kLabelWidth);
        int y = kLabelY + (kLabelHeight - text.Height() * int(lines.size())) / 2 + text.Ascent();
        for (const std::string& line : lines) {
            text.Draw(canvas, kLabelX, y, line, 0);
            y += text.Height();
        }
        canvas.Fill(kButtonX, kButtonY, kButtonWidth, kButtonHeight, 0x787878);
        canvas.Fill(kButtonX + 1, kButtonY + 1, kButtonWidth - 2, kButtonHeight - 2, 0xf8f8f8);
        button.Draw(canvas, kButtonX + (kButtonWidth - button.Width(kButton)) / 2,
            kButtonY + (kButtonHeight - button.Height()) / 2 + button.Ascent(), kButton, 0);
        FT_Done_Face(text.face);
        FT_Done_Face(button.face);
    }
    FT_Done_FreeType(library);
}

struct Window {
    wl_surface* surface = nullptr;
    xdg_surface* xdg = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wp_viewport* viewport = nullptr;
    int width = 0, height = 0; // the size the compositor asked for, 0 where it leaves it to us
    bool configured = false;
};

struct App {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    wp_viewporter* viewporter = nullptr;
    wl_seat* seat = nullptr;
    wl_output* output = nullptr;
    int outputWidth = 0, outputHeight = 0; // its current mode
    wl_keyboard* keyboard = nullptr;
    wl_surface* focus = nullptr;

    Window instruction, screen;
    wl_buffer* picture = nullptr; // the instruction window's
    std::vector<wl_buffer*> colours; // one tile per colour
    int index = 0; // the selected colour
    int shown = kSkyBlue;
    bool done = false;
};

void OutputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
    std::int32_t, const char*, const char*, std::int32_t)
{
}

void OutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
    std::int32_t height, std::int32_t)
{
    auto& app = *static_cast<App*>(data);
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        app.outputWidth = width;
        app.outputHeight = height;
    }
}

void OutputDone(void*, wl_output*) { }
void OutputScale(void*, wl_output*, std::int32_t) { }
void OutputName(void*, wl_output*, const char*) { }

extern const wl_seat_listener kSeatListener;

const wl_output_listener kOutputListener { OutputGeometry, OutputMode, OutputDone, OutputScale,
    OutputName, OutputName };

void Registered(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
    std::uint32_t version)
{
    auto& app = *static_cast<App*>(data);
    const auto bind = [&](const wl_interface* type, std::uint32_t want) {
        return wl_registry_bind(registry, name, type, std::min(version, want));
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        app.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        app.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        app.shell = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
    else if (std::strcmp(interface, wp_viewporter_interface.name) == 0)
        app.viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !app.seat) {
        app.seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
        wl_seat_add_listener(app.seat, &kSeatListener, &app);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && !app.output) {
        app.output = static_cast<wl_output*>(bind(&wl_output_interface, 1));
        wl_output_add_listener(app.output, &kOutputListener, &app);
    }
}

void Unregistered(void*, wl_registry*, std::uint32_t) { }

const wl_registry_listener kRegistryListener { Registered, Unregistered };

void Ping(void*, xdg_wm_base* shell, std::uint32_t serial)
{
    xdg_wm_base_pong(shell, serial);
}

const xdg_wm_base_listener kShellListener { Ping };

void ShowScreenColour(App& app)
{
    Window& w = app.screen;
    wl_surface_attach(w.surface, app.colours[std::size_t(app.shown)], 0, 0);
    wl_surface_damage_buffer(w.surface, 0, 0, kTile, kTile);
    wl_surface_commit(w.surface);
}

void SurfaceConfigured(void* data, xdg_surface* xdg, std::uint32_t serial)
{
    auto& app = *static_cast<App*>(data);
    xdg_surface_ack_configure(xdg, serial);
    if (xdg == app.instruction.xdg) {
        // The picture is drawn once; later configures only get it again.
        if (!app.instruction.configured) {
            wl_surface_attach(app.instruction.surface, app.picture, 0, 0);
            wl_surface_damage_buffer(app.instruction.surface, 0, 0, kWidth, kHeight);
        }
        app.instruction.configured = true;
        wl_surface_commit(app.instruction.surface);
        return;
    }
    Window& w = app.screen;
    // Full screen comes with the output's size, or before the map with none: then the output's
    // mode says it.
    const int width = w.width > 0 ? w.width : app.outputWidth;
    const int height = w.height > 0 ? w.height : app.outputHeight;
    if (width <= 0 || height <= 0)
        return;
    // The middle pixel of the tile, scaled to the output.
    wp_viewport_set_source(w.viewport, wl_fixed_from_int(1), wl_fixed_from_int(1),
        wl_fixed_from_int(1), wl_fixed_from_int(1));
    wp_viewport_set_destination(w.viewport, width, height);
    ShowScreenColour(app);
    if (!w.configured) {
        // The test screen is up: the instruction window goes.
        w.configured = true;
        xdg_toplevel_destroy(app.instruction.toplevel);
        xdg_surface_destroy(app.instruction.xdg);
        wl_surface_destroy(app.instruction.surface);
        app.instruction = {};
    }
}

const xdg_surface_listener kSurfaceListener { SurfaceConfigured };

void ToplevelConfigured(
    void* data, xdg_toplevel* toplevel, std::int32_t width, std::int32_t height, wl_array*)
{
    auto& app = *static_cast<App*>(data);
    if (toplevel == app.screen.toplevel) {
        app.screen.width = width;
        app.screen.height = height;
    }
}

void ToplevelClosed(void* data, xdg_toplevel* toplevel)
{
    // Closing the instruction window ends the program; the test screen refuses, as the
    // program's does.
    auto& app = *static_cast<App*>(data);
    if (toplevel == app.instruction.toplevel)
        app.done = true;
}

void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) { }
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) { }

const xdg_toplevel_listener kToplevelListener { ToplevelConfigured, ToplevelClosed, ToplevelBounds,
    ToplevelCapabilities };

Window NewWindow(App& app, const char* title)
{
    Window w;
    w.surface = wl_compositor_create_surface(app.compositor);
    w.xdg = xdg_wm_base_get_xdg_surface(app.shell, w.surface);
    xdg_surface_add_listener(w.xdg, &kSurfaceListener, &app);
    w.toplevel = xdg_surface_get_toplevel(w.xdg);
    xdg_toplevel_add_listener(w.toplevel, &kToplevelListener, &app);
    xdg_toplevel_set_title(w.toplevel, title);
    xdg_toplevel_set_app_id(w.toplevel, "deadpixels-wayland-reference");
    return w;
}

void ShowTestScreen(App& app)
{
    app.screen = NewWindow(app, "deadpixels-wayland-reference");
    app.screen.viewport = wp_viewporter_get_viewport(app.viewporter, app.screen.surface);
    xdg_toplevel_set_fullscreen(app.screen.toplevel, nullptr);
    wl_surface_commit(app.screen.surface);
}

void Step(App& app, int by)
{
    app.index = std::clamp(app.index + by, 0, kLast);
    if (app.index == app.shown)
        return;
    app.shown = app.index;
    ShowScreenColour(app);
}

void Keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t)
{
    close(fd); // keys are taken by their evdev codes
}

void Enter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*)
{
    static_cast<App*>(data)->focus = surface;
}

void Leave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface)
{
    auto& app = *static_cast<App*>(data);
    if (app.focus == surface)
        app.focus = nullptr;
}

void Key(
    void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state)
{
    auto& app = *static_cast<App*>(data);
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED || !app.focus)
        return;
    if (app.focus == app.instruction.surface && !app.screen.surface
        && (key == kKeySpace || key == kKeyEnter || key == kKeyKpEnter))
        ShowTestScreen(app);
    else if (app.focus == app.screen.surface && key == kKeyRight)
        Step(app, 1);
    else if (app.focus == app.screen.surface && key == kKeyLeft)
        Step(app, -1);
    else if (app.focus == app.screen.surface && key == kKeyEscape)
        app.done = true;
}

void Modifiers(
    void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)
{
}

void Repeat(void*, wl_keyboard*, std::int32_t, std::int32_t) { }

const wl_keyboard_listener kKeyboardListener { Keymap, Enter, Leave, Key, Modifiers, Repeat };

void SeatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities)
{
    auto& app = *static_cast<App*>(data);
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !app.keyboard) {
        app.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(app.keyboard, &kKeyboardListener, &app);
    }
}

void SeatName(void*, wl_seat*, const char*) { }

const wl_seat_listener kSeatListener { SeatCapabilities, SeatName };

} // namespace

int main()
{
    App app;
    app.display = wl_display_connect(nullptr);
    if (!app.display)
        Die("cannot connect to the Wayland display");
    wl_registry* registry = wl_display_get_registry(app.display);
    wl_registry_add_listener(registry, &kRegistryListener, &app);
    wl_display_roundtrip(app.display);
    wl_display_roundtrip(app.display); // the output's mode
    if (!app.compositor || !app.shm || !app.shell || !app.viewporter)
        Die("the compositor lacks wl_compositor, wl_shm, xdg_wm_base or wp_viewporter");
    xdg_wm_base_add_listener(app.shell, &kShellListener, &app);

    // The picture first, then the window, as the X11 reference opens its fonts before it maps.
    const std::size_t pictureBytes = std::size_t(kWidth) * kHeight * 4;
    Pool pool = NewPool(app.shm, pictureBytes + std::size(kSequence) * kTileBytes);
    DrawInstruction({ pool.pixels, kWidth, kHeight });
    app.picture = wl_shm_pool_create_buffer(
        pool.pool, 0, kWidth, kHeight, kWidth * 4, WL_SHM_FORMAT_XRGB8888);
    for (std::size_t i = 0; i < std::size(kSequence); ++i) {
        const std::size_t at = pictureBytes + i * kTileBytes;
        std::fill_n(pool.pixels + at / 4, kTile * kTile, 0xff000000 | kSequence[i]);
        app.colours.push_back(wl_shm_pool_create_buffer(
            pool.pool, int(at), kTile, kTile, kTile * 4, WL_SHM_FORMAT_XRGB8888));
    }

    app.instruction = NewWindow(app, "");
    xdg_toplevel_set_min_size(app.instruction.toplevel, kWidth, kHeight);
    xdg_toplevel_set_max_size(app.instruction.toplevel, kWidth, kHeight);
    wl_surface_commit(app.instruction.surface);

    while (!app.done && wl_display_dispatch(app.display) >= 0) { }
    wl_display_disconnect(app.display);
    return 0;
}
