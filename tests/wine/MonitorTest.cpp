// Which monitor the test screen covers: two monitors on Xorg's dummy driver (Wine builds its
// monitors from RandR outputs, which Xvfb has only one of), the instruction window on either;
// and a 144 DPI screen, where the program scales its design by 1.5.

#include "WineSession.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace wine {
namespace {

    // Two monitors; the second parameter is the one the instruction window is on at Continue.
    class TwoMonitors : public WineSession,
                        public ::testing::WithParamInterface<std::tuple<Desktop, int>> { };

    TEST_P(TwoMonitors, TheTestScreenCoversTheMonitorThatShowedTheInstructions)
    {
        const auto& [desktop, side] = GetParam();
        XServerOptions options = Options(desktop.wm);
        const XServerOptions two = XServerOptions::TwoMonitors();
        options.width = two.width;
        options.height = two.height;
        options.monitors = two.monitors;
        options.server = ServerKind::XorgDummy;
        ASSERT_NO_FATAL_FAILURE(Start(options));
        const auto monitors = Server().Monitors();
        ASSERT_EQ(monitors.size(), 2u);
        const Rect target = monitors[std::size_t(side)];
        const Rect other = monitors[std::size_t(1 - side)];

        WaitSettled();
        const WindowId w = Instruction();
        ASSERT_EQ(X().FrameGeometry(w), kInstructionFrame)
            << "the instruction window is not at its place on the first monitor; "
            << DescribeWindows();
        if (side == 1) {
            // As a user drags it there.
            ASSERT_TRUE(
                MoveToMonitor(w, monitors[0], target, [this] { return DescribeWindows(); }));
        }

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

    INSTANTIATE_TEST_SUITE_P(Wine, TwoMonitors,
        ::testing::Combine(::testing::Values(kOpenbox, kXfwm4), ::testing::Values(0, 1)),
        [](const auto& info) {
            return std::string(std::get<0>(info.param).name)
                + (std::get<1>(info.param) == 0 ? "_Left" : "_Right");
        });

    // Wine reports 144 DPI (LogPixels) for every monitor; the program is aware of the
    // resolution per monitor and scales its design by 1.5.
    class HighDpi : public WineSession, public ::testing::WithParamInterface<Desktop> { };

    TEST_P(HighDpi, TheFrameIsTheDesignTimesOneAndAHalfAndTheTestScreenStillCoversTheMonitor)
    {
        ASSERT_NO_FATAL_FAILURE(Start(Options(GetParam().wm), { .dpi = 144 }));
        WaitSettled();
        const Rect frame = X().FrameGeometry(Instruction());
        // MulDiv rounds halves away from zero: 483 * 1.5 = 724.5 may land on either side.
        const auto near = [](int got, double want) { return std::abs(got - want) <= 0.5; };
        EXPECT_TRUE(near(frame.x, kInstructionFrame.x * 1.5)
            && near(frame.y, kInstructionFrame.y * 1.5)
            && near(frame.width, kInstructionFrame.width * 1.5)
            && near(frame.height, kInstructionFrame.height * 1.5))
            << "outer frame at " << frame << ", expected the design's " << kInstructionFrame
            << " times 1.5; " << DescribeWindows();

        // The button is where the scaled design puts it: a click on it continues.
        const Rect monitor = Server().Monitors()[0];
        const WindowId screen = WineSession::Continue(ContinueBy::Click);
        ASSERT_NE(screen, 0u);
        ExpectCovers(screen, monitor);
        Rgb shown = kSkyBlue;
        Walk(monitor, shown, { { "Right", kSilver } });
        X().PressKey("Escape");
        EXPECT_TRUE(EndsCleanly());
    }

    INSTANTIATE_TEST_SUITE_P(Wine, HighDpi, ::testing::Values(kOpenbox),
        [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace wine
