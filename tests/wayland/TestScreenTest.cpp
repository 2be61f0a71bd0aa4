// The test screen on sway: over the whole output under Xwayland, run after run, every pixel of
// the output judged. Continue, the colour walk, a held key, modifiers, the refused closes and
// Escape are behaviours of the suite (BehaviourTest.cpp).

#include "SwaySession.h"

#include <string>

namespace wayland {
namespace {

    constexpr const char* kOutput = "HEADLESS-1";

    // Under Xwayland the program asks for full screen before its window is mapped, and sway
    // ignores that now and then (3 of 14 runs on a quiet machine, about half of them on a busy
    // one), leaving the test screen an ordinary tiled window; the program has to notice and
    // ask again. One run says little about such a race, so it runs eight times, each on a sway
    // of its own.
    class XwaylandFullScreenTest : public SwaySession,
                                   public ::testing::WithParamInterface<int> { };

    TEST_P(XwaylandFullScreenTest, TestScreenCoversTheOutput)
    {
        ASSERT_NO_FATAL_FAILURE(Start(Platform::Xwayland));
        const auto screen = Continue();
        ASSERT_TRUE(screen);
        const Output out = Compositor().OutputNamed(kOutput);
        EXPECT_EQ(screen->content, out.rect) << *screen;
        EXPECT_TRUE(Shows(kOutput, kSkyBlue));
    }

    INSTANTIATE_TEST_SUITE_P(Sway, XwaylandFullScreenTest, ::testing::Range(1, 9),
        [](const auto& info) { return "Run" + std::to_string(info.param); });

} // namespace
} // namespace wayland
