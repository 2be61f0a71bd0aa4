// The Windows program as it opens under Wine: the instruction window's frame, caption, face,
// text and focus; the title and icon on the application's owner window, which is what task
// bars list; and closing the instruction window before Continue.

#include "WineSession.h"

#include <cmath>
#include <thread>

namespace wine {
namespace {

    // GetSysColor(COLOR_BTNFACE) under Wine's default theme.
    constexpr Rgb kButtonFace { 245, 245, 245 };

    // How heavy strokes look: near-black pixels per run of them along the rows. Smoothing's pale
    // edges do not count: a bold whose stems come out as one dark column and a pale one reads as
    // regular, and measures as one.
    double StrokeWidth(const Image& image)
    {
        long dark = 0, runs = 0;
        for (int y = 0; y < image.Height(); ++y) {
            bool inRun = false;
            for (int x = 0; x < image.Width(); ++x) {
                const Rgb p = image.At(x, y);
                const bool ink = p.r < 110 && p.g < 110 && p.b < 110;
                dark += ink;
                runs += ink && !inRun;
                inRun = ink;
            }
        }
        return runs ? double(dark) / double(runs) : 0;
    }

    // Whether a row between from and to is dotted: dark and light pixels taking turns along
    // most of its length, as a focus frame is drawn.
    bool HasDottedRow(const Image& image, int from, int to)
    {
        const auto dark = [](Rgb p) { return p.r < 110 && p.g < 110 && p.b < 110; };
        for (int y = from; y < to; ++y) {
            int turns = 0;
            for (int x = 1; x < image.Width(); ++x)
                turns += dark(image.At(x, y)) != dark(image.At(x - 1, y));
            if (turns > image.Width() * 3 / 4)
                return true;
        }
        return false;
    }

    // One picture of _NET_WM_ICON (width, height, then ARGB pixels): its size, and how many of
    // its pixels are white, dark and orange, the icon's ground, monitor and leaf.
    struct IconPicture {
        long width = 0, height = 0;
        int white = 0, dark = 0, orange = 0;
    };

    std::vector<IconPicture> IconPictures(const std::vector<long>& data)
    {
        std::vector<IconPicture> out;
        std::size_t at = 0;
        while (at + 2 <= data.size()) {
            IconPicture p { data[at], data[at + 1] };
            const std::size_t n = std::size_t(p.width * p.height);
            if (p.width <= 0 || p.height <= 0 || at + 2 + n > data.size())
                break;
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned long v = static_cast<unsigned long>(data[at + 2 + i]);
                const int a = int(v >> 24 & 0xff), r = int(v >> 16 & 0xff), g = int(v >> 8 & 0xff),
                          b = int(v & 0xff);
                if (a < 128)
                    continue;
                p.white += r > 230 && g > 230 && b > 230;
                p.dark += r < 80 && g < 80 && b < 80;
                p.orange += r > 200 && g > 80 && g < 200 && b < 90;
            }
            out.push_back(p);
            at += 2 + n;
        }
        return out;
    }

    class StartUp : public WineSession, public ::testing::WithParamInterface<Desktop> { };

