// Other monitors than one 96-DPI one: two side by side, and HiDPI ones, small and large.

#include "Session.h"

#include <cmath>

namespace display {
namespace {

    // Two monitors, the instruction window on the left one, where it opens, at Continue. The
    // same on the right one, where it is moved, is a behaviour of the suite (BehaviourTest.cpp).
    class TwoMonitors : public Session { };

    TEST_F(TwoMonitors, TestScreenFillsTheInstructionWindowsMonitorOnly)
    {
        XServerOptions options = XServerOptions::TwoMonitors();
        options.panel = true;
        ASSERT_NO_FATAL_FAILURE(Start(options));
        const auto monitors = Server().Monitors();
        ASSERT_EQ(monitors.size(), 2u);
        const Rect target = monitors[0];
        const Rect other = monitors[1];

        ASSERT_TRUE(WaitUntil(
            [&] { return X().FrameGeometry(Instruction()) == kInstructionFrame; }, kShowTimeout))
            << "the instruction window opens at " << X().FrameGeometry(Instruction());
        const Image otherBefore = X().Grab(other);
        const WindowId screen = Continue();
        ASSERT_NE(screen, 0u);
        EXPECT_TRUE(Shows(target, kSkyBlue));
        EXPECT_EQ(X().Geometry(screen), target);
        const Image otherAfter = X().Grab(other);
        EXPECT_TRUE(otherAfter == otherBefore)
            << "the other monitor changed: before " << Keep(otherBefore, "other-before")
            << ", after " << Keep(otherAfter, "other-after");
    }

    // Xft.dpi above 96: the toolkit scales everything by it. Where the scaled frame does not
    // fit on the monitor's work area (the monitor less the kit's panel along its bottom), the
    // program moves it onto it, its size kept.
    struct ScaledCase {
        const char* name;
        int dpi;
        int width, height; // the monitor
        double x, y; // where the frame's top-left corner goes
    };

    void PrintTo(const ScaledCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class HiDpi : public Session, public ::testing::WithParamInterface<ScaledCase> { };

    TEST_P(HiDpi, InstructionWindowScalesOnTheWorkAreaAndTheTestScreenStillCoversTheMonitor)
    {
        const ScaledCase& c = GetParam();
        XServerOptions options = Desktop();
        options.width = c.width;
        options.height = c.height;
        options.dpi = c.dpi;
        options.xftDpi = c.dpi;
        ASSERT_NO_FATAL_FAILURE(Start(options));
        ASSERT_EQ(Scale(), c.dpi / 96.0);
        const Rect monitor = Server().Monitors()[0];
        const Rect workArea { monitor.x, monitor.y, monitor.width,
            monitor.height - XServer::kPanelHeight };

        // Each edge within a pixel of where it goes, the size the 96-DPI frame's times the scale.
        const double s = Scale();
        const auto near = [&](const Rect& f) {
            return std::abs(f.x - c.x) <= 1 && std::abs(f.y - c.y) <= 1
                && std::abs(f.width - s * kInstructionFrame.width) <= 1
                && std::abs(f.height - s * kInstructionFrame.height) <= 1;
        };
        EXPECT_TRUE(WaitUntil([&] { return near(X().DeclaredFrame(Instruction())); }, kShowTimeout))
            << "outer frame at " << X().DeclaredFrame(Instruction()) << ", expected about "
            << s * kInstructionFrame.width << "x" << s * kInstructionFrame.height << "+" << c.x
            << "+" << c.y;
        const Rect frame = X().DeclaredFrame(Instruction());
        EXPECT_TRUE(frame.x >= workArea.x && frame.y >= workArea.y
            && frame.x + frame.width <= workArea.x + workArea.width
            && frame.y + frame.height <= workArea.y + workArea.height)
            << "outer frame " << frame << " is not inside the work area " << workArea;

        // The button scaled too, inside the window where it moved: a click at its scaled centre
        // continues.
        const WindowId screen = Continue(ContinueBy::Click);
        ASSERT_NE(screen, 0u);
        EXPECT_TRUE(Shows(monitor, kSkyBlue));
        EXPECT_EQ(X().Geometry(screen), monitor);
    }

    // 144 on 1920x1080: the design times 1.5 fits, at its own place scaled (405,724.5).
    // 120 (125 %) on 1366x768: the design times 1.25 (832.5x177.5 at 337.5,603.75) would reach
    // 43 pixels under the panel; it goes up onto the work area, 738 - 177.5 = 560.5.
    INSTANTIATE_TEST_SUITE_P(Scales, HiDpi,
        ::testing::Values(ScaledCase { "Dpi144", 144, 1920, 1080, 405, 724.5 },
            ScaledCase { "Dpi120On1366x768", 120, 1366, 768, 337.5, 560.5 }),
        [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace display
