// Minimising the instruction window, through the window manager as a task bar asks or by its
// frame's own button, minimises the program; activating it again, as a task bar's click does,
// brings the instruction window back at its place with the focus on its button, and Space
// still continues. The test screen goes down and comes back with the program's entry too,
// still over the whole monitor.

#include "WineSession.h"

namespace wine {
namespace {

    enum class MinimiseBy {
        WindowManager, // WM_CHANGE_STATE: Wine hears the window went iconic
        FramesButton, // the minimise button of the frame Wine draws: Windows' own way
    };
    // What the task bar's click activates: the program's entry (the owner window, which
    // carries the title), or the instruction window, where a task bar lists that one.
    enum class ActivateBy { Owner, Instruction };

    // The centre of the frame's minimise button at 96 DPI, measured under Wine 8: from the
    // outer frame's right edge leftwards, and from its top down.
    constexpr int kMinimiseFromRight = 51;
    constexpr int kMinimiseFromTop = 12;

    class Minimise
        : public WineSession,
          public ::testing::WithParamInterface<std::tuple<Desktop, MinimiseBy, ActivateBy>> { };

    TEST_P(Minimise, TheWholeProgramGoesAndTheTaskBarBringsTheInstructionsBackFocused)
    {
        const auto& [desktop, minimise, activate] = GetParam();
        ASSERT_NO_FATAL_FAILURE(Start(Options(desktop.wm)));
        const WindowId w = Instruction();
        WaitSettled();
        ASSERT_EQ(X().FrameGeometry(w), kInstructionFrame) << DescribeWindows();

        if (minimise == MinimiseBy::WindowManager)
            X().Iconify(w);
        else
            X().Click(kInstructionFrame.x + kInstructionFrame.width - kMinimiseFromRight,
                kInstructionFrame.y + kMinimiseFromTop);
        // Nothing of the program is left on the screen, and its task bar entry is minimised:
        // the window manager holds the owner iconic, not merely unmapped.
        EXPECT_TRUE(WaitUntil([&] { return ViewableWindows().empty(); }))
            << "the program still shows a window after the minimise; " << DescribeWindows();
        EXPECT_TRUE(WaitUntil([&] { return X().WmState(Owner()) == 3; }))
            << "the owner window is not iconic (WM_STATE " << X().WmState(Owner())
            << "): the task bar entry would not show the program minimised; " << DescribeWindows();
        ASSERT_TRUE(App().Running());

        X().ActivateWindow(activate == ActivateBy::Owner ? Owner() : w);
        EXPECT_TRUE(WaitUntil([&] { return X().Viewable(w); }))
            << "the instruction window did not come back; " << DescribeWindows();
        // Focused and active, so a key goes to it; where it was, at its size.
        ASSERT_TRUE(WaitActive(w, [this] { return DescribeWindows(); }));
        WaitStill(w);
        EXPECT_EQ(X().FrameGeometry(w), kInstructionFrame) << DescribeWindows();
        EXPECT_EQ(X().WmState(Owner()), 1)
            << "the owner window stays iconic; " << DescribeWindows();

        // Space presses the focused button: the focus is on Continue again.
        X().PressKey("space");
        const WindowId screen = WaitTestScreen();
        ASSERT_NE(screen, 0u);
        ExpectCovers(screen, Server().Monitors()[0]);
    }

    INSTANTIATE_TEST_SUITE_P(Wine, Minimise,
        ::testing::Combine(::testing::Values(kOpenbox, kXfwm4),
            ::testing::Values(MinimiseBy::WindowManager, MinimiseBy::FramesButton),
            ::testing::Values(ActivateBy::Owner, ActivateBy::Instruction)),
        [](const auto& info) {
            const MinimiseBy minimise = std::get<1>(info.param);
            const ActivateBy activate = std::get<2>(info.param);
            return std::string(std::get<0>(info.param).name)
                + (minimise == MinimiseBy::WindowManager ? "_WindowManager" : "_FramesButton")
                + (activate == ActivateBy::Owner ? "_ActivateOwner" : "_ActivateInstructionWindow");
        });

    class MinimiseTestScreen : public WineSession,
                               public ::testing::WithParamInterface<Desktop> { };

    // The task bar's minimise of the program's entry, and its click on it, with the test screen
    // up: it goes with the entry and comes back over the whole monitor, and keeps the keys.
    TEST_P(MinimiseTestScreen, GoesWithTheProgramsEntryAndComesBackOverTheWholeMonitor)
    {
        ASSERT_NO_FATAL_FAILURE(Start(Options(GetParam().wm)));
        const Rect monitor = Server().Monitors()[0];
        const WindowId screen = WineSession::Continue(ContinueBy::Space);
        ASSERT_NE(screen, 0u);
        ASSERT_TRUE(Shows(monitor, kSkyBlue));

        X().Iconify(Owner());
        EXPECT_TRUE(WaitUntil([&] { return ViewableWindows().empty(); }))
            << "the program still shows a window after its entry was minimised; "
            << DescribeWindows();
        // A user's click comes long after the program has minimised its windows itself, which
        // it does once the window manager has (it asks the window manager to iconify the test
        // screen as well). A click before that would be undone by those requests. Wine writes
        // the owner's WM_HINTS with IconicState as it minimises it, the last of them.
        EXPECT_TRUE(WaitUntil([&] {
            const auto hints = X().CardinalProperty(Owner(), "WM_HINTS");
            return hints.size() > 2 && hints[2] == 3;
        })) << "the program did not minimise its owner window; "
            << DescribeWindows();
        ASSERT_TRUE(App().Running());

        X().ActivateWindow(Owner());
        ASSERT_TRUE(WaitActive(screen, [this] { return DescribeWindows(); }));
        ExpectCovers(screen, monitor);
        EXPECT_FALSE(X().Viewable(Instruction())) << "the instruction window came back too";
        Rgb shown = kSkyBlue;
        Walk(monitor, shown, { { "Right", kSilver } });
        X().PressKey("Escape");
        EXPECT_TRUE(EndsCleanly());
    }

    INSTANTIATE_TEST_SUITE_P(Wine, MinimiseTestScreen, ::testing::Values(kOpenbox, kXfwm4),
        [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace wine
