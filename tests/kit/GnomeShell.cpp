// GNOME on Wayland: gnome-shell headless, with virtual monitors for its
// outputs. The shell answers about its windows through org.gnome.Shell.Eval and shows its
// screen through org.gnome.Shell.Screenshot, both open to the test because a small extension
// in the test's data folder turns on the shell's unsafe mode. Keys come from a remote desktop
// session of mutter's (org.gnome.Mutter.RemoteDesktop), which is how remote desktop servers
// type into a GNOME session; the pointer is a virtual pointer device of the shell's own seat,
// which needs no screen cast stream to move to a point as the remote desktop session's does.

#include "WaylandDesktop.h"

#include <filesystem>
#include <fstream>
#include <png.h>
#include <sstream>
#include <thread>

namespace kit {
namespace {

    constexpr const char* kShell = "org.gnome.Shell";
    constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
    constexpr const char* kProbe = "probe@tests.deadpixels";
    // The key repeat the settings above give while it is on.
    constexpr KeyRepeat kRepeat { 500ms, 30ms };

    // GSettings for the test's user: nothing that moves or covers the screen by itself (an
    // animation, a notification banner, which as root says so over the desktop, a screen
    // lock, a hot corner the pointer might touch), no key repeat, and the probe extension on.
    // A key comes as two calls of the remote desktop session, down and up; on a loaded machine
    // the second can come later than the repeat's delay, and the toolkit would repeat a key
    // that a person only tapped. A held key turns the repeat on for as long as it is held, at
    // the delay and interval written here.
    const char* const kSettings = R"([org/gnome/desktop/interface]
enable-animations=false
enable-hot-corners=false

[org/gnome/desktop/peripherals/keyboard]
repeat=false
delay=uint32 500
repeat-interval=uint32 30

[org/gnome/desktop/notifications]
show-banners=false

[org/gnome/desktop/screensaver]
lock-enabled=false
idle-activation-enabled=false

[org/gnome/desktop/session]
idle-delay=uint32 0

[org/gnome/shell]
enabled-extensions=['probe@tests.deadpixels']
disable-user-extensions=false
welcome-dialog-last-shown-version='43'
)";

