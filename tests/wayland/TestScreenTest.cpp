// The test screen on sway: the colour walk, and the test screen over the output under
// Xwayland, run after run, with the program on Qt's Wayland platform and on xcb under sway's
// Xwayland. Every pixel of the output is judged. Continue, the refused closes and Escape are
// behaviours of the suite (BehaviourTest.cpp).

#include "SwaySession.h"

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace wayland {
namespace {

    const std::vector<Platform> kPlatforms { Platform::Wayland, Platform::Xwayland };
    constexpr const char* kOutput = "HEADLESS-1";

    struct Step {
        const char* key;
        Rgb colour; // what the whole output shows after the key
    };

    struct Walk {
        const char* name;
        std::vector<Step> steps; // from the sky blue that Continue shows
    };
    void PrintTo(const Walk& w, std::ostream* os)
    {
        *os << w.name;
    }

    const std::vector<Walk> kWalks {
        { "RightToBlackAndLeftBackToWhite",
            { { "Right", kSilver }, { "Right", kRed }, { "Right", kSkyBlue }, { "Right", kYellow },
                { "Right", kBlack }, { "Right", kBlack }, { "Left", kYellow }, { "Left", kSkyBlue },
                { "Left", kRed }, { "Left", kSilver }, { "Left", kWhite } } },
        { "FirstLeftShowsWhite", { { "Left", kWhite }, { "Left", kWhite }, { "Right", kSilver } } },
    };

    class WalkTest : public SwaySession,
                     public ::testing::WithParamInterface<std::tuple<Platform, Walk>> { };

    TEST_P(WalkTest, EachKeyShowsItsColourOnEveryPixel)
    {
        const auto& [platform, walk] = GetParam();
        ASSERT_NO_FATAL_FAILURE(Start(platform));
        ASSERT_TRUE(Continue());
        ASSERT_TRUE(Shows(kOutput, kSkyBlue));
        Rgb shown = kSkyBlue;
        for (std::size_t i = 0; i < walk.steps.size(); ++i) {
            const Step& step = walk.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + step.key);
            Press(step.key);
            // A key that keeps the colour must not flash another one either.
            ASSERT_TRUE(
                step.colour == shown ? Keeps(kOutput, step.colour) : Shows(kOutput, step.colour));
            shown = step.colour;
        }
    }

    INSTANTIATE_TEST_SUITE_P(Sway, WalkTest,
        ::testing::Combine(::testing::ValuesIn(kPlatforms), ::testing::ValuesIn(kWalks)),
        [](const auto& info) {
            return Name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
        });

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
