// What the program does on every Wayland desktop beside the behaviours (BehaviourTest.cpp),
// judged by the desktop's own window list and screenshots: the names it gives its instruction
// window, and the test screen on the left of two outputs, where the desktop opens the window.
// Each desktop's test program runs these on its desktop, beside the tests of what that desktop
// decides itself.

#include "Session.h"

#include <thread>

namespace wldesktop {
namespace {

    class Startup : public Session { };

    TEST_F(Startup, TheInstructionWindowIsTheProgramsOnlyWindowWithItsAppIdAndAnEmptyTitle)
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        // Nothing else turns up a moment later either.
        std::this_thread::sleep_for(500ms);
        const auto windows = ProgramWindows();
        ASSERT_EQ(windows.size(), 1u) << DescribeWindows();
        const Toplevel& w = windows.front();
        // The app id matches the program's desktop entry, which gives window lists its name
        // and icon; the caption of the instruction window is empty, and so is its title.
        EXPECT_EQ(w.appId, "deadpixels");
        EXPECT_EQ(w.title, "") << "the instruction window's title";
        EXPECT_FALSE(w.fullScreen);
        EXPECT_TRUE(w.focused);
    }

    // Two outputs side by side; the parameter is the one the instruction window is on at
    // Continue. The right one, where the window is moved to, is the behaviours'
    // TestScreenOnTheSecondMonitor.
    class TwoOutputs : public Session, public ::testing::WithParamInterface<int> { };

    TEST_P(TwoOutputs, TheTestScreenFillsTheInstructionWindowsOutputOnly)
    {
        DesktopOptions options;
        options.outputs = 2;
        ASSERT_NO_FATAL_FAILURE(Start(options));
        const auto outputs = D().Outputs();
        ASSERT_EQ(outputs.size(), 2u);
        const int target = GetParam();
        const Rect other = outputs[std::size_t(1 - target)];

        auto w = Window(Instruction().handle);
        ASSERT_TRUE(w);
        if (w->output != target) {
            // Moved there, as a user drags it.
            D().MoveToOutput(*w, target);
            ASSERT_TRUE(WaitUntil(
                [&] {
                    w = Window(Instruction().handle);
                    return w && w->output == target && w->focused;
                },
                kShowTimeout, 20ms))
                << "could not move the instruction window to output " << target << "; "
                << DescribeWindows();
            std::this_thread::sleep_for(300ms); // for the program to hear that it moved
        }

        // The other output once the desktop has finished repainting where the window was.
        const auto settled = Settled([&] { return D().Capture(other); },
            [&](const Image& a, const Image& b) { return Differences(other, a, b) == 0; });
        ASSERT_TRUE(settled) << "the other output kept changing before Continue: "
                             << Keep(D().Capture(other), "other-moving");
        const Image otherBefore = *settled;
        const auto screen = Continue(ContinueBy::Space, target);
        ASSERT_TRUE(screen);
        EXPECT_TRUE(Shows(outputs[std::size_t(target)], kSkyBlue));
        const Image otherAfter = D().Capture(other);
        EXPECT_EQ(Differences(other, otherBefore, otherAfter), 0u)
            << "the other output changed: before " << Keep(otherBefore, "other-before")
            << ", after " << Keep(otherAfter, "other-after");
    }

    INSTANTIATE_TEST_SUITE_P(Outputs, TwoOutputs, ::testing::Values(0),
        [](const auto& info) { return info.param == 0 ? "Left" : "Right"; });

} // namespace
} // namespace wldesktop