    TEST_P(StartUp, InstructionWindowInItsFrameUnderTheOwnerThatCarriesTitleAndIcon)
    {
        ASSERT_NO_FATAL_FAILURE(Start(Options(GetParam().wm)));
        const WindowId w = Instruction();

        // Wine draws the frame itself: the X window is the outer frame.
        EXPECT_TRUE(WaitUntil([&] { return X().FrameGeometry(w) == kInstructionFrame; }, 3s))
            << "outer frame at " << X().FrameGeometry(w) << ", expected " << kInstructionFrame
            << "; " << DescribeWindows();
        EXPECT_EQ(X().Geometry(w), kInstructionFrame) << "Wine did not draw the frame itself";
        EXPECT_EQ(X().TextProperty(w, "_NET_WM_NAME").value_or("(none)"), "");
        EXPECT_EQ(X().TextProperty(w, "WM_NAME").value_or("(none)"), "");

        // The owner: the window a task bar lists, under the program's title; the instruction
        // window stays out of the task bar.
        ASSERT_NE(Owner(), 0u) << "no owner window; " << DescribeWindows();
        EXPECT_EQ(X().TextProperty(Owner(), "_NET_WM_NAME").value_or("(none)"), kTitle);
        const auto transient = X().CardinalProperty(w, "WM_TRANSIENT_FOR");
        EXPECT_EQ(transient, std::vector<long> { long(Owner()) })
            << "the instruction window is not owned by the application's window";
        const auto ownerState = X().NetWmState(Owner());
        EXPECT_EQ(std::count(ownerState.begin(), ownerState.end(), "_NET_WM_STATE_SKIP_TASKBAR"), 0)
            << "the owner window is kept out of the task bar";
        const auto state = X().NetWmState(w);
        EXPECT_EQ(std::count(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), 1)
            << "the instruction window would get a task bar entry of its own, without a title";
        EXPECT_FALSE(IsFullScreen(X(), w));

        // The icon, as the task bar and Alt+Tab draw it: the sizes Windows asks for, each the
        // program's picture (white ground, dark monitor, orange leaf).
        const auto pictures = IconPictures(X().CardinalProperty(Owner(), "_NET_WM_ICON"));
        ASSERT_FALSE(pictures.empty()) << "no _NET_WM_ICON on the owner window";
        bool big = false, small = false;
        for (const auto& p : pictures) {
            big = big || (p.width == 32 && p.height == 32);
            small = small || (p.width == 16 && p.height == 16);
            const long n = p.width * p.height;
            EXPECT_GT(p.white, n / 6) << "icon " << p.width << "x" << p.height;
            EXPECT_GT(p.dark, n / 10) << "icon " << p.width << "x" << p.height;
            EXPECT_GT(p.orange, 0) << "icon " << p.width << "x" << p.height << " has no leaf";
        }
        EXPECT_TRUE(big && small) << "the icon lacks 32x32 or 16x16";

        // Only these two: no test screen yet, nothing else a moment later.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(ViewableWindows().size(), 2u) << DescribeWindows();
        EXPECT_TRUE(WaitUntil([&] { return X().FocusedWindow() == w; }, 3s))
            << "the instruction window does not have the keyboard focus";
        EXPECT_EQ(X().ActiveWindow(), w);
    }

    INSTANTIATE_TEST_SUITE_P(Wine, StartUp, ::testing::Values(kOpenbox, kXfwm4),
        [](const auto& info) { return std::string(info.param.name); });

    // The text at 96 DPI under both window managers, and at 144 DPI, where the program scales
    // its fonts with the rest of the design.
    class Text : public WineSession,
                 public ::testing::WithParamInterface<std::tuple<Desktop, int>> { };

