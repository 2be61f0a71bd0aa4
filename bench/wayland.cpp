// The Wayland half: each output size gets its own headless sway and session bus, and the program,
// on Qt's Wayland platform, and the Wayland reference take turns on them. Keys come from the
// driver's own virtual keyboard; pixels from copies of the output, each stamped with the time
// sway showed its frame, so a figure ends when the user could first have seen the change.

#include "wayland.h"

#include "Colours.h"
#include "Sway.h"
#include "wlclient.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using namespace kit;
using kit::colours::kSkyBlue;

namespace bench {

namespace {

    // Every window floats, so that each keeps the size it asks for, as on a desktop whose
    // window manager does not tile; sway draws no border, so a window's rectangle is its
    // surface.
    const char* const kSwayConfig = R"(default_border none
default_floating_border none
for_window [shell="xdg_shell"] floating enable
focus_on_window_activation focus
)";

    // The headless output's refresh rate: high, so that waiting for the next frame adds next to
    // nothing to what the clients themselves take.
    constexpr int kRefreshHz = 1000;
    constexpr int kInset = 4; // as on X11: inside the window's bottom-right corner

    // The program on the compositor: Wayland only, nothing of the outer desktop.
    class Client {
    public:
        Client(const Sway& sway, const Contender& who,
            const std::map<std::string, std::string>& desktopEnv, int n)
        {
            Environment env = sway.SessionEnvironment();
            env["QT_QPA_PLATFORM"] = "wayland";
            for (const char* name : { "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE",
                     "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                     "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_WAYLAND_DECORATION",
                     "QT_WAYLAND_DISABLE_WINDOWDECORATION", "QT_WAYLAND_SHELL_INTEGRATION" })
                env[name] = "";
            for (const auto& [k, v] : desktopEnv)
                env[k] = v;
            for (const auto& [k, v] : who.env)
                env[k] = v;
            process_ = std::make_unique<Process>(std::vector<std::string> { who.path }, env,
                sway.TempDir() + "/client-" + std::to_string(n) + ".log");
        }

        Process& operator*() { return *process_; }
        Process* operator->() { return process_.get(); }

    private:
        std::unique_ptr<Process> process_;
    };

    // Keeps a picture of the whole output beside the failure, in strips for 8K.
    std::string KeepOutput(WaylandClient& wl, int width, int height)
    {
        Image whole(width, height);
        for (int y = 0; y < height; y += 256) {
            const auto f = wl.Copy({ 0, y, width, std::min(256, height - y) }, false, 5s);
            if (!f)
                return "(no picture: the output could not be copied)";
            for (int row = 0; row < f->image.Height(); ++row)
                for (int x = 0; x < width; ++x)
                    whole.Set(x, y + row, f->image.At(x, row));
        }
        const char* base = std::getenv("TMPDIR");
        const std::string path = std::string(base && *base ? base : "/tmp")
            + "/deadpixels-bench-failure-" + std::to_string(getpid()) + ".png";
        whole.WritePng(path);
        return "the output: " + path;
    }

    [[noreturn]] void Fail(const std::string& what, Process* app, const Sway& sway)
    {
        throw std::runtime_error(
            what + (app ? "\n--- its output:\n" + app->Output() : "") + "\n" + sway.Logs());
    }

    Rgb At(WaylandClient& wl, int x, int y)
    {
        const auto f = wl.Copy({ x, y, 1, 1 }, false, 5s);
        return f ? f->image.At(0, 0) : Rgb {};
    }

    // Copies of one pixel, each after the next frame that changed the output, until it shows
    // c; the time of the frame that first showed it.
    std::optional<Clock::time_point> WaitForPixel(
        WaylandClient& wl, int x, int y, Rgb c, Duration timeout)
    {
        const auto end = Clock::now() + timeout;
        // The first copy is of the frame on the output now: the change may be there already.
        bool afterChange = false;
        while (Clock::now() < end) {
            const auto left = std::chrono::duration_cast<Duration>(end - Clock::now());
            const auto f = wl.Copy({ x, y, 1, 1 }, afterChange, std::max(left, Duration(1)));
            if (f && f->image.At(0, 0) == c)
                return f->shown;
            afterChange = true;
        }
        return std::nullopt;
    }

    // The whole output in strips, so an 8K copy needs no 130 MB picture.
    bool OutputIs(WaylandClient& wl, int width, int height, Rgb c)
    {
        for (int y = 0; y < height; y += 256) {
            const auto f = wl.Copy({ 0, y, width, std::min(256, height - y) }, false, 5s);
            if (!f || f->image.CountOther(c) != 0)
                return false;
        }
        return true;
    }

    std::optional<View> ViewOf(Sway& sway, pid_t pid, const std::function<bool(const View&)>& want)
    {
        for (const View& v : sway.Views())
            if (v.pid == pid && want(v))
                return v;
        return std::nullopt;
    }

