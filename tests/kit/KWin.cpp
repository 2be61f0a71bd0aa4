// KDE Plasma on Wayland: kwin_wayland on virtual outputs. KWin answers
// about its windows through a script the test loads over org.kde.kwin.Scripting, which calls
// the test back on the session bus with what it found; it shows its screen through
// org.kde.KWin.ScreenShot2 and takes keys and the pointer through its fake input protocol, the
// way KDE Connect and test tools type and click. The last two are open to any client only when KWin
// is told so by its environment.

#include "WaylandDesktop.h"
#include "fake-input-client.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <wayland-client.h>

namespace kit {
namespace {

    constexpr const char* kKWin = "org.kde.KWin";
    constexpr const char* kProbeInterface = "org.deadpixels.Probe";

    // Nothing animates: a window that goes or comes is there or gone at once.
    const char* const kGlobals = "[KDE]\nAnimationDurationFactor=0\n";
    // The key repeat KWin announces to its clients, written out rather than left to KWin's
    // defaults, so that a held key is held long enough whatever they become.
    constexpr KeyRepeat kRepeat { 600ms, 40ms };
    const char* const kInput = "[Keyboard]\nKeyRepeat=repeat\nRepeatDelay=600\nRepeatRate=25\n";

    std::string FindProgram(const std::string& name)
    {
        const char* path = std::getenv("PATH");
        for (const auto& dir : Split(path && *path ? path : "/usr/bin:/bin", ':')) {
            const std::filesystem::path candidate = std::filesystem::path(dir) / name;
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate.string();
        }
        throw std::runtime_error(name + " is not installed");
    }

    // The keyboard and the pointer: a connection of our own to KWin with its fake input device.
    class FakeInput {
    public:
        explicit FakeInput(const std::string& socket)
        {
            display_ = wl_display_connect(socket.c_str());
            if (!display_)
                throw std::runtime_error("cannot connect to " + socket);
            registry_ = wl_display_get_registry(display_);
            static const wl_registry_listener listener { &FakeInput::Global,
                [](void*, wl_registry*, uint32_t) {} };
            wl_registry_add_listener(registry_, &listener, this);
        }

        FakeInput(const FakeInput&) = delete;
        FakeInput& operator=(const FakeInput&) = delete;

        // True once KWin offers its fake input device and has taken our word for who we are.
        // KWin sets up its input after its socket and its bus name are there, so the device can
        // come a while after the rest; under load, seconds after.
        bool Ready()
        {
            if (wl_display_roundtrip(display_) < 0)
                throw std::runtime_error("KWin closed the fake input connection");
            if (!input_)
                return false;
            if (!authenticated_) {
                org_kde_kwin_fake_input_authenticate(
                    input_, "deadpixels tests", "types and clicks");
                if (wl_display_roundtrip(display_) < 0)
                    throw std::runtime_error("KWin closed the fake input connection");
                authenticated_ = true;
            }
            return true;
        }

        ~FakeInput()
        {
            if (input_)
                org_kde_kwin_fake_input_destroy(input_);
            if (registry_)
                wl_registry_destroy(registry_);
            if (display_)
                wl_display_disconnect(display_);
        }

        void Key(unsigned code, bool down)
        {
            org_kde_kwin_fake_input_keyboard_key(input_, code, down ? 1 : 0);
            Handled();
        }

        // In the global coordinates of KWin's logical layout.
        void PointerTo(double x, double y)
        {
            org_kde_kwin_fake_input_pointer_motion_absolute(
                input_, wl_fixed_from_double(x), wl_fixed_from_double(y));
            Handled();
        }

        void LeftButton(bool down)
        {
            org_kde_kwin_fake_input_button(input_, BTN_LEFT, down ? 1 : 0);
            Handled();
        }

    private:
        // Each event handled before the next: KWin answers the round trip after the event.
        void Handled()
        {
            if (wl_display_roundtrip(display_) < 0)
                throw std::runtime_error("KWin closed the fake input connection");
        }

        static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t version)
        {
            auto* self = static_cast<FakeInput*>(data);
            if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
                self->input_ = static_cast<org_kde_kwin_fake_input*>(
                    wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
        }

        wl_display* display_ = nullptr;
        wl_registry* registry_ = nullptr;
        org_kde_kwin_fake_input* input_ = nullptr;
        bool authenticated_ = false;
    };

    class KWin final : public WaylandDesktop {
    public:
        explicit KWin(const DesktopOptions& options);
        ~KWin() override;

        std::string Name() const override { return "KDE"; }
        std::vector<Rect> Outputs() override { return outputs_; }
        std::vector<Toplevel> Toplevels() override;
        Image Capture(const Rect& area) override;
        std::optional<Image> CaptureWindow(const Toplevel& window) override;
        void Key(unsigned code, bool down) override { input_->Key(code, down); }
        void PointerTo(double x, double y) override { input_->PointerTo(x, y); }
        void LeftButton(bool down) override { input_->LeftButton(down); }
        void Close(const Toplevel& window) override;
        void MoveToOutput(const Toplevel& window, int output) override;