    TEST_P(Text, TwoLinesOfBoldTextAboveTheFocusedButtonOnTheSystemsButtonFace)
    {
        const auto& [desktop, dpi] = GetParam();
        ASSERT_NO_FATAL_FAILURE(Start(Options(desktop.wm), { .dpi = dpi }));
        WaitSettled();
        const Rect button = ButtonOnScreen();
        const Rect client = ClientOnScreen();
        const Rect label { client.x, client.y, client.width, button.y - client.y - 2 };
        // The client's corners show the face once the window is painted.
        Image window;
        const bool painted = WaitUntil(
            [&] {
                window = X().Grab(client);
                return window.At(0, client.height - 1) == kButtonFace
                    && window.At(client.width - 1, client.height - 1) == kButtonFace
                    && TextLines(X().Grab(label)) > 0;
            },
            5s, 20ms);
        ASSERT_TRUE(painted) << "the client area is not the system's button face (245,245,245) "
                                "with text; picture "
                             << Keep(window, "client");
        const Image text = X().Grab(label);
        EXPECT_EQ(TextLines(text), 2)
            << "the label should wrap to two lines; picture " << Keep(text, "label");
        // Bold 24-pixel text (36 at 144 DPI): a good share of the label is ink.
        std::size_t ink = 0;
        for (int y = 0; y < text.Height(); ++y)
            for (int x = 0; x < text.Width(); ++x) {
                const Rgb p = text.At(x, y);
                ink += p.r < 110 && p.g < 110 && p.b < 110;
            }
        EXPECT_GT(ink, std::size_t(text.Width() * text.Height() / 12))
            << "the label's text is too thin for 24-pixel bold; picture " << Keep(text, "label");
        // The button has the keyboard focus: Windows draws its dotted focus frame 3 px inside
        // the edges at either resolution, and the caption inside that.
        const Image inside
            = X().Grab({ button.x + 2, button.y + 2, button.width - 4, button.height - 4 });
        EXPECT_TRUE(HasDottedRow(inside, 0, inside.Height() / 3)
            && HasDottedRow(inside, inside.Height() * 2 / 3, inside.Height()))
            << "no focus frame on the button; picture " << Keep(inside, "button");
        const Image caption
            = X().Grab({ button.x + 5, button.y + 5, button.width - 10, button.height - 10 });
        EXPECT_EQ(TextLines(caption), 1)
            << "the button's caption; picture " << Keep(caption, "caption");
        // The caption is bold as designed. "Продолжить" measured under Wine: at 11 pixels 1.5 in
        // a regular sans and 1.3 in the smoothed Liberation Sans Bold, 2.3 in Tahoma Bold; at 17
        // pixels (144 DPI) 2.1 in either Liberation Sans smoothed, 3.0 in its bold unsmoothed.
        const double stroke = StrokeWidth(caption);
        EXPECT_GE(stroke, dpi >= 144 ? 2.6 : 1.9)
            << "the button's caption is not bold (strokes of " << stroke
            << " dark pixels); picture " << Keep(caption, "caption");
    }

    INSTANTIATE_TEST_SUITE_P(Wine, Text,
        ::testing::Values(
            std::tuple(kOpenbox, 96), std::tuple(kXfwm4, 96), std::tuple(kOpenbox, 144)),
        [](const auto& info) {
            return std::string(std::get<0>(info.param).name) + "_"
                + std::to_string(std::get<1>(info.param)) + "Dpi";
        });

    // Before Continue a close ends the program. This also shows that Alt+F4 and the window
    // manager's close reach the program at all, without which the test screen's refusals
    // would prove nothing.
    enum class CloseBy { AltF4, WindowManager };

    class CloseBeforeContinue : public WineSession,
                                public ::testing::WithParamInterface<std::tuple<Desktop, CloseBy>> {
    };

    TEST_P(CloseBeforeContinue, EndsTheProgramAndLeavesNothing)
    {
        const auto& [desktop, how] = GetParam();
        ASSERT_NO_FATAL_FAILURE(Start(Options(desktop.wm)));
        WaitSettled();
        ASSERT_EQ(X().FocusedWindow(), Instruction()) << DescribeWindows();
        if (how == CloseBy::AltF4)
            X().PressKey("F4", { "Alt_L" });
        else
            X().CloseWindow(Instruction());
        EXPECT_TRUE(EndsCleanly());
    }

    INSTANTIATE_TEST_SUITE_P(Wine, CloseBeforeContinue,
        ::testing::Combine(::testing::Values(kOpenbox, kXfwm4),
            ::testing::Values(CloseBy::AltF4, CloseBy::WindowManager)),
        [](const auto& info) {
            return std::string(std::get<0>(info.param).name)
                + (std::get<1>(info.param) == CloseBy::AltF4 ? "_AltF4" : "_WindowManager");
        });

} // namespace
} // namespace wine
