// What the program does on every Wayland desktop, judged by the desktop's own window list and
// screenshots: the names it gives its windows, Continue, the colour walk over every pixel of
// the output, closes it refuses, Escape, and two outputs. Each desktop's test program runs
// these on its desktop, beside the tests of what that desktop decides itself.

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

    // Continue, each way a keyboard has.
    class ContinueTest : public Session, public ::testing::WithParamInterface<ContinueBy> { };

    TEST_P(ContinueTest, ReplacesTheInstructionsByTheTestScreenOverTheWholeOutput)
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        const Rect output = D().Outputs()[0];
        const auto screen = Continue(GetParam());
        ASSERT_TRUE(screen);
        EXPECT_TRUE(Shows(output, kSkyBlue)) << "the test screen, every pixel of the output";
        EXPECT_EQ(screen->frame, output);
        EXPECT_EQ(screen->surface, output) << "the test screen has decorations";
        EXPECT_EQ(screen->appId, "deadpixels");
        // No title bar shows it; window lists and task switchers do.
        EXPECT_EQ(screen->title, kTitle);
        EXPECT_EQ(ProgramWindows().size(), 1u) << DescribeWindows();
    }

    INSTANTIATE_TEST_SUITE_P(Keys, ContinueTest,
        ::testing::Values(ContinueBy::Return, ContinueBy::Space),
        [](const auto& info) { return Name(info.param); });

    // The program started and continued to the test screen.
    class TestScreen : public Session {
    protected:
        void StartOnTestScreen()
        {
            ASSERT_NO_FATAL_FAILURE(Start());
            output_ = D().Outputs()[0];
            const auto screen = Continue();
            ASSERT_TRUE(screen);
            screen_ = *screen;
            ASSERT_TRUE(Shows(output_, kSkyBlue));
            shown_ = kSkyBlue;
        }

        using Step = ColourStep;

        // Presses each key and checks every pixel of the output after it. Where the colour is
        // to stay, the output is watched for a while instead, so a late change is caught too.
        void Walk(const std::vector<Step>& steps)
        {
            for (std::size_t i = 0; i < steps.size(); ++i) {
                const Step& s = steps[i];
                D().PressKey(s.key);
                const bool same = s.colour == shown_;
                ASSERT_TRUE(same ? Keeps(output_, s.colour) : Shows(output_, s.colour))
                    << "after key " << i + 1 << " of " << steps.size() << ", " << s.key;
                shown_ = s.colour;
            }
        }

        // The test screen is still there, full screen over its output, and the program runs.
        void ExpectStillUp()
        {
            EXPECT_TRUE(App().Running()) << "the program ended";
            const auto w = Window(screen_.handle);
            ASSERT_TRUE(w) << "the test screen is gone; " << DescribeWindows();
            EXPECT_TRUE(w->fullScreen) << "the test screen is no longer full screen";
            EXPECT_EQ(w->frame, output_);
        }

        Rect output_;
        Toplevel screen_;
        Rgb shown_;
    };

    TEST_F(TestScreen, ArrowsWalkTheColoursFromWhiteAndStopAtBothEnds)
    {
        ASSERT_NO_FATAL_FAILURE(StartOnTestScreen());
        Walk(WalkToBlackAndBack());
    }

    TEST_F(TestScreen, StaysOnTheDesktopsCloseAndAltF4)
    {
        ASSERT_NO_FATAL_FAILURE(StartOnTestScreen());
        Walk({ { "Right", kSilver } });

        D().Close(screen_);
        EXPECT_TRUE(Keeps(output_, kSilver, 800ms)) << "after the desktop's close";
        ExpectStillUp();

        D().PressKey("F4", { "Alt_L" });
        EXPECT_TRUE(Keeps(output_, kSilver, 800ms)) << "after Alt+F4";
        ExpectStillUp();

        // And it still takes keys, from where it was.
        Walk({ { "Right", kRed } });
    }

    TEST_F(TestScreen, EscapeEndsTheProgram)
    {
        ASSERT_NO_FATAL_FAILURE(StartOnTestScreen());
        Walk({ { "Right", kSilver } });
        D().PressKey("Escape");
        EXPECT_TRUE(EndsCleanly());
    }

    // Two outputs side by side; the parameter is the one the instruction window is on at
    // Continue.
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

    INSTANTIATE_TEST_SUITE_P(Outputs, TwoOutputs, ::testing::Values(0, 1),
        [](const auto& info) { return info.param == 0 ? "Left" : "Right"; });

} // namespace
} // namespace wldesktop
