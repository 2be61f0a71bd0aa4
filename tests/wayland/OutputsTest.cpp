// Which output the test screen covers, and that it covers every physical pixel of a scaled
// one.

#include "SwaySession.h"

#include <optional>
#include <ostream>
#include <string>
#include <tuple>

namespace wayland {
namespace {

    using kit::WaitUntil;

    struct Placement {
        const char* name;
        std::optional<std::string> moveTo; // where the instruction window is moved first
        std::string expected; // the output the test screen must cover
    };
    void PrintTo(const Placement& p, std::ostream* os)
    {
        *os << p.name;
    }

    const Placement kPlacements[] {
        { "StaysOnFirst", std::nullopt, "HEADLESS-1" },
        { "MovedToSecond", "HEADLESS-2", "HEADLESS-2" },
    };

    class TwoOutputsTest : public SwaySession,
                           public ::testing::WithParamInterface<std::tuple<Platform, Placement>> {
    };

    TEST_P(TwoOutputsTest, TestScreenCoversTheOutputThatShowedTheInstructions)
    {
        const auto& [platform, placement] = GetParam();
        SwayOptions two;
        two.outputs = { OutputOptions {}, OutputOptions {} };
        ASSERT_NO_FATAL_FAILURE(Start(platform, two));
        ASSERT_EQ(Instruction().output, "HEADLESS-1") << Instruction();
        if (placement.moveTo) {
            // As a user moves a window to the other monitor and follows it there.
            const std::string con = "[con_id=" + std::to_string(Instruction().id) + "] ";
            Compositor().Command(con + "move container to output " + *placement.moveTo);
            Compositor().Command(con + "focus");
            const bool moved = WaitUntil([&] {
                const auto w = Find(Instruction().id);
                return w && w->output == *placement.moveTo;
            });
            ASSERT_TRUE(moved) << "sway did not move the instruction window; " << DescribeViews();
            ASSERT_TRUE(InstructionTakesKeys());
        }
        const auto screen = Continue();
        ASSERT_TRUE(screen);
        const Output out = Compositor().OutputNamed(placement.expected);
        EXPECT_EQ(screen->output, out.name) << *screen;
        EXPECT_EQ(screen->content, out.rect) << *screen;
        EXPECT_TRUE(Shows(out.name, kSkyBlue));
        const std::string other = out.name == "HEADLESS-1" ? "HEADLESS-2" : "HEADLESS-1";
        const Image rest = Compositor().Grab(other);
        EXPECT_EQ(rest.CountOther(kSkyBlue), std::size_t(rest.Width()) * rest.Height())
            << "the test screen shows on " << other << " too; picture "
            << Keep(rest, other + "-shows-test-screen");
    }

    INSTANTIATE_TEST_SUITE_P(Sway, TwoOutputsTest,
        ::testing::Combine(::testing::Values(Platform::Wayland, Platform::Xwayland),
            ::testing::ValuesIn(kPlacements)),
        [](const auto& info) {
            return Name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
        });

    // On an output scaled by 1.25 or 2 the program paints in logical pixels and sway scales
    // them: every physical pixel must still be the colour, edges included.
    class ScaleTest : public SwaySession, public ::testing::WithParamInterface<double> { };

    TEST_P(ScaleTest, TestScreenCoversEveryPhysicalPixel)
    {
        SwayOptions scaled;
        scaled.outputs = { OutputOptions { 1920, 1080, GetParam() } };
        ASSERT_NO_FATAL_FAILURE(Start(Platform::Wayland, scaled));
        const auto screen = Continue();
        ASSERT_TRUE(screen);
        const Output out = Compositor().OutputNamed("HEADLESS-1");
        EXPECT_EQ(screen->content, out.rect) << *screen;
        const Image shot = Compositor().Grab(out.name);
        EXPECT_EQ(shot.Width(), 1920);
        EXPECT_EQ(shot.Height(), 1080);
        EXPECT_TRUE(Shows(out.name, kSkyBlue));
        Press("Right");
        EXPECT_TRUE(Shows(out.name, kSilver));
    }

    INSTANTIATE_TEST_SUITE_P(Sway, ScaleTest, ::testing::Values(1.25, 2.0), [](const auto& info) {
        return info.param == 2.0 ? std::string("Scale2") : std::string("Scale1_25");
    });

} // namespace
} // namespace wayland