    std::string Slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + path);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    Image ReadPng(const std::string& path)
    {
        png_image png {};
        png.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&png, path.c_str()))
            throw std::runtime_error("cannot read the screenshot " + path + ": " + png.message);
        png.format = PNG_FORMAT_RGB;
        std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(png));
        if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) {
            png_image_free(&png);
            throw std::runtime_error("cannot decode the screenshot " + path + ": " + png.message);
        }
        Image image(int(png.width), int(png.height));
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x) {
                const unsigned char* p = &bytes[(std::size_t(y) * png.width + std::size_t(x)) * 3];
                image.Set(x, y, { p[0], p[1], p[2] });
            }
        return image;
    }

    class GnomeShell final : public WaylandDesktop {
    public:
        explicit GnomeShell(const DesktopOptions& options);

        std::string Name() const override { return "GNOME"; }
        std::vector<Rect> Outputs() override { return outputs_; }
        std::vector<Toplevel> Toplevels() override;
        Image Capture(const Rect& area) override;
        std::vector<Rect> LiveAreas() override;
        void Key(unsigned code, bool down) override;
        void PointerTo(double x, double y) override;
        void LeftButton(bool down) override;
        void HoldKey(const std::string& key, int keyDowns) override;
        void Close(const Toplevel& window) override;
        void MoveToOutput(const Toplevel& window, int output) override;

    protected:
        KeyRepeat Repeat() const override { return kRepeat; }

    private:
        // Turns the key repeat mutter announces to its clients on or off.
        void SetRepeat(bool on);
        // Runs a statement with the shell's virtual pointer as `pointer`, made at the first.
        // Runs JavaScript in the shell and returns its value as JSON.
        std::string Eval(const std::string& script);
        // The same for a script whose value is a string of URI-encoded fields.
        std::string EvalString(const std::string& script);
        void WithPointer(const std::string& statement);
        void StartKeyboard();

        std::unique_ptr<DBusClient> bus_;
        std::string remoteSession_;
        int shots_ = 0;
        std::vector<Rect> outputs_;
    };

    GnomeShell::GnomeShell(const DesktopOptions& options)
        : WaylandDesktop(options)
    {
        if (options.scale != 1.0)
            throw std::invalid_argument("GNOME's virtual monitors come up at scale 1 only");
        WriteFile("config/glib-2.0/settings/keyfile", kSettings);
        for (const char* file : { "metadata.json", "extension.js" })
            WriteFile(std::string("data/gnome-shell/extensions/") + kProbe + "/" + file,
                Slurp(std::string(GNOME_PROBE_DIR) + "/" + file));

        const std::string sessionBus = StartBus("bus");
        // The shell asks logind on the system bus for its session and ends if there is no
        // system bus at all; an empty one of its own does.
        const std::string systemBus = StartBus("system-bus");

        std::vector<std::string> argv { "gnome-shell", "--wayland", "--headless", "--no-x11",
            "--wayland-display=" + std::string(kSocket) };
        const std::string size
            = std::to_string(options.width) + "x" + std::to_string(options.height);
        for (int i = 0; i < options.outputs; ++i) {
            argv.push_back("--virtual-monitor");
            argv.push_back(size);
        }
        Process& shell = Spawn("gnome-shell", argv,
            { { "DBUS_SYSTEM_BUS_ADDRESS", systemBus }, { "GSETTINGS_BACKEND", "keyfile" },
                { "XDG_SESSION_TYPE", "wayland" }, { "XDG_CURRENT_DESKTOP", "GNOME" } });

        bus_ = std::make_unique<DBusClient>(sessionBus);
        // Up once it has finished starting, shows the desktop rather than the overview and
        // has its remote desktop service on the bus.
        WaitUp(
            shell, "gnome-shell",
            [&](std::string& why) {
                if (!bus_->HasOwner(kShell) || !bus_->HasOwner(kRemoteDesktop))
                    return false;
                why = "it did not finish starting: "
                    + Eval("[Main.layoutManager._startingUp, Main.overview.visible, "
                           "global.display.get_n_monitors()]");
                return why.ends_with("[false,false," + std::to_string(options.outputs) + "]");
            },
            // About two seconds alone; far longer with a dozen shells starting at once on
            // software rendering.
            60s);

        for (const auto& field : Split(EvalString(R"((() => {
            const out = [];
            for (let i = 0; i < global.display.get_n_monitors(); ++i) {
                const r = global.display.get_monitor_geometry(i);
                out.push([r.x, r.y, r.width, r.height].join(' '));
            }
            return out.join(';');
        })())"),
                 ';')) {
            std::istringstream s(field);
            outputs_.push_back(ReadRect(s));
        }
        StartKeyboard();
        // The seat has no pointer until there is a pointing device; one that comes later reaches
        // a client only after a round trip of its own, and the first motion goes nowhere. The
        // device is made before any client is there.
        WithPointer("void pointer");
    }

    std::string GnomeShell::Eval(const std::string& script)
    {
        const auto reply
            = bus_->Call(DBusCall(kShell, "/org/gnome/Shell", kShell, "Eval").String(script));
        if (reply.size() != 2 || reply[0].kind != DBusValue::Kind::Bool)
            throw std::runtime_error("the shell's Eval gave an unexpected reply");
        if (!reply[0].flag)
            throw std::runtime_error("the shell could not run a script: " + reply[1].text);
        return reply[1].text;
    }

    std::string GnomeShell::EvalString(const std::string& script)
    {
        // A string comes back as JSON; URI-encoded fields need no unescaping besides the quotes.
        const std::string json = Eval(script);
        if (json.size() < 2 || json.front() != '"' || json.back() != '"')
            throw std::runtime_error("the shell's script gave " + json + " instead of a string");
        return json.substr(1, json.size() - 2);
    }

    std::vector<Toplevel> GnomeShell::Toplevels()
    {
        const std::string list = EvalString(R"((() => {
            const e = s => '=' + encodeURIComponent(s || '');
            return global.display.list_all_windows().map(w => {
                const f = w.get_frame_rect(), b = w.get_buffer_rect();
                return [e(String(w.get_id())), w.get_pid(), e(w.get_wm_class()), e(w.get_title()),
                    f.x, f.y, f.width, f.height, b.x, b.y, b.width, b.height,
                    w.is_fullscreen() ? 1 : 0, w.has_focus() ? 1 : 0, w.get_monitor()].join(' ');
            }).join(';');
        })())");
        return ReadToplevels(list, "the shell's window list");
    }

    Image GnomeShell::Capture(const Rect& area)
    {
        const std::string file = Path("shot-" + std::to_string(++shots_) + ".png");
        const auto reply = bus_->Call(
            DBusCall(kShell, "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                "ScreenshotArea")
                .Int32(area.x)
                .Int32(area.y)
                .Int32(area.width)
                .Int32(area.height)
                .Bool(false) // no flash
                .String(file));
        if (reply.empty() || !reply[0].flag)
            throw std::runtime_error("the shell took no screenshot of the area");
        Image image = ReadPng(file);
        std::filesystem::remove(file);
        return image;
    }

    std::vector<Rect> GnomeShell::LiveAreas()
    {
        // The top bar: its clock moves on by itself.
        const std::string box = EvalString(R"((() => {
            const b = Main.layoutManager.panelBox;
            const [x, y] = b.get_transformed_position(), [w, h] = b.get_transformed_size();
            return [x, y, w, h].map(Math.round).join(' ');
        })())");
        std::istringstream s(box);
        Rect r;
        s >> r.x >> r.y >> r.width >> r.height;
        return { r };
    }

    void GnomeShell::StartKeyboard()
    {
        const auto created = bus_->Call(DBusCall(
            kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop, "CreateSession"));
        if (created.empty() || created[0].text.empty())
            throw std::runtime_error("mutter made no remote desktop session");
        remoteSession_ = created[0].text;
        bus_->Call(DBusCall(
            kRemoteDesktop, remoteSession_, "org.gnome.Mutter.RemoteDesktop.Session", "Start"));
        // The session's keyboard comes up a moment after Start, and a key sent before it is
        // lost: a modifier first, which nothing answers, and a moment for it to arrive.
        Key(KeyCode("Shift_L"), true);
        Key(KeyCode("Shift_L"), false);
        std::this_thread::sleep_for(300ms);
    }

    void GnomeShell::Key(unsigned code, bool down)
    {
        bus_->Call(DBusCall(kRemoteDesktop, remoteSession_,
            "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeycode")
                       .Uint32(code)
                       .Bool(down));
    }

    void GnomeShell::WithPointer(const std::string& statement)
    {
        // The device lives as long as the shell; the shell's scripts share one global object.
        Eval(R"((() => {
            const Clutter = imports.gi.Clutter;
            if (!globalThis.deadpixelsTestPointer)
                globalThis.deadpixelsTestPointer = Clutter.get_default_backend()
                    .get_default_seat()
                    .create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
            const pointer = globalThis.deadpixelsTestPointer;
            )"
            + statement + R"(;
            return true;
        })())");
    }

    void GnomeShell::PointerTo(double x, double y)
    {
        // The stage's coordinates are the logical layout's.
        std::ostringstream s;
        s << "pointer.notify_absolute_motion(Clutter.CURRENT_TIME, " << x << ", " << y << ")";
        WithPointer(s.str());
    }

    void GnomeShell::LeftButton(bool down)
    {
        // A virtual device names buttons as Clutter does (1 the primary), not by evdev code.
        WithPointer(
            std::string("pointer.notify_button(Clutter.CURRENT_TIME, Clutter.BUTTON_PRIMARY, ")
            + (down ? "Clutter.ButtonState.PRESSED" : "Clutter.ButtonState.RELEASED") + ")");
    }

    void GnomeShell::SetRepeat(bool on)
    {
        Eval(std::string("(() => { const Gio = imports.gi.Gio; new Gio.Settings({ schema_id: "
                         "'org.gnome.desktop.peripherals.keyboard' }).set_boolean('repeat', ")
            + (on ? "true" : "false") + "); Gio.Settings.sync(); return true; })()");
        // mutter hears of the change from its own settings object on its main loop, and then
        // tells every client; a key that comes before would go out under the old rule.
        std::this_thread::sleep_for(200ms);
    }

    void GnomeShell::HoldKey(const std::string& key, int keyDowns)
    {
        SetRepeat(true);
        try {
            WaylandDesktop::HoldKey(key, keyDowns);
        } catch (...) {
            SetRepeat(false);
            throw;
        }
        SetRepeat(false);
    }

    void GnomeShell::Close(const Toplevel& window)
    {
        Eval("global.display.list_all_windows().find(w => String(w.get_id()) === '" + window.handle
            + "').delete(global.get_current_time())");
    }

    void GnomeShell::MoveToOutput(const Toplevel& window, int output)
    {
        Eval("global.display.list_all_windows().find(w => String(w.get_id()) === '" + window.handle
            + "').move_to_monitor(" + std::to_string(output) + ")");
    }

} // namespace

std::unique_ptr<WaylandDesktop> StartGnomeShell(const DesktopOptions& options)
{
    return std::make_unique<GnomeShell>(options);
}

} // namespace kit
