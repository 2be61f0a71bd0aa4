// Continue (a click, Space, Enter), the test screen over the whole monitor, the colour walk with
// every pixel checked after each key, the closes the test screen refuses, and Escape.

#include "WineSession.h"

#include <optional>
#include <thread>

namespace wine {
namespace {

    class Continue : public WineSession,
                     public ::testing::WithParamInterface<std::tuple<Desktop, ContinueBy>> { };

    TEST_P(Continue, MapsTheTestScreenOverTheMonitorBeforeTheInstructionsGo)
    {
        const auto& [desktop, how] = GetParam();
        ASSERT_NO_FATAL_FAILURE(Start(Options(desktop.wm)));
        const Rect monitor = Server().Monitors()[0];
        const Rect panel { monitor.x, monitor.height - XServer::kPanelHeight, monitor.width,
            XServer::kPanelHeight };
        ASSERT_TRUE(Shows(panel, XServer::kPanelColour)) << "the desktop's panel, before Continue";

        RequestLog log(Server().DisplayName());
        const WindowId screen = WineSession::Continue(how);
        ASSERT_NE(screen, 0u);
        ExpectCovers(screen, monitor);
        EXPECT_TRUE(WaitUntil([&] { return !X().Viewable(Instruction()); }))
            << "the instruction window is still shown";
        // The owner window stays, as on Windows: hidden there, 1x1 under the test screen here.
        for (WindowId w : ViewableWindows())
            EXPECT_TRUE(w == screen || w == Owner()) << DescribeWindows();

        ASSERT_NO_FATAL_FAILURE(ExpectMapsBeforeUnmaps(log, screen, Instruction(), 2s));

        // After a click, the whole walk: the test screen has the keys.
        if (how == ContinueBy::Click) {
            Rgb shown = kSkyBlue;
            Walk(monitor, shown, Steps(WalkToBlackAndBack()));
        }
    }

    INSTANTIATE_TEST_SUITE_P(Wine, Continue,
        ::testing::Combine(::testing::Values(kOpenbox, kXfwm4),
            ::testing::Values(ContinueBy::Click, ContinueBy::Space, ContinueBy::Return)),
        [](const auto& info) {
            const ContinueBy how = std::get<1>(info.param);
            return std::string(std::get<0>(info.param).name) + "_" + Name(how)
                + (how == ContinueBy::Click ? "AndWalk" : "");
        });

    class TestScreen : public WineSession, public ::testing::WithParamInterface<Desktop> { };

    TEST_P(TestScreen, RefusesAltF4AndTheWindowManagersCloseThenEscapeEndsTheProgram)
    {
        ASSERT_NO_FATAL_FAILURE(Start(Options(GetParam().wm)));
        const Rect monitor = Server().Monitors()[0];
        const WindowId screen = WineSession::Continue(ContinueBy::Return);
        ASSERT_NE(screen, 0u);
        ASSERT_NO_FATAL_FAILURE(ExpectRefusesTheCloses(screen, monitor, [&](const char* after) {
            EXPECT_EQ(X().FocusedWindow(), screen)
                << "the test screen lost the keyboard focus after " << after;
        }));
        X().PressKey("Escape");
        EXPECT_TRUE(EndsCleanly());
    }

    // Windows' own virtual-key codes: the first Left shows white; Shift, Ctrl and Alt change
    // nothing (Alt makes the keys WM_SYSKEYDOWN, and its release alone would open a window's
    // menu); other keys change nothing; a held key repeats, each repeat a step.
    TEST_P(TestScreen, ModifiersAndOtherKeysChangeNothingAndAHeldRightRunsToBlack)
    {
        ASSERT_NO_FATAL_FAILURE(Start(Options(GetParam().wm)));
        const Rect monitor = Server().Monitors()[0];
        const WindowId screen = WineSession::Continue(ContinueBy::Space);
        ASSERT_NE(screen, 0u);
        ASSERT_TRUE(Shows(monitor, kSkyBlue));
        Rgb shown = kSkyBlue;
        Walk(monitor, shown,
            {
                { "Left", kWhite },
                { "Right", kSilver, { "Shift_L" } },
                { "Right", kRed, { "Control_L" } },
                { "Right", kSkyBlue, { "Alt_L" } },
                { "Up", kSkyBlue },
                { "Down", kSkyBlue },
                { "a", kSkyBlue },
                { "space", kSkyBlue },
                { "Return", kSkyBlue },
                { "Right", kYellow },
            });
        // The server repeats a held key: after its delay, many presses a second.
        X().KeyDown("Right");
        std::this_thread::sleep_for(1500ms);
        X().KeyUp("Right");
        EXPECT_TRUE(Shows(monitor, kBlack)) << "after holding Right";
        shown = kBlack;
        Walk(monitor, shown, { { "Left", kYellow } });
        EXPECT_TRUE(App().Running());
    }

    INSTANTIATE_TEST_SUITE_P(Wine, TestScreen, ::testing::Values(kOpenbox, kXfwm4),
        [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace wine
