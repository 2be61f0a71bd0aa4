// What is KDE's own on Wayland: KWin draws the window decorations itself, outside the client's
// surface, and its outputs can have fractional scales.

#include "DesktopBackend.h"

#include <cmath>
#include <thread>

namespace wldesktop {
namespace {

    class KdeFrame : public Session { };

    // KWin puts its title bar above the client's surface: the outer frame is the surface plus
    // KWin's decoration (666x179 around 666x142 with Breeze). A Wayland client is never told
    // how big the compositor's decorations are, so no program can make that outer frame the
    // design's size; what the program decides is its surface, and that must be the design's
    // frame. Where the window lands is KWin's choice: no Wayland client can place its window.
    TEST_F(KdeFrame, TheSurfaceIsTheDesignsSizeAndKWinsTitleBarGoesOutsideIt)
    {
        ASSERT_NO_FATAL_FAILURE(Start());
        const auto w = Window(Instruction().handle);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->surface.width, kInstructionWidth) << *w;
        EXPECT_EQ(w->surface.height, kInstructionHeight) << *w;
        // KWin's decoration: the title bar, above the surface, as wide as it.
        EXPECT_EQ(w->frame.width, w->surface.width) << *w;
        EXPECT_GT(w->frame.height, w->surface.height) << *w;
        EXPECT_EQ(w->frame.y + w->frame.height, w->surface.y + w->surface.height) << *w;
    }

    // Output scales a user can pick in KDE's display settings. The program draws in logical
    // pixels; every physical pixel of the output must still show the colour.
    class KdeScale : public Session, public ::testing::WithParamInterface<double> { };

    TEST_P(KdeScale, TheTestScreenCoversEveryPhysicalPixel)
    {
        DesktopOptions options;
        options.scale = GetParam();
        ASSERT_NO_FATAL_FAILURE(Start(options));
        const Rect output = D().Outputs()[0];
        EXPECT_EQ(output.width, int(std::lround(options.width / options.scale)));

        const auto screen = Continue();
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->frame, output);
        // The pictures are at the output's physical size: 1920x1080 whatever the scale.
        const Image shot = D().Capture(output);
        EXPECT_EQ(shot.Width(), options.width);
        EXPECT_EQ(shot.Height(), options.height);
        EXPECT_TRUE(Shows(output, kSkyBlue));
        D().PressKey("Right");
        EXPECT_TRUE(Shows(output, kSilver));
        D().PressKey("Left");
        EXPECT_TRUE(Shows(output, kWhite));
    }

    INSTANTIATE_TEST_SUITE_P(Scales, KdeScale, ::testing::Values(1.25, 2.0),
        [](const auto& info) { return info.param == 2.0 ? "Two" : "OneAndAQuarter"; });

    // The behaviours written once for every backend, on KDE Plasma.
    INSTANTIATE_TEST_SUITE_P(
        KDE, Behaviour, ::testing::ValuesIn(DesktopBehaviours()), behaviour::TestName);
    INSTANTIATE_TEST_SUITE_P(
        DISABLED_KDE, Behaviour, ::testing::ValuesIn(OnDemandBehaviours()), behaviour::TestName);

} // namespace

std::unique_ptr<WaylandDesktop> StartDesktop(const DesktopOptions& options)
{
    return StartKWin(options);
}

} // namespace wldesktop
