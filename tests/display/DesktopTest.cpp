// The same behaviour under the window managers of the desktops people run: the behaviours every
// backend runs (../behaviour) whose outcome is the window manager's doing, and the test screen
// on the monitor the instruction window opened on, the other left as it was. And the walk on
// screens of 30 and 16 bits.

#include "Session.h"
#include "X11Backend.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace display {
namespace {

    struct DesktopCase {
        const char* name;
        WindowManager wm;
        // Where the two-monitor test runs: mutter, kwin and xfwm4 build their monitors from
        // RandR outputs only, and Xvfb has one.
        ServerKind twoMonitors;
    };

    void PrintTo(const DesktopCase& d, std::ostream* os)
    {
        *os << d.name;
    }

    const DesktopCase kDesktops[] = {
        { "Openbox", WindowManager::Openbox, ServerKind::Xvfb },
        { "Xfce", WindowManager::Xfwm4, ServerKind::XorgDummy },
        { "Gnome", WindowManager::Mutter, ServerKind::XorgDummy },
        { "Kde", WindowManager::KWin, ServerKind::XorgDummy },
        { "Fluxbox", WindowManager::Fluxbox, ServerKind::Xvfb },
        { "GnomeFlashback", WindowManager::Metacity, ServerKind::Xvfb },
        { "Mate", WindowManager::Marco, ServerKind::Xvfb },
        { "IceWM", WindowManager::IceWM, ServerKind::Xvfb },
    };

    std::string DescribeFrame(const XConnection& x, WindowId w)
    {
        std::ostringstream s;
        s << "the window is at " << x.Geometry(w);
        if (const auto e = x.FrameExtents(w))
            s << " with frame extents " << (*e)[0] << "," << (*e)[1] << "," << (*e)[2] << ","
              << (*e)[3] << " (left, right, top, bottom)";
        else
            s << " without _NET_FRAME_EXTENTS";
        s << "; the window manager's frame window is " << x.FrameGeometry(w);
        return s.str();
    }

    // The desktop with its session bus, and the kit's panel standing for its own.
    XServerOptions DesktopOptions(const DesktopCase& d)
    {
        XServerOptions o;
        o.panel = true;
        o.windowManager = d.wm;
        o.sessionBus = true;
        return o;
    }

    // And with two monitors side by side, on the server where the desktop sees two.
    XServerOptions TwoMonitorOptions(const DesktopCase& d)
    {
        XServerOptions options = DesktopOptions(d);
        const XServerOptions two = XServerOptions::TwoMonitors();
        options.width = two.width;
        options.height = two.height;
        options.monitors = two.monitors;
        options.server = d.twoMonitors;
        return options;
    }

    class OnDesktop : public Session {
    protected:
        static XServerOptions Options(const DesktopCase& d) { return DesktopOptions(d); }

        // The test screen covers exactly the monitor, panel included, and nothing frames it.
        void ExpectCovers(WindowId screen, const Rect& monitor)
        {
            EXPECT_TRUE(Shows(monitor, kSkyBlue)) << "the test screen, panel included";
            EXPECT_EQ(X().Geometry(screen), monitor);
            EXPECT_EQ(X().DeclaredFrame(screen), monitor)
                << "the test screen has a frame: " << DescribeFrame(X(), screen);
            EXPECT_TRUE(IsFullScreen(X(), screen));
        }
    };

    // Two monitors, the instruction window on the left one, where it opens, at Continue. The
    // same on the right one, where it is moved, is a behaviour of the suite below.
    class DesktopsTwoMonitors : public OnDesktop,
                                public ::testing::WithParamInterface<DesktopCase> { };

    TEST_P(DesktopsTwoMonitors, TestScreenFillsTheMonitorThatShowedTheInstructions)
    {
        ASSERT_NO_FATAL_FAILURE(StartServer(TwoMonitorOptions(GetParam())));
        const auto monitors = Server().Monitors();
        ASSERT_EQ(monitors.size(), 2u);
        const Rect target = monitors[0];
        const Rect other = monitors[1];

        // What the other monitor shows before the program starts is what it is to show once
        // the test screen is up. A picture of it taken later can hold what the window manager
        // has not repainted yet: mutter, compositing, can leave the instruction window's
        // picture where the window was before it moved, for seconds, until the next change.
        const auto bare = Settled([&] { return X().Grab(other); },
            [](const Image& a, const Image& b) { return Changed(a, b) == 0; });
        ASSERT_TRUE(bare) << "the other monitor kept changing before the program started: "
                          << Keep(X().Grab(other), "other-moving");
        ASSERT_NO_FATAL_FAILURE(StartProgram());

        // The instruction window opens on the first monitor, once it has settled: under KWin
        // and Fluxbox the frame's size is known only after the map, and the program then
        // places the window once more.
        const WindowId w = Instruction();
        const auto frame = Settled(
            [&] { return X().DeclaredFrame(w); }, std::equal_to<> {}, 300ms, kDefaultTimeout, 5ms);
        ASSERT_TRUE(frame) << "the instruction window does not stay put: " << DescribeFrame(X(), w);
        const Rect settled = *frame;
        ASSERT_TRUE(monitors[0].Contains(settled.x, settled.y)
            && monitors[0].Contains(settled.x + settled.width - 1, settled.y + settled.height - 1))
            << "the instruction window is not on the first monitor: " << DescribeFrame(X(), w);

        // Continue once the window manager has finished repainting the other monitor.
        const auto still = Settled([&] { return X().Grab(other); },
            [](const Image& a, const Image& b) { return Changed(a, b) == 0; });
        ASSERT_TRUE(still) << "the other monitor kept changing before Continue: "
                           << Keep(X().Grab(other), "other-moving");
        const WindowId screen = Continue(ContinueBy::Space);
        ASSERT_NE(screen, 0u);
        ExpectCovers(screen, target);
        const Image otherAfter = X().Grab(other);
        EXPECT_EQ(Changed(*bare, otherAfter), 0u)
            << "pixels of the other monitor changed: before the program "
            << Keep(*bare, "other-before") << ", before Continue "
            << Keep(*still, "other-before-continue") << ", after "
            << Keep(otherAfter, "other-after");
    }

