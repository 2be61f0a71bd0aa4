// The same behaviour under the window managers of the desktops people run: where the
// instruction window sits and what its frame and title are, Continue, the colour walk over the
// whole monitor, closes the test screen refuses, Escape, and two monitors. And the walk on
// screens of 30 and 16 bits.

#include "Session.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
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

    class OnDesktop : public Session {
    protected:
        // The desktop with its session bus, and the kit's panel standing for its own.
        static XServerOptions Options(const DesktopCase& d)
        {
            XServerOptions o = Desktop();
            o.windowManager = d.wm;
            o.sessionBus = true;
            return o;
        }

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

    class Desktops : public OnDesktop, public ::testing::WithParamInterface<DesktopCase> { };

    TEST_P(Desktops, InstructionWindowSitsInItsFrameAtItsPlaceWithAnEmptyTitle)
    {
        ASSERT_NO_FATAL_FAILURE(Start(Options(GetParam())));
        const WindowId w = Instruction();
        EXPECT_TRUE(
            WaitUntil([&] { return X().DeclaredFrame(w) == kInstructionFrame; }, kShowTimeout))
            << "outer frame at " << X().DeclaredFrame(w) << ", expected " << kInstructionFrame
            << "; " << DescribeFrame(X(), w);
        EXPECT_EQ(X().TextProperty(w, "_NET_WM_NAME").value_or("(none)"), "");
        EXPECT_EQ(X().TextProperty(w, "WM_NAME").value_or("(none)"), "");
        EXPECT_FALSE(IsFullScreen(X(), w));
        EXPECT_TRUE(WaitUntil([&] { return X().FocusedWindow() == w; }, kShowTimeout))
            << "the instruction window does not have the keyboard focus";
    }

    TEST_P(Desktops, ContinueCoversTheMonitorAndTheArrowsWalkTheColours)
    {
        ASSERT_NO_FATAL_FAILURE(Start(Options(GetParam())));
        const Rect monitor = Server().Monitors()[0];
        // A click on the button: it is where the design puts it inside the window.
        const WindowId screen = Continue(ContinueBy::Click);
        ASSERT_NE(screen, 0u);
        ExpectCovers(screen, monitor);
        EXPECT_TRUE(WaitUntil([&] { return !X().Viewable(Instruction()); }))
            << "the instruction window is still shown";
        EXPECT_EQ(ViewableWindows(), std::vector<WindowId> { screen });

        Rgb shown = kSkyBlue;
        Walk(monitor, shown, Steps(WalkToBlackAndBack()));
    }

    TEST_P(Desktops, TestScreenRefusesTheClosesAndEscapeEndsTheProgram)
    {
        ASSERT_NO_FATAL_FAILURE(Start(Options(GetParam())));
        const Rect monitor = Server().Monitors()[0];
        const WindowId screen = Continue(ContinueBy::Return);
        ASSERT_NE(screen, 0u);
        ASSERT_NO_FATAL_FAILURE(ExpectRefusesTheCloses(screen, monitor));
        X().PressKey("Escape");
        EXPECT_TRUE(EndsCleanly());
    }

    // The window manager's minimise (the frame's button, a task bar's), then the task bar's
    // click on the window: it comes back where it was, active, the focus on the button, which
    // Space then presses.
    TEST_P(Desktops, MinimisedInstructionWindowComesBackFocusedAtItsPlace)
    {
        ASSERT_NO_FATAL_FAILURE(Start(Options(GetParam())));
        const WindowId w = Instruction();
        const auto describe = [&] { return DescribeFrame(X(), w); };
        ASSERT_TRUE(WaitActive(w, describe));
        WaitStill(w);

        const Rect frame = X().DeclaredFrame(w);
        const Image shown = X().Grab(frame);
        X().Iconify(w);
        // Iconic as the window manager says it, and gone from the screen: most of its pixels
        // show what is behind it. mutter keeps a minimised window mapped, for its compositor.
        EXPECT_TRUE(WaitUntil([&] { return X().WmState(w) == 3; }))
            << "the instruction window is not minimised (WM_STATE " << X().WmState(w) << ")";
        Image after;
        EXPECT_TRUE(WaitUntil([&] {
            after = X().Grab(frame);
            return Changed(shown, after) > std::size_t(frame.width * frame.height * 9 / 10);
        })) << "the instruction window still shows: before "
            << Keep(shown, "before-minimise") << ", after " << Keep(after, "after-minimise");
        ASSERT_TRUE(App().Running());

        X().ActivateWindow(w);
        ASSERT_TRUE(WaitActive(w, describe)) << "after the task bar's click";
        WaitStill(w);
        EXPECT_EQ(X().DeclaredFrame(w), kInstructionFrame) << describe();
        const WindowId screen = Continue(ContinueBy::Space);
        ASSERT_NE(screen, 0u) << "Space after the restore did not continue";
        ExpectCovers(screen, Server().Monitors()[0]);
    }

    INSTANTIATE_TEST_SUITE_P(X11, Desktops, ::testing::ValuesIn(kDesktops),
        [](const auto& info) { return std::string(info.param.name); });

    // Before Continue a close ends the program. This also shows that the desktop's Alt+F4
    // and close reach the program at all, without which the refusals above would prove
    // nothing.
    enum class CloseBy { AltF4, WindowManager };

    class DesktopsClose : public OnDesktop,
                          public ::testing::WithParamInterface<std::tuple<DesktopCase, CloseBy>> {
    };

    TEST_P(DesktopsClose, ClosingTheInstructionWindowEndsTheProgram)
    {
        const auto& [desktop, how] = GetParam();
        ASSERT_NO_FATAL_FAILURE(Start(Options(desktop)));
        if (!WaitActive(Instruction(), [this] { return DescribeFrame(X(), Instruction()); }))
            return;
        if (how == CloseBy::AltF4)
            X().PressKey("F4", { "Alt_L" });
        else
            X().CloseWindow(Instruction());
        EXPECT_TRUE(EndsCleanly());
    }

    INSTANTIATE_TEST_SUITE_P(X11, DesktopsClose,
        ::testing::Combine(::testing::ValuesIn(kDesktops),
            ::testing::Values(CloseBy::AltF4, CloseBy::WindowManager)),
        [](const auto& info) {
            return std::string(std::get<0>(info.param).name)
                + (std::get<1>(info.param) == CloseBy::AltF4 ? "_AltF4" : "_WindowManager");
        });

    // Two monitors; the second parameter is the one the instruction window is on at Continue.
    class DesktopsTwoMonitors : public OnDesktop,
                                public ::testing::WithParamInterface<std::tuple<DesktopCase, int>> {
    };

    TEST_P(DesktopsTwoMonitors, TestScreenFillsTheMonitorThatShowedTheInstructions)
    {
        const auto& [desktop, side] = GetParam();
        XServerOptions options = Options(desktop);
        const XServerOptions two = XServerOptions::TwoMonitors();
        options.width = two.width;
        options.height = two.height;
        options.monitors = two.monitors;
        options.server = desktop.twoMonitors;
        ASSERT_NO_FATAL_FAILURE(StartServer(options));
        const auto monitors = Server().Monitors();
        ASSERT_EQ(monitors.size(), 2u);
        const Rect target = monitors[std::size_t(side)];
        const Rect other = monitors[std::size_t(1 - side)];

        // What the other monitor shows before the program starts is what it is to show once
        // the test screen is up. A picture of it taken later can hold what the window manager
        // has not repainted yet: mutter, compositing, can leave the instruction window's
        // picture where the window was before it moved, for seconds, until the next change.
        const auto bare = Settled([&] { return X().Grab(other); },
            [](const Image& a, const Image& b) { return Changed(a, b) == 0; });
        ASSERT_TRUE(bare) << "the other monitor kept changing before the program started: "
                          << Keep(X().Grab(other), "other-moving");
        ASSERT_NO_FATAL_FAILURE(StartProgram());

        // The instruction window opens on the first monitor; the window manager moves it to
        // the second, as a user drags it. Not before it has settled: under KWin and Fluxbox the
        // frame's size is known only after the map, and the program then places the window
        // once more.
        const WindowId w = Instruction();
        Rect settled = X().DeclaredFrame(w);
        auto since = std::chrono::steady_clock::now();
        ASSERT_TRUE(WaitUntil([&] {
            const Rect f = X().DeclaredFrame(w);
            const auto now = std::chrono::steady_clock::now();
            if (f != settled) {
                settled = f;
                since = now;
            }
            return now - since >= 300ms;
        })) << "the instruction window does not stay put: "
            << DescribeFrame(X(), w);
        ASSERT_TRUE(monitors[0].Contains(settled.x, settled.y)
            && monitors[0].Contains(settled.x + settled.width - 1, settled.y + settled.height - 1))
            << "the instruction window is not on the first monitor: " << DescribeFrame(X(), w);
        if (target.x != monitors[0].x) {
            ASSERT_TRUE(
                MoveToMonitor(w, monitors[0], target, [&] { return DescribeFrame(X(), w); }));
        }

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

    INSTANTIATE_TEST_SUITE_P(X11, DesktopsTwoMonitors,
        ::testing::Combine(::testing::ValuesIn(kDesktops), ::testing::Values(0, 1)),
        [](const auto& info) {
            return std::string(std::get<0>(info.param).name)
                + (std::get<1>(info.param) == 0 ? "_Left" : "_Right");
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
