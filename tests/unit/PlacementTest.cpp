// Where a form's outer frame goes: on which monitor it lands, and how it is moved onto that
// monitor's work area when the design, scaled, does not fit there.

#include "vcl/Placement.h"

#include <cctype>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

void PrintTo(const TRect& r, std::ostream* os)
{
    *os << r.Width << "x" << r.Height << " at " << r.Left << "," << r.Top;
}

namespace {

// A row's name for GoogleTest: its words joined by underscores.
std::string RowName(const char* words)
{
    std::string name;
    for (const char* p = words; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// A 1366x768 monitor with a 30-pixel panel along its bottom, and a second one to its right.
constexpr TRect kWorkArea { 0, 0, 1366, 738 };
constexpr TRect kSecondWorkArea { 1366, 0, 1024, 738 };
// The instruction window's outer frame, 666x142 at 270,483, scaled by 1.25.
constexpr TRect kScaledFrame { 338, 604, 833, 178 };

struct FitCase {
    const char* name;
    TRect frame;
    TRect workArea;
    TRect placed;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name;
}

class FitOnWorkAreaTest : public ::testing::TestWithParam<FitCase> { };

TEST_P(FitOnWorkAreaTest, MovesTheFrameTheLeastNeededAndKeepsItsSize)
{
    const FitCase& c = GetParam();
    const TRect placed = FitOnWorkArea(c.frame, c.workArea);
    EXPECT_EQ(placed, c.placed);
    EXPECT_EQ(placed.Width, c.frame.Width);
    EXPECT_EQ(placed.Height, c.frame.Height);
}

INSTANTIATE_TEST_SUITE_P(Frames, FitOnWorkAreaTest,
    ::testing::Values(
        // The design at 96 DPI on a 1920x1080 monitor: where it is.
        FitCase { "fits", { 270, 483, 666, 142 }, { 0, 0, 1920, 1050 }, { 270, 483, 666, 142 } },
        FitCase { "fits exactly", kWorkArea, kWorkArea, kWorkArea },
        FitCase { "touches the bottom right corner", { 700, 596, 666, 142 }, kWorkArea,
            { 700, 596, 666, 142 } },
        // What was seen at 125 %: the lower part and the button under the panel.
        FitCase { "off the bottom", kScaledFrame, kWorkArea, { 338, 560, 833, 178 } },
        FitCase { "off the right", { 900, 100, 833, 178 }, kWorkArea, { 533, 100, 833, 178 } },
        FitCase { "off both", { 900, 700, 833, 178 }, kWorkArea, { 533, 560, 833, 178 } },
        FitCase {
            "off the left and the top", { -50, -20, 833, 178 }, kWorkArea, { 0, 0, 833, 178 } },
        FitCase { "below a panel along the top", { 300, 10, 666, 142 }, { 0, 30, 1366, 738 },
            { 300, 30, 666, 142 } },
        FitCase { "larger than the area", { 200, 300, 1500, 800 }, kWorkArea, { 0, 0, 1500, 800 } },
        FitCase { "wider only", { 200, 300, 1400, 178 }, kWorkArea, { 0, 300, 1400, 178 } },
        FitCase {
            "taller only, off the right", { 1000, 50, 500, 900 }, kWorkArea, { 866, 0, 500, 900 } },
        FitCase { "on a second monitor, off its right", { 1900, 604, 833, 178 }, kSecondWorkArea,
            { 1557, 560, 833, 178 } },
        FitCase { "on a second monitor, off to its left", { 1200, 100, 833, 178 }, kSecondWorkArea,
            { 1366, 100, 833, 178 } },
        FitCase { "larger than a second monitor's area", { 1500, 100, 1100, 800 }, kSecondWorkArea,
            { 1366, 0, 1100, 800 } }),
    [](const auto& info) { return RowName(info.param.name); });

struct MonitorCase {
    const char* name;
    TRect frame;
    std::optional<std::size_t> monitor;
};

void PrintTo(const MonitorCase& c, std::ostream* os)
{
    *os << c.name;
}

class MonitorOfFrameTest : public ::testing::TestWithParam<MonitorCase> { };

// Two monitors side by side, the second lower and smaller: 1366x768 at 0,0 and 1024x600 at
// 1366,168.
TEST_P(MonitorOfFrameTest, IsTheOneHoldingMostOfTheFrameElseTheNearest)
{
    const std::vector<TRect> monitors { { 0, 0, 1366, 768 }, { 1366, 168, 1024, 600 } };
    const MonitorCase& c = GetParam();
    EXPECT_EQ(MonitorOfFrame(c.frame, monitors), c.monitor);
}

INSTANTIATE_TEST_SUITE_P(Frames, MonitorOfFrameTest,
    ::testing::Values(MonitorCase { "on the first", { 270, 483, 666, 142 }, 0 },
        MonitorCase { "on the second", { 1500, 300, 666, 142 }, 1 },
        MonitorCase { "mostly on the first", { 1000, 300, 666, 142 }, 0 },
        MonitorCase { "mostly on the second", { 1300, 300, 666, 142 }, 1 },
        MonitorCase { "off the first to the left", { -900, 100, 666, 142 }, 0 },
        MonitorCase { "beyond the second", { 2600, 300, 666, 142 }, 1 },
        // Above the second's right half: nearer to its top than to the first's corner.
        MonitorCase { "above the second", { 2000, -400, 666, 142 }, 1 },
        MonitorCase { "below the first", { 300, 900, 666, 142 }, 0 },
        MonitorCase { "of no size, on the second", { 1400, 200, 0, 0 }, 1 }),
    [](const auto& info) { return RowName(info.param.name); });

TEST(MonitorOfFrame, IsNothingWithoutMonitors)
{
    EXPECT_EQ(MonitorOfFrame({ 270, 483, 666, 142 }, {}), std::nullopt);
}

} // namespace