    Figures RunSession(Sway& sway, WaylandClient& wl, int width, int height, const Contender& who,
        const std::map<std::string, std::string>& desktopEnv, const SessionPlan& plan,
        const Options& options)
    {
        static int sessions = 0;
        Figures f;

        // Start: from the fork to the instruction window's bottom-right corner showing its
        // background on the output.
        const auto t0 = Clock::now();
        Client app(sway, who, desktopEnv, ++sessions);
        std::optional<View> window;
        const bool mapped = WaitUntil(
            [&] {
                window = ViewOf(
                    sway, app->Pid(), [](const View& v) { return v.visible && v.rect.width > 0; });
                return window || !app->Running();
            },
            15s, 1ms);
        if (!mapped || !window) {
            const auto status = app->WaitExit(0ms);
            Fail(who.name + ": the instruction window did not appear in "
                    + Number(Ms(Clock::now() - t0)) + " ms; the program "
                    + (status ? "ended with status " + std::to_string(*status) : "still runs"),
                &*app, sway);
        }
        const Rect r = window->rect;
        const auto painted = WaitForPixel(
            wl, r.x + r.width - kInset, r.y + r.height - kInset, who.background, 15s);
        f.startCpu = ActivityOf(app->Pid()).cpuMs;
        if (!painted || !app->Running()) {
            std::ostringstream s;
            s << who.name << ": the instruction window at " << r << " shows "
              << At(wl, r.x + r.width - kInset, r.y + r.height - kInset) << ", not "
              << who.background;
            Fail(s.str(), &*app, sway);
        }
        f.start = Ms(*painted - t0);
        if (!plan.picture.empty())
            if (const auto picture = wl.Copy(r, false, 5s))
                picture->image.WritePng(plan.picture);
        if (plan.startOnly || options.startOnly)
            return f; // the program is killed with its process group

        // Continue: Space on the focused window until the far corner is sky blue; then the
        // corners and the middle, and the whole output, untimed. A Wayland frame is shown whole,
        // so one pixel tells when.
        const bool focused = WaitUntil(
            [&] {
                return ViewOf(sway, app->Pid(), [](const View& v) {
                    return v.focused;
                }).has_value();
            },
            5s, 1ms);
        if (!focused)
            Fail(who.name + ": the instruction window did not get the keyboard focus", &*app, sway);
        std::this_thread::sleep_for(150ms);
        const auto t1 = Clock::now();
        sway.Keyboard().Press("space");
        const auto blue = WaitForPixel(wl, width - 1, height - 1, kSkyBlue, 10s);
        if (!blue)
            Fail(who.name + ": the output did not turn sky blue after Continue; "
                    + KeepOutput(wl, width, height),
                &*app, sway);
        f.cont = Ms(*blue - t1);
        const bool covered = WaitUntil(
            [&] {
                return At(wl, 0, 0) == kSkyBlue && At(wl, width / 2, height / 2) == kSkyBlue
                    && OutputIs(wl, width, height, kSkyBlue);
            },
            5s, 50ms);
        if (!covered)
            Fail(who.name + ": the test screen does not cover the whole output in sky blue; "
                    + KeepOutput(wl, width, height),
                &*app, sway);
        const bool screenFocused = WaitUntil(
            [&] {
                return ViewOf(sway, app->Pid(), [](const View& v) {
                    return v.focused && v.fullscreen;
                }).has_value();
            },
            5s, 1ms);
        if (!screenFocused)
            Fail(who.name + ": the test screen is not full screen with the keyboard focus", &*app,
                sway);
        std::this_thread::sleep_for(100ms);
        if (plan.measureIdle)
            f.idleAfterContinue = IdleActivity(app->Pid(), options.idleSeconds);

        // Steps: from the key to the first frame showing the new colour.
        for (const auto& [key, colour] : Walk()) {
            const auto t = Clock::now();
            sway.Keyboard().Press(key);
            const auto shown = WaitForPixel(wl, width - 1, height - 1, colour, 5s);
            if (!shown)
                Fail(who.name + ": a key did not bring the next colour; "
                        + KeepOutput(wl, width, height),
                    &*app, sway);
            f.steps.push_back(Ms(*shown - t));
            std::this_thread::sleep_for(30ms);
        }
        f.peakKiB = PeakKiB(app->Pid());

        if (plan.measureIdle) {
            // Once the last step's frame is out and its buffers are back: what comes later is
            // the program's own doing.
            std::this_thread::sleep_for(500ms);
            f.idleAfterWalk = IdleActivity(app->Pid(), options.idleSeconds);
        }

        sway.Keyboard().Press("Escape");
        f.exitStatus = app->WaitExit(10s).value_or(-1);
        if (f.exitStatus != 0)
            std::cerr << who.name << ": Escape ended it with status " << f.exitStatus << "\n"
                      << app->Output() << std::endl;
        return f;
    }

} // namespace

std::vector<SizeRows> RunWayland(const Options& o, ExitLog& exits)
{
    Contender program = o.program;
    Contender reference = o.reference;
    reference.path = o.waylandReference;
    std::vector<SizeRows> out;
    for (const auto& [w, h] : o.sizes) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        SwayOptions so;
        so.outputs = { OutputOptions { w, h, 1 } };
        so.refreshHz = kRefreshHz;
        so.sessionBus = o.bus;
        so.config = kSwayConfig;
        Sway sway(so);
        WaylandClient wl(sway.Socket());
        const std::map<std::string, std::string> desktopEnv;
        const Rgb desktop = At(wl, w - 1, h - 1);

        const auto session = [&](const Contender& who, const SessionPlan& plan) {
            Figures f = WithRetry(exits, who.name + " on Wayland",
                [&] { return RunSession(sway, wl, w, h, who, desktopEnv, plan, o); });
            // The next start must not share the compositor with the repaint of what this
            // session's windows covered.
            const bool clear = WaitUntil(
                [&] { return At(wl, w - 1, h - 1) == desktop && At(wl, w / 2, h / 2) == desktop; },
                5s, 5ms);
            if (!clear)
                Fail(who.name + ": its windows stayed on the output after it ended", nullptr, sway);
            std::this_thread::sleep_for(100ms);
            exits.Count(who.name + " on Wayland", f, o.startOnly);
            return f;
        };
        out.push_back(MeasureSize("Wayland", size, o, program, reference, session));
    }
    return out;
}

} // namespace bench
