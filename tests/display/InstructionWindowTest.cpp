// The instruction window as the program opens it: where it is, what it is called, what it
// shows, and what it does with keys and clicks. Its closes are behaviours of the suite
// (BehaviourTest.cpp).

#include "Session.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace display {
namespace {

    class InstructionWindow : public Session { };

    // The face of buttons and dialogs in the toolkit's palette when no desktop theme is loaded.
    constexpr Rgb kButtonFace { 239, 239, 239 };

    TEST_F(InstructionWindow, IsTheOnlyWindowAtItsPlaceWithItsNamesClassAndIcon)
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        const WindowId w = Instruction();

        // Nothing else turns up a moment later either, managed or override-redirect.
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(ViewableWindows(), std::vector<WindowId> { w });
        for (WindowId top : X().ViewableTopLevels())
            EXPECT_NE(X().ClientBase(top), X().ClientBase(w))
                << "an unmanaged window of the program is mapped: " << top;

        EXPECT_TRUE(
            WaitUntil([&] { return X().FrameGeometry(w) == kInstructionFrame; }, kShowTimeout))
            << "outer frame at " << X().FrameGeometry(w) << ", expected " << kInstructionFrame
            << "; window at " << X().Geometry(w);

        // The title bar has no text; the title is the icon name.
        EXPECT_EQ(X().TextProperty(w, "_NET_WM_NAME").value_or(""), "");
        EXPECT_EQ(X().TextProperty(w, "WM_NAME").value_or(""), "");
        EXPECT_EQ(X().TextProperty(w, "_NET_WM_ICON_NAME").value_or("(none)"), kTitle);
        EXPECT_EQ(X().WmClass(w), (std::vector<std::string> { "deadpixels", "deadpixels" }));

        const auto icon = X().CardinalProperty(w, "_NET_WM_ICON");
        ASSERT_GE(icon.size(), 3u) << "no _NET_WM_ICON";
        EXPECT_GT(icon[0], 0);
        EXPECT_GT(icon[1], 0);
        EXPECT_GE(long(icon.size()), 2 + icon[0] * icon[1]) << "the first icon is cut short";

        const auto state = X().NetWmState(w);
        EXPECT_EQ(std::count(state.begin(), state.end(), "_NET_WM_STATE_FULLSCREEN"), 0);
        EXPECT_TRUE(WaitUntil([&] { return X().FocusedWindow() == w; }, kShowTimeout))
            << "the instruction window does not have the keyboard focus";
    }

    TEST_F(InstructionWindow, ShowsTwoLinesOfTextAboveTheButtonOnButtonFace)
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        const Rect client = X().Geometry(Instruction());
        const Rect button = ButtonOnScreen();
        const Rect label { client.x, client.y, client.width, button.y - client.y };

        // Wait for the first paint: the corners show the face once it is done.
        Image window;
        const bool painted = WaitUntil(
            [&] {
                window = X().Grab(client);
                return window.At(2, 2) == kButtonFace
                    && window.At(window.Width() - 3, window.Height() - 3) == kButtonFace;
            },
            5s, 20ms);
        ASSERT_TRUE(painted) << "the window's corners are " << window.At(2, 2) << " and "
                             << window.At(window.Width() - 3, window.Height() - 3) << ", not "
                             << kButtonFace << "; picture " << Keep(window, "window");

        const Image text = X().Grab(label);
        EXPECT_EQ(TextLines(text), 2) << "picture " << Keep(text, "label");

        // The button's caption: one line of dark text inside the button.
        const Image caption
            = X().Grab({ button.x + 3, button.y + 3, button.width - 6, button.height - 6 });
        EXPECT_EQ(TextLines(caption), 1) << "picture " << Keep(caption, "button");
    }

    TEST_F(InstructionWindow, ButtonTakesClicksInsideItsRectangleOnly)
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        const Rect b = ButtonOnScreen();
        const int midX = b.x + b.width / 2;
        const int midY = b.y + b.height / 2;
        // Just outside each edge: the window's face, not the button.
        const std::vector<std::pair<int, int>> outside { { b.x - 3, midY },
            { b.x + b.width + 2, midY }, { midX, b.y - 3 }, { midX, b.y + b.height + 2 } };
        for (const auto& [x, y] : outside)
            X().Click(x, y);
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(ViewableWindows(), std::vector<WindowId> { Instruction() })
            << "a click next to the button continued";

        // Just inside the corner farthest from the origin.
        X().Click(b.x + b.width - 3, b.y + b.height - 3);
        EXPECT_NE(WaitTestScreen(), 0u) << "a click inside the button's corner did not continue";
    }

    TEST_F(InstructionWindow, EscapeAndArrowsChangeNothing)
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        const Rect frame = X().FrameGeometry(Instruction());
        std::this_thread::sleep_for(500ms); // painted
        const Image before = X().Grab(frame);

        for (const char* key : { "Escape", "Left", "Right", "Up", "Down" })
            X().PressKey(key);
        std::this_thread::sleep_for(500ms);
        ASSERT_TRUE(App().Running()) << "the program ended";
        EXPECT_EQ(ViewableWindows(), std::vector<WindowId> { Instruction() });
        const Image after = X().Grab(frame);
        EXPECT_TRUE(after == before)
            << "the window changed: " << Keep(before, "before") << " " << Keep(after, "after");

        // The arrows did not move the colour sequence either.
        const WindowId screen = Continue(ContinueBy::Space);
        ASSERT_NE(screen, 0u);
        const Rect monitor = Server().Monitors()[0];
        ASSERT_TRUE(Shows(monitor, kSkyBlue));
        X().PressKey("Right");
        EXPECT_TRUE(Shows(monitor, kSilver)) << "the first Right after Continue";
    }

    TEST_F(InstructionWindow, ResizingMovesAndResizesNoControl)
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        const WindowId w = Instruction();
        // Painted, and where it stays: the program places the window once more when its frame
        // becomes known, which on a loaded machine comes late.
        const auto settled = Settled(
            [&] { return X().Geometry(w); }, std::equal_to<> {}, 500ms, kDefaultTimeout, 5ms);
        ASSERT_TRUE(settled) << "the instruction window does not stay put: " << X().Geometry(w);
        const Rect client = *settled;
        const Image before = X().Grab(client);

        X().ResizeClient(w, client.width + 200, client.height + 100);
        ASSERT_TRUE(
            WaitUntil([&] { return X().Geometry(w).width == client.width + 200; }, kShowTimeout))
            << "the window manager did not resize the window: " << X().Geometry(w);
        std::this_thread::sleep_for(500ms); // repainted
        // The window manager may move the window as it resizes it: compare from its corner.
        const Rect now = X().Geometry(w);
        const Image after = X().Grab({ now.x, now.y, client.width, client.height });
        EXPECT_TRUE(after == before) << "the label or the button moved: " << Keep(before, "before")
                                     << " " << Keep(after, "after");
    }

} // namespace
} // namespace display
