// Which monitor the test screen covers: two monitors on Xorg's dummy driver (Wine builds its
// monitors from RandR outputs, which Xvfb has only one of), the instruction window on the
// first; and screens of higher resolution, where the program scales its design and keeps it on the
// work area.

#include "WineSession.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace wine {
namespace {

    // Two monitors, the instruction window left where it opens, on the first: the test screen
    // covers that one, and the second shows what it showed before. (The behaviour suite's row
    // moves the window to the second monitor first.)
    class TwoMonitors : public WineSession, public ::testing::WithParamInterface<Desktop> { };

    TEST_P(TwoMonitors, TheTestScreenCoversTheMonitorThatShowedTheInstructions)
    {
        XServerOptions options = Options(GetParam().wm);
        const XServerOptions two = XServerOptions::TwoMonitors();
        options.width = two.width;
        options.height = two.height;
        options.monitors = two.monitors;
        options.server = ServerKind::XorgDummy;
        ASSERT_NO_FATAL_FAILURE(Start(options));
        const auto monitors = Server().Monitors();
        ASSERT_EQ(monitors.size(), 2u);
        const Rect target = monitors[0];
        const Rect other = monitors[1];

        WaitSettled();
        ASSERT_EQ(X().FrameGeometry(Instruction()), kInstructionFrame)
            << "the instruction window is not at its place on the first monitor; "
            << DescribeWindows();

        const Image otherBefore = X().Grab(other);
        const WindowId screen = WineSession::Continue(ContinueBy::Space);
        ASSERT_NE(screen, 0u);
        ExpectCovers(screen, target);
        // The other monitor shows what it showed before.
        const Image otherAfter = X().Grab(other);
        EXPECT_EQ(otherAfter, otherBefore)
            << "pixels of the other monitor changed: before " << Keep(otherBefore, "before")
            << ", after " << Keep(otherAfter, "after");
        Rgb shown = kSkyBlue;
        Walk(target, shown, { { "Left", kWhite }, { "Right", kSilver } });
    }

    INSTANTIATE_TEST_SUITE_P(Wine, TwoMonitors, ::testing::Values(kOpenbox, kXfwm4),
        [](const auto& info) { return std::string(info.param.name) + "_Left"; });

    // Wine reports one resolution (LogPixels) for every monitor; the program is aware of the
    // resolution per monitor and scales its design by it. Where the scaled frame does not fit
    // on the monitor's work area (the monitor less the kit's panel along its bottom), it is
    // moved onto it, its size kept.
    struct ScaledCase {
        const char* name;
        Desktop desktop;
        int dpi;
        int width, height; // the monitor
        double x, y; // where the frame's top-left corner goes
    };

    void PrintTo(const ScaledCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class HighDpi : public WineSession, public ::testing::WithParamInterface<ScaledCase> { };

    TEST_P(HighDpi, TheFrameIsTheDesignScaledOnTheWorkAreaAndTheTestScreenStillCoversTheMonitor)
    {
        const ScaledCase& c = GetParam();
        XServerOptions options = Options(c.desktop.wm);
        options.width = c.width;
        options.height = c.height;
        ASSERT_NO_FATAL_FAILURE(Start(options, { .dpi = c.dpi }));
        WaitSettled();
        const Rect monitor = Server().Monitors()[0];
        const Rect workArea { monitor.x, monitor.y, monitor.width,
            monitor.height - XServer::kPanelHeight };
        const Rect frame = X().FrameGeometry(Instruction());
        // MulDiv rounds halves away from zero: 483 * 1.5 = 724.5 may land on either side.
        const auto near = [](int got, double want) { return std::abs(got - want) <= 0.5; };
        EXPECT_TRUE(near(frame.width, kInstructionFrame.width * Scale())
            && near(frame.height, kInstructionFrame.height * Scale()))
            << "outer frame " << frame << ", expected the design's size " << kInstructionFrame
            << " times " << Scale() << "; " << DescribeWindows();
        EXPECT_TRUE(near(frame.x, c.x) && near(frame.y, c.y))
            << "outer frame " << frame << ", expected at " << c.x << "," << c.y << "; "
            << DescribeWindows();
        EXPECT_TRUE(frame.x >= workArea.x && frame.y >= workArea.y
            && frame.x + frame.width <= workArea.x + workArea.width
            && frame.y + frame.height <= workArea.y + workArea.height)
            << "outer frame " << frame << " is not inside the work area " << workArea;

        // The button is where the scaled design puts it in the window: a click on it continues.
        const WindowId screen = WineSession::Continue(ContinueBy::Click);
        ASSERT_NE(screen, 0u);
        ExpectCovers(screen, monitor);
        Rgb shown = kSkyBlue;
        Walk(monitor, shown, { { "Right", kSilver } });
        X().PressKey("Escape");
        EXPECT_TRUE(EndsCleanly());
    }

    // 144 DPI on 1920x1080: the design times 1.5 fits, at its own place scaled (405,724.5).
    // 120 DPI on 1366x768: the design times 1.25 (833x178 at 337.5,603.75) would reach 44
    // pixels under the panel; it goes up onto the work area, 738 - 178 = 560.
    INSTANTIATE_TEST_SUITE_P(Wine, HighDpi,
        ::testing::Values(ScaledCase { "Openbox_144Dpi", kOpenbox, 144, 1920, 1080, 405, 724.5 },
            ScaledCase { "Openbox_120DpiOn1366x768", kOpenbox, 120, 1366, 768, 337.5, 560 },
            ScaledCase { "Xfce_120DpiOn1366x768", kXfwm4, 120, 1366, 768, 337.5, 560 }),
        [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace wine