    protected:
        KeyRepeat Repeat() const override { return kRepeat; }

    private:
        // Runs the body of a JavaScript function in KWin and returns the string it returns.
        std::string RunScript(const std::string& body);
        std::vector<Rect> ReadOutputs();
        // A screenshot call of ScreenShot2, the pipe still to be added; the picture it sends.
        Image Screenshot(DBusCall call);

        std::unique_ptr<DBusClient> bus_;
        std::unique_ptr<FakeInput> input_;
        std::vector<Rect> outputs_;
        int scripts_ = 0;
    };

    KWin::KWin(const DesktopOptions& options)
        : WaylandDesktop(options)
    {
        WriteFile("config/kdeglobals", kGlobals);
        WriteFile("config/kcminputrc", kInput);
        const std::string sessionBus = StartBus("bus");

        // The installed binary carries a file capability (to raise its resource limits) that a
        // container's bounding set may not allow, and then it cannot be started at all. A copy
        // has none and runs the same.
        const std::string kwin = Path("kwin_wayland");
        std::filesystem::copy_file(FindProgram("kwin_wayland"), kwin);
        chmod(kwin.c_str(), 0755);
        std::ostringstream scale;
        scale << options.scale;
        // KWin sizes its virtual outputs in logical pixels.
        const auto logical
            = [&](int pixels) { return std::to_string(int(std::lround(pixels / options.scale))); };
        Process& compositor = Spawn("kwin_wayland",
            { kwin, "--virtual", "--socket", kSocket, "--width", logical(options.width), "--height",
                logical(options.height), "--scale", scale.str(), "--output-count",
                std::to_string(options.outputs), "--no-lockscreen", "--no-kactivities" },
            { { "XDG_SESSION_TYPE", "wayland" }, { "XDG_CURRENT_DESKTOP", "KDE" },
                { "KWIN_WAYLAND_NO_PERMISSION_CHECKS", "1" },
                { "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1" } });

        bus_ = std::make_unique<DBusClient>(sessionBus);
        WaitUp(
            compositor, "kwin_wayland",
            [&](std::string& why) {
                if (!std::filesystem::exists(Path(std::string("runtime/") + kSocket))
                    || !bus_->HasOwner(kKWin))
                    return false;
                outputs_ = ReadOutputs();
                why = "it has " + std::to_string(outputs_.size()) + " outputs";
                if (int(outputs_.size()) != options.outputs)
                    return false;
                if (!input_)
                    input_ = std::make_unique<FakeInput>(Path(std::string("runtime/") + kSocket));
                why = "it offers no org_kde_kwin_fake_input version 4";
                return input_->Ready();
            },
            // A few seconds alone; far longer with a dozen compositors starting at once on
            // two cores.
            60s);
    }

    KWin::~KWin()
    {
        input_.reset();
        bus_.reset();
        StopAll();
    }

    std::string KWin::RunScript(const std::string& body)
    {
        const int n = ++scripts_;
        const std::string name = "probe-" + std::to_string(n);
        const std::string file = Path("scripts/" + name + ".js");
        // Whatever the body returns or throws goes back to us, tagged with the script's name.
        WriteFile("scripts/" + name + ".js",
            "(function () {\n"
            "    let result;\n"
            "    try {\n"
            "        result = '=' + (function () {\n"
                + body
                + "\n})();\n"
                  "    } catch (e) {\n"
                  "        result = '!' + e;\n"
                  "    }\n"
                  "    callDBus('"
                + bus_->UniqueName() + "', '/', '" + kProbeInterface + "', 'Report', '" + name
                + "', result);\n"
                  "})();\n");
        bus_->Call(DBusCall(kKWin, "/Scripting", "org.kde.kwin.Scripting", "loadScript")
                       .String(file)
                       .String(name));
        bus_->Call(DBusCall(kKWin, "/Scripting", "org.kde.kwin.Scripting", "start"));
        std::string result;
        for (;;) {
            const auto args = bus_->ReceiveCall(kProbeInterface, "Report", 10s);
            if (args.size() == 2 && args[0] == name) {
                result = args[1];
                break;
            }
        }
        bus_->Call(
            DBusCall(kKWin, "/Scripting", "org.kde.kwin.Scripting", "unloadScript").String(name));
        std::filesystem::remove(file);
        if (result.empty() || result[0] != '=')
            throw std::runtime_error(
                "KWin's script failed: " + result.substr(result.empty() ? 0 : 1));
        return result.substr(1);
    }

    std::vector<Rect> KWin::ReadOutputs()
    {
        const std::string list = RunScript(R"(
            const out = [];
            for (let i = 0; i < workspace.numScreens; ++i) {
                const a = workspace.clientArea(KWin.ScreenArea, i, workspace.currentDesktop);
                out.push([a.x, a.y, a.width, a.height].map(Math.round).join(' '));
            }
            return out.join(';');)");
        std::vector<Rect> out;
        for (const auto& field : Split(list, ';')) {
            std::istringstream s(field);
            out.push_back(ReadRect(s));
        }
        return out;
    }

