// The test screen: what it ignores, and what it keeps when the focus goes to another window and
// comes back. Continue, the walk, a held key, the modifiers, the closes it refuses and Escape
// are behaviours of the suite (BehaviourTest.cpp).

#include "Session.h"

#include <algorithm>

namespace display {
namespace {

    // The program started and continued to the test screen.
    class TestScreen : public Session {
    protected:
        // An ASSERT leaves only the function it stands in, so each test wraps this call in
        // ASSERT_NO_FATAL_FAILURE. Otherwise it would go on with screen_ still 0.
        void StartOnTestScreen()
        {
            ASSERT_NO_FATAL_FAILURE(Start());
            monitor_ = Server().Monitors()[0];
            screen_ = Continue();
            ASSERT_NE(screen_, 0u);
            ASSERT_TRUE(Shows(monitor_, kSkyBlue));
            shown_ = kSkyBlue;
        }

        // Hides the base class's Walk of the same name, hence the qualified call; it supplies the
        // fixture's monitor and current colour.
        void Walk(const std::vector<Step>& steps) { Session::Walk(monitor_, shown_, steps); }

        // Keys and clicks the test screen does not answer.
        void IgnoredInput()
        {
            // Space and Return are in the list because they work Continue on the instruction
            // window, and here must do nothing.
            for (const char* key : { "Up", "Down", "a", "z", "Return", "KP_Enter", "space", "Tab" })
                X().PressKey(key);
            // The centre and two points five pixels in from opposite corners. On a 1920x1080
            // monitor at 0,0 these are (960,540), (5,5) and (1915,1075).
            const std::vector<std::pair<int, int>> points { { monitor_.x + monitor_.width / 2,
                                                                monitor_.y + monitor_.height / 2 },
                { monitor_.x + 5, monitor_.y + 5 },
                { monitor_.x + monitor_.width - 5, monitor_.y + monitor_.height - 5 } };
            // X reports the wheel as buttons 4 and 5, so this covers scrolling too: five buttons
            // at three points, fifteen clicks.
            for (unsigned button : { 1u, 2u, 3u, 4u, 5u })
                for (const auto& [x, y] : points)
                    X().Click(x, y, button);
        }

        // The test screen is still up, full screen, and the program still runs.
        void ExpectStillUp()
        {
            EXPECT_TRUE(App().Running()) << "the program ended";
            EXPECT_TRUE(X().Viewable(screen_)) << "the test screen is gone";
            const auto state = X().NetWmState(screen_);
            EXPECT_NE(
                std::find(state.begin(), state.end(), "_NET_WM_STATE_FULLSCREEN"), state.end())
                << "the test screen is no longer full screen";
        }

        Rect monitor_;
        WindowId screen_ = 0;
        Rgb shown_;
    };

    TEST_F(TestScreen, OtherKeysAndMouseClicksChangeNothing)
    {
        ASSERT_NO_FATAL_FAILURE(StartOnTestScreen());
        IgnoredInput();
        // Watches for a while, since a late repaint would slip past a single look.
        EXPECT_TRUE(Keeps(monitor_, kSkyBlue, 500ms));
        Walk({ { "Right", kSilver } });
        IgnoredInput();
        EXPECT_TRUE(Keeps(monitor_, kSilver, 500ms));
        ExpectStillUp();
        // Nor did they move the position in the sequence.
        Walk({ { "Right", kRed } });
    }

    // Red is two steps in, so a lost position shows up: Right from red gives sky blue, while Right
    // from a fresh start gives silver.
    TEST_F(TestScreen, KeepsColourAndPositionWhenSwitchedAwayAndBack)
    {
        ASSERT_NO_FATAL_FAILURE(StartOnTestScreen());
        Walk({ { "Right", kSilver }, { "Right", kRed } });

        // The green is none of the six colours, so any part of this window left on top fails the
        // check of the whole monitor below.
        const WindowId other
            = X().CreateWindow({ 200, 200, 400, 300 }, { 20, 120, 20 }, "another window");
        X().ActivateWindow(other);
        ASSERT_TRUE(WaitUntil([&] { return X().FocusedWindow() == other; }))
            << "could not switch to another window";
        EXPECT_TRUE(X().Viewable(screen_)) << "the test screen went away when it lost the focus";

        X().ActivateWindow(screen_);
        // The focus must be back before Walk sends a key, or the key would go to the other window.
        ASSERT_TRUE(WaitUntil([&] { return X().FocusedWindow() == screen_; }))
            << "could not switch back to the test screen";
        EXPECT_TRUE(Shows(monitor_, kRed)) << "after switching back";
        Walk({ { "Right", kSkyBlue } });
    }

} // namespace
} // namespace display
