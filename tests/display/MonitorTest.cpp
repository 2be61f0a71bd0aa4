// Other monitors than one 96-DPI one: two side by side, and a HiDPI one.

#include "Session.h"

#include <cmath>
#include <sstream>
#include <thread>

namespace display {
namespace {

    // Two monitors; the parameter is the one the instruction window is on at Continue.
    class TwoMonitors : public Session, public ::testing::WithParamInterface<int> { };

    // Both runs open the window on the first monitor; the run with parameter 1 has the window
    // manager carry it over before Continue.
    TEST_P(TwoMonitors, TestScreenFillsTheInstructionWindowsMonitorOnly)
    {
        XServerOptions options = XServerOptions::TwoMonitors();
        options.panel = true;
        ASSERT_NO_FATAL_FAILURE(Start(options));
        const auto monitors = Server().Monitors();
        ASSERT_EQ(monitors.size(), 2u);
        const Rect target = monitors[std::size_t(GetParam())];
        // 1 minus the parameter picks the opposite index: 0 gives 1, and 1 gives 0.
        const Rect other = monitors[std::size_t(1 - GetParam())];

        // The expected position after a move is computed from kInstructionFrame, so the window has
        // to reach that frame first.
        ASSERT_TRUE(WaitUntil(
            [&] { return X().FrameGeometry(Instruction()) == kInstructionFrame; }, kShowTimeout))
            << "the instruction window opens at " << X().FrameGeometry(Instruction());
        if (target.x != 0) {
            const auto at = [&] {
                std::ostringstream s;
                s << "it is at " << X().FrameGeometry(Instruction());
                return s.str();
            };
            ASSERT_TRUE(MoveToMonitor(Instruction(), monitors[0], target, at));
            // Only x shifts, so the window keeps its offset within the monitor and the two
            // monitors must share a top edge. With a target starting at x 1920, the frame is
            // expected at 2190,483, still 666x142.
            const Rect moved { target.x + kInstructionFrame.x, kInstructionFrame.y,
                kInstructionFrame.width, kInstructionFrame.height };
            ASSERT_EQ(X().FrameGeometry(Instruction()), moved) << "the move changed its size";
        }

        // Taken after the move, so the picture already holds the first monitor without the
        // instruction window. An earlier one would differ for that reason alone.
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

    INSTANTIATE_TEST_SUITE_P(Monitors, TwoMonitors, ::testing::Values(0, 1),
        [](const auto& info) { return info.param == 0 ? "Left" : "Right"; });

    // Xft.dpi 144: the toolkit scales everything by 1.5.
    class HiDpi : public Session { };

    TEST_F(HiDpi, InstructionWindowScalesAndTheTestScreenStillCoversTheMonitor)
    {
        XServerOptions options = Desktop();
        options.dpi = 144;
        options.xftDpi = 144;
        ASSERT_NO_FATAL_FAILURE(Start(options));
        // ButtonOnScreen multiplies by this same factor, so the click below depends on it. The
        // button's corner 280,72 becomes 420,108 and its size 89x25 rounds to 134x38, which puts
        // the click at 487,127 inside the window.
        ASSERT_EQ(Scale(), 1.5);

        // Each edge within a pixel of the 96-DPI frame times 1.5.
        const auto near = [](const Rect& f) {
            // 483 times 1.5 is 724.5, which no whole pixel can match; the tolerance accepts either
            // 724 or 725.
            return std::abs(f.x - 1.5 * kInstructionFrame.x) <= 1
                && std::abs(f.y - 1.5 * kInstructionFrame.y) <= 1
                && std::abs(f.width - 1.5 * kInstructionFrame.width) <= 1
                && std::abs(f.height - 1.5 * kInstructionFrame.height) <= 1;
        };
        EXPECT_TRUE(WaitUntil([&] { return near(X().FrameGeometry(Instruction())); }, kShowTimeout))
            << "outer frame at " << X().FrameGeometry(Instruction())
            << ", expected about 999x213+405+724.5";

        // The button scaled too: a click at its scaled centre continues.
        const WindowId screen = Continue(ContinueBy::Click);
        ASSERT_NE(screen, 0u);
        const Rect monitor = Server().Monitors()[0];
        EXPECT_TRUE(Shows(monitor, kSkyBlue));
        // The monitor's rectangle is in pixels and is not multiplied by the scale, unlike the
        // instruction window's frame.
        EXPECT_EQ(X().Geometry(screen), monitor);
    }

} // namespace
} // namespace display