    std::vector<Toplevel> KWin::Toplevels()
    {
        const std::string list = RunScript(R"(
            const e = s => '=' + encodeURIComponent(s || '');
            const r = g => [g.x, g.y, g.width, g.height].map(Math.round).join(' ');
            // While a ping to the client goes unanswered KWin adds this to the caption it
            // reports (the session's language is C); the title is what the client set.
            const busy = ' (Not Responding)';
            const title = w => w.unresponsive && w.caption.endsWith(busy)
                ? w.caption.slice(0, -busy.length) : w.caption;
            const out = [];
            const windows = workspace.clientList();
            for (let i = 0; i < windows.length; ++i) {
                const w = windows[i];
                out.push([e(String(w.internalId)), w.pid, e(w.resourceClass), e(title(w)),
                    r(w.frameGeometry), r(w.bufferGeometry), w.fullScreen ? 1 : 0,
                    w.active ? 1 : 0, w.screen].join(' '));
            }
            return out.join(';');)");
        return ReadToplevels(list, "KWin's window list");
    }

    void KWin::Close(const Toplevel& window)
    {
        RunScript("const w = workspace.clientList().find(w => String(w.internalId) === '"
            + window.handle + "'); w.closeWindow(); return '';");
    }

    void KWin::MoveToOutput(const Toplevel& window, int output)
    {
        RunScript("const w = workspace.clientList().find(w => String(w.internalId) === '"
            + window.handle + "'); workspace.sendClientToScreen(w, " + std::to_string(output)
            + "); return '';");
    }

    Image KWin::Capture(const Rect& area)
    {
        return Screenshot(
            DBusCall(kKWin, "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea")
                .Int32(area.x)
                .Int32(area.y)
                .Uint32(std::uint32_t(area.width))
                .Uint32(std::uint32_t(area.height))
                .Flags({ { "native-resolution", true }, { "include-cursor", false },
                    { "include-decoration", false } }));
    }

    std::optional<Image> KWin::CaptureWindow(const Toplevel& window)
    {
        return Screenshot(DBusCall(
            kKWin, "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureWindow")
                              .String(window.handle)
                              .Flags({ { "native-resolution", true }, { "include-cursor", false },
                                  { "include-decoration", false } }));
    }

    Image KWin::Screenshot(DBusCall call)
    {
        // KWin writes the raw picture into a pipe after it has answered; it is read meanwhile,
        // up to the end KWin marks by closing its side.
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        std::string data;
        bool complete = false;
        std::thread reader([&] {
            const auto end = std::chrono::steady_clock::now() + 10s;
            char buf[1 << 16];
            while (std::chrono::steady_clock::now() < end) {
                pollfd p { fds[0], POLLIN, 0 };
                if (poll(&p, 1, 100) <= 0)
                    continue;
                const ssize_t n = read(fds[0], buf, sizeof buf);
                if (n == 0) {
                    complete = true;
                    return;
                }
                if (n < 0 && errno != EINTR)
                    return;
                if (n > 0)
                    data.append(buf, std::size_t(n));
            }
        });
        std::vector<DBusValue> reply;
        std::string error;
        try {
            reply = bus_->Call(call.Fd(fds[1]));
        } catch (const std::exception& e) {
            error = e.what();
        }
        close(fds[1]);
        reader.join();
        close(fds[0]);
        if (!error.empty())
            throw std::runtime_error("KWin took no screenshot: " + error);
        if (!complete || reply.empty())
            throw std::runtime_error("KWin's screenshot did not arrive");
        const DBusValue& info = reply[0];
        const int width = int(info.Number("width"));
        const int height = int(info.Number("height"));
        const std::size_t stride = std::size_t(info.Number("stride"));
        const long long format = info.Number("format");
        if (data.size() < stride * std::size_t(height))
            throw std::runtime_error("KWin's screenshot is cut short");
        // QImage formats: RGB32, ARGB32 and its premultiplied form are 0xAARRGGBB words in the
        // machine's order; RGBX8888, RGBA8888 and its premultiplied form are bytes R, G, B, A.
        const bool words = format == 4 || format == 5 || format == 6;
        const bool bytes = format == 16 || format == 17 || format == 18;
        if (!words && !bytes)
            throw std::runtime_error(
                "KWin's screenshot has QImage format " + std::to_string(format));
        Image image(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto* p = reinterpret_cast<const unsigned char*>(
                    data.data() + std::size_t(y) * stride + std::size_t(x) * 4);
                if (words) {
                    std::uint32_t v;
                    std::memcpy(&v, p, 4);
                    image.Set(
                        x, y, { std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v) });
                } else {
                    image.Set(x, y, { p[0], p[1], p[2] });
                }
            }
        return image;
    }

} // namespace

std::unique_ptr<WaylandDesktop> StartKWin(const DesktopOptions& options)
{
    return std::make_unique<KWin>(options);
}

} // namespace kit