    INSTANTIATE_TEST_SUITE_P(X11, DesktopsTwoMonitors, ::testing::ValuesIn(kDesktops),
        [](const auto& info) { return std::string(info.param.name) + "_Left"; });

    // The behaviours every backend runs (../behaviour) under each desktop but openbox, which
    // runs them all as the display tests. Here the ones whose outcome is the window manager's
    // doing: where it puts and frames the instruction window and what it names it, where the
    // focus goes (the walk continues by a click, where KWin and Fluxbox place the window again
    // after the map, the closes by Return, and Space after the restore), the test screen over
    // the monitor, the closes it sends, minimise and activate, and two monitors. What the
    // program does with keys once it has them (a held key, modifiers, keys on the instruction
    // window) and each way of Continue on its own run under openbox only, so that the matrix
    // takes no longer than it did.
    const std::vector<std::string> kOnEveryDesktop {
        "StartUp",
        "WalkToBlackAndBackThenEscape",
        "RefusedClosesThenEscape",
        "CloseBeforeContinueByAltF4",
        "CloseBeforeContinueByWindowMenu",
        "MinimiseAndRestoreThroughTheTaskBarEntry",
        "TestScreenOnTheSecondMonitor",
    };

    struct DesktopBehaviourCase {
        DesktopCase desktop;
        behaviour::Behaviour behaviour;
    };

    void PrintTo(const DesktopBehaviourCase& c, std::ostream* os)
    {
        *os << c.desktop.name << "_" << c.behaviour.name;
    }

    std::vector<DesktopBehaviourCase> DesktopBehaviourCases()
    {
        const auto rows = behaviour::Named(kOnEveryDesktop);
        std::vector<DesktopBehaviourCase> cases;
        for (const DesktopCase& d : kDesktops)
            if (d.wm != WindowManager::Openbox)
                for (const behaviour::Behaviour& b : rows)
                    cases.push_back({ d, b });
        return cases;
    }

    class DesktopBehaviour : public X11Backend,
                             public ::testing::WithParamInterface<DesktopBehaviourCase> { };

    TEST_P(DesktopBehaviour, Holds)
    {
        const DesktopBehaviourCase& c = GetParam();
        Run(c.behaviour,
            c.behaviour.monitors > 1 ? TwoMonitorOptions(c.desktop) : DesktopOptions(c.desktop));
    }

    INSTANTIATE_TEST_SUITE_P(
        X11, DesktopBehaviour, ::testing::ValuesIn(DesktopBehaviourCases()), [](const auto& info) {
            return std::string(info.param.desktop.name) + "_" + info.param.behaviour.name;
        });

    // Screens of other depths than 24 bits: monitors driven at 10 bits a channel, and 16-bit
    // ones. The parameter is the depth.
    class ColourDepth : public Session, public ::testing::WithParamInterface<int> { };

    TEST_P(ColourDepth, TheWalkShowsEachColourAsNearAsTheScreenCan)
    {
        XServerOptions options = Desktop();
        options.depth = GetParam();
        ASSERT_NO_FATAL_FAILURE(Start(options));
        ASSERT_EQ(X().Depth(), GetParam());
        const Rect monitor = Server().Monitors()[0];
        const WindowId screen = Continue();
        ASSERT_NE(screen, 0u);
        EXPECT_TRUE(Shows(monitor, kSkyBlue)) << "the test screen as it opens";
        Rgb shown = kSkyBlue;
        Walk(monitor, shown,
            {
                { "Left", kWhite },
                { "Right", kSilver },
                { "Right", kRed },
                { "Right", kSkyBlue },
                { "Right", kYellow },
                { "Right", kBlack },
            });
    }

    INSTANTIATE_TEST_SUITE_P(Xvfb, ColourDepth, ::testing::Values(30, 16),
        [](const auto& info) { return std::to_string(info.param) + "Bits"; });

} // namespace
} // namespace display
