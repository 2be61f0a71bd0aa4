// The test screen goes down with the program's task bar entry and comes back with it, still
// over the whole monitor and with the keys.

#include "WineSession.h"

namespace wine {
namespace {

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
