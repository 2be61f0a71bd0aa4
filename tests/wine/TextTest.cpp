// The instruction window's face as Wine draws it: the label's two lines of bold text above the
// focused button, on the system's button face.

#include "WineSession.h"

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

} // namespace
} // namespace wine
