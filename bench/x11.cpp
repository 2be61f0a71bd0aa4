// The X11 half: each monitor size gets its own Xvfb, openbox and session bus, and the program and
// the reference take turns on them.

#include "x11.h"

#include "Colours.h"
#include "XProgram.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace kit;
using kit::colours::kSkyBlue;

namespace bench {

namespace {

    // The instruction window counts as painted once this far inside its client area's
    // bottom-right corner shows its background: past the frame, clear of the text and the
    // button.
    constexpr int kInset = 4;

    [[noreturn]] void Fail(const std::string& what, const Program* app = nullptr)
    {
        throw std::runtime_error(what + (app ? "\n--- its output:\n" + app->Output() : ""));
    }

    // Polls until condition holds, with a short sleep so the X server, which serves the program
    // too, is not kept busy answering us.
    bool Poll(const std::function<bool()>& condition, Duration timeout)
    {
        const auto end = Clock::now() + timeout;
        while (!condition()) {
            if (Clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
    }

    Rgb PixelAt(const XConnection& x, int px, int py)
    {
        return x.Grab({ px, py, 1, 1 }).At(0, 0);
    }

    // The whole screen in strips, so an 8K grab needs no 100 MB picture.
    bool ScreenIs(const XConnection& x, Rgb c)
    {
        const Rect s = x.ScreenRect();
        for (int y = 0; y < s.height; y += 256)
            if (x.Grab({ 0, y, s.width, std::min(256, s.height - y) }).CountOther(c) != 0)
                return false;
        return true;
    }

    bool IsFullScreen(const XConnection& x, WindowId w)
    {
        const auto st = x.NetWmState(w);
        return std::find(st.begin(), st.end(), "_NET_WM_STATE_FULLSCREEN") != st.end();
    }

    void Press(const XConnection& x, const std::string& key)
    {
        x.KeyDown(key);
        x.KeyUp(key);
    }

    Figures RunSession(const XServer& server, const Contender& who,
        const std::map<std::string, std::string>& desktopEnv, const SessionPlan& plan,
        const Options& options, bool wholePicture)
    {
        const XConnection& x = server.X();
        const Rect screen = x.ScreenRect();
        Figures f;

        // Start: from the fork to the instruction window's client area showing its background.
        std::map<std::string, std::string> env = desktopEnv;
        for (const auto& [k, v] : who.env)
            env[k] = v;
        const auto t0 = Clock::now();
        Program app(server, who.path, {}, env);
        WindowId window = 0;
        Rect client;
        Rgb seen {};
        const bool painted = Poll(
            [&] {
                if (!window) {
                    for (WindowId w : x.ClientsOfPid(app.Pid()))
                        if (x.Viewable(w)) {
                            window = w;
                            client = x.Geometry(w);
                        }
                    if (!window)
                        return !app.Running();
                }
                seen = PixelAt(
                    x, client.x + client.width - kInset, client.y + client.height - kInset);
                return seen == who.background;
            },
            15s);
        f.start = Ms(Clock::now() - t0);
        f.startCpu = ActivityOf(app.Pid()).cpuMs;
        if (!painted || !app.Running()) {
            std::ostringstream s;
            s << who.name << ": the instruction window ";
            if (!window)
                s << "did not appear";
            else
                s << "at " << client << " shows " << seen << ", not " << who.background;
            Fail(s.str(), &app);
        }
        if (wholePicture) {
            // The last change to the window's picture, once nothing has changed for 300 ms.
            const Rect frame = x.FrameGeometry(window);
            Image last = x.Grab(frame);
            auto changed = Clock::now();
            const auto end = changed + 10s;
            while (Clock::now() - changed < 300ms && Clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                Image now = x.Grab(frame);
                if (now != last) {
                    last = std::move(now);
                    changed = Clock::now();
                }
            }
            if (Clock::now() >= end)
                Fail(who.name + ": the instruction window's picture kept changing for 10 s", &app);
            f.start = Ms(changed - t0);
        }
        if (!plan.picture.empty())
            x.Grab(x.FrameGeometry(window)).WritePng(plan.picture);
        if (plan.startOnly || options.startOnly)
            return f; // the program is killed with its process group

        // Continue: Space on the focused button until the samples, the far corner among them,
        // are sky blue; then the whole monitor, untimed.
        if (!WaitUntil([&] { return x.FocusedWindow() == window; }, 5s, 1ms))
            Fail(who.name + ": the instruction window did not get the keyboard focus", &app);
        std::this_thread::sleep_for(150ms);
        const std::vector<std::pair<int, int>> samples { { 0, 0 }, { screen.width - 1, 0 },
            { 0, screen.height - 1 }, { screen.width / 2, screen.height / 2 },
            { screen.width - 1, screen.height - 1 } };
        const auto t1 = Clock::now();
        Press(x, "space");
        const bool blue = Poll(
            [&] {
                return std::all_of(samples.begin(), samples.end(),
                    [&](auto p) { return PixelAt(x, p.first, p.second) == kSkyBlue; });
            },
            10s);
        f.cont = Ms(Clock::now() - t1);
        if (!blue)
            Fail(who.name + ": the monitor did not turn sky blue after Continue", &app);
        if (!WaitUntil([&] { return ScreenIs(x, kSkyBlue); }, 5s, 50ms))
            Fail(who.name + ": the test screen does not cover the whole monitor in sky blue", &app);
        const bool focused = WaitUntil(
            [&] {
                const WindowId focus = x.FocusedWindow();
                return focus != window && x.Pid(focus) == app.Pid() && IsFullScreen(x, focus);
            },
            5s, 1ms);
        if (!focused)
            Fail(who.name + ": the test screen did not get the keyboard focus", &app);
        std::this_thread::sleep_for(100ms);
        // The first idle window starts once the test screen is there and has the focus, well
        // within a second of Continue: a timer that the show left behind fires within it.
        if (plan.measureIdle)
            f.idleAfterContinue = IdleActivity(app.Pid(), options.idleSeconds);

        // Steps: from the key to the far corner, the last pixel the server fills, in the new
        // colour.
        for (const auto& [key, colour] : Walk()) {
            const auto t = Clock::now();
            Press(x, key);
            if (!Poll(
                    [&] { return PixelAt(x, screen.width - 1, screen.height - 1) == colour; }, 5s))
                Fail(who.name + ": " + key + " did not bring the next colour", &app);
            f.steps.push_back(Ms(Clock::now() - t));
            std::this_thread::sleep_for(30ms);
        }
        f.peakKiB = PeakKiB(app.Pid());

        if (plan.measureIdle) {
            // Once the last step's frame is out and its buffers are back: what comes later is
            // the program's own doing.
            std::this_thread::sleep_for(500ms);
            f.idleAfterWalk = IdleActivity(app.Pid(), options.idleSeconds);
        }

        // A bad exit does not spoil the session's figures: it is counted and reported below
        // the table.
        Press(x, "Escape");
        f.exitStatus = app.WaitExit(10s).value_or(-1);
        if (f.exitStatus != 0)
            std::cerr << who.name << ": Escape ended it with status " << f.exitStatus << "\n"
                      << app.Output() << std::endl;
        return f;
    }

} // namespace

std::vector<SizeRows> RunX11(const Options& o, ExitLog& exits, const X11Variant& variant)
{
    const std::string& platform = variant.name;
    std::vector<SizeRows> out;
    for (const auto& [w, h] : o.sizes) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        XServerOptions so;
        so.width = w;
        so.height = h;
        so.sessionBus = o.bus;
        XServer server(so);
        std::map<std::string, std::string> desktopEnv;
        const std::shared_ptr<void> extra
            = variant.setUp ? variant.setUp(server, desktopEnv) : nullptr;
        const auto session = [&](const Contender& who, const SessionPlan& plan) {
            Figures f = WithRetry(exits, who.name + " on " + platform,
                [&] { return RunSession(server, who, desktopEnv, plan, o, variant.wholePicture); });
            // The next start must not share the server with the repaint of the desktop that
            // this session's windows covered: at 8K that is tens of milliseconds.
            const XConnection& x = server.X();
            const Rect s = x.ScreenRect();
            const Rgb desktop = *so.rootColour;
            if (!WaitUntil(
                    [&] {
                        return PixelAt(x, s.width - 1, s.height - 1) == desktop
                            && PixelAt(x, s.width / 2, s.height / 2) == desktop;
                    },
                    5s, 1ms))
                Fail(who.name + ": its windows stayed on the screen after it ended");
            std::this_thread::sleep_for(100ms);
            exits.Count(who.name + " on " + platform, f, o.startOnly);
            return f;
        };
        out.push_back(MeasureSize(platform, size, o, o.program, o.reference, session,
            o.secondReference ? &*o.secondReference : nullptr));
    }
    return out;
}

} // namespace bench
