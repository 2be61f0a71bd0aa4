// Colours to pixel values through a visual's channel masks: every depth a monitor is driven at
// has its own layout, and a value composed for one shows a wrong colour on another. And the size
// of a one-colour buffer that a compositor stretches over a window.

#include "vcl/qt/PixelFormat.h"

#include <cctype>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

// Channel masks of one pixel layout, passed to pixel::Compose in the order red, green, blue. The
// name only labels messages and tests.
struct Visual {
    const char* name;
    std::uint32_t red, green, blue;
};

constexpr Visual kDepth24 { "24 bits", 0xff0000, 0x00ff00, 0x0000ff };
// Red takes bits 20 to 29, green 10 to 19 and blue 0 to 9. The top two bits belong to no mask, so
// white is 0x3fffffff.
constexpr Visual kDepth30 { "30 bits", 0x3ff00000, 0x000ffc00, 0x000003ff };
// Green has six bits and the others five, so a grey gives unequal channel values: silver's 192
// becomes 23 in red and blue but 47 in green.
constexpr Visual kDepth16 { "16 bits", 0xf800, 0x07e0, 0x001f };
// The widths of kDepth24 with red and blue exchanged: code that assumed red on top would give sky
// blue as 0xa6caf0 here instead of 0xf0caa6.
constexpr Visual kBgr24 { "24 bits, blue high", 0x0000ff, 0x00ff00, 0xff0000 };

struct PixelCase {
    const char* name;
    Visual visual;
    std::uint8_t r, g, b;
    std::uint32_t pixel;
};

void PrintTo(const PixelCase& c, std::ostream* os)
{
    *os << c.name << " on " << c.visual.name;
}

class ComposeTest : public ::testing::TestWithParam<PixelCase> { };

TEST_P(ComposeTest, GivesTheNearestValueOfEachChannelInItsPlace)
{
    const PixelCase& c = GetParam();
    EXPECT_EQ(pixel::Compose(c.r, c.g, c.b, c.visual.red, c.visual.green, c.visual.blue), c.pixel)
        << c.name << " on " << c.visual.name;
}

// 10-bit channels: 166 * 1023 / 255 = 665.96 -> 666, 202 -> 810.4 -> 810, 240 -> 962.8 -> 963,
// 192 -> 770.3 -> 770.
// 5-6-5: 166 * 31 / 255 = 20.18 -> 20, 202 * 63 / 255 = 49.9 -> 50, 240 * 31 / 255 = 29.18 -> 29.
INSTANTIATE_TEST_SUITE_P(Visuals, ComposeTest,
    ::testing::Values(PixelCase { "sky blue", kDepth24, 166, 202, 240, 0xa6caf0 },
        PixelCase { "white", kDepth24, 255, 255, 255, 0xffffff },
        PixelCase { "sky blue", kDepth30, 166, 202, 240, (666u << 20) | (810u << 10) | 963u },
        PixelCase { "silver", kDepth30, 192, 192, 192, (770u << 20) | (770u << 10) | 770u },
        PixelCase { "white", kDepth30, 255, 255, 255, 0x3fffffff },
        PixelCase { "red", kDepth30, 255, 0, 0, 0x3ff00000 },
        PixelCase { "black", kDepth30, 0, 0, 0, 0 },
        PixelCase { "sky blue", kDepth16, 166, 202, 240, (20u << 11) | (50u << 5) | 29u },
        PixelCase { "yellow", kDepth16, 255, 255, 0, 0xffe0 },
        PixelCase { "silver", kDepth16, 192, 192, 192, (23u << 11) | (47u << 5) | 23u },
        PixelCase { "red", kBgr24, 255, 0, 0, 0x0000ff },
        PixelCase { "sky blue", kBgr24, 166, 202, 240, 0xf0caa6 }),
    [](const auto& info) {
        std::string name = std::string(info.param.visual.name) + "_" + info.param.name;
        // GoogleTest names take letters, digits and underscores, so red on kBgr24 becomes
        // 24_bits__blue_high_red. The cast is needed because isalnum is undefined for negative
        // values.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(Channel, TakesNothingFromAMaskThatIsNotOneRunOfBits)
{
    EXPECT_EQ(pixel::Channel(255, 0), 0u);
    // Bits 1 and 3 are set with a gap at bit 2, so even a full 255 must contribute nothing.
    EXPECT_EQ(pixel::Channel(255, 0b1010), 0u);
}

struct SideCase {
    const char* name;
    int window, scale, side;
};

void PrintTo(const SideCase& c, std::ostream* os)
{
    *os << c.name;
}

class StretchedSideTest : public ::testing::TestWithParam<SideCase> { };

TEST_P(StretchedSideTest, IsSmallAndScaledByAPowerOfTwoWherePossible)
{
    const SideCase& c = GetParam();
    const int side = pixel::StretchedSide(c.window, c.scale);
    EXPECT_EQ(side, c.side);
    EXPECT_EQ(side % c.scale, 0) << "a buffer's size is a multiple of its scale";
    // Leaves out the cases without an exact reduction: 4319 falls back to 1024, and windows of 10
    // and 0 get buffers larger than themselves.
    if (side < 1024 && c.window >= side) {
        const int ratio = c.window / side;
        EXPECT_EQ(c.window % side, 0);
        // Clearing the lowest set bit leaves 0 just for a power of two: 1920 / 120 = 16, and 16 &
        // 15 is 0.
        EXPECT_EQ(ratio & (ratio - 1), 0) << "scaled by " << ratio << ", not a power of two";
    }
}

// The sides in the table are halved until the next half would be below 64 (120 to 60), not whole
// (683), or no multiple of the scale (270 at scale 2 to 135).
INSTANTIATE_TEST_SUITE_P(Sides, StretchedSideTest,
    ::testing::Values(SideCase { "1920 wide", 1920, 1, 120 },
        SideCase { "1080 high", 1080, 1, 135 }, SideCase { "3840 wide", 3840, 1, 120 },
        SideCase { "4320 high", 4320, 1, 135 }, SideCase { "7680 wide", 7680, 1, 120 },
        SideCase { "1366 wide", 1366, 1, 683 }, SideCase { "768 high", 768, 1, 96 },
        SideCase { "2160 high at scale 2", 2160, 2, 270 },
        SideCase { "3240 high at scale 3", 3240, 3, 405 },
        SideCase { "4320 high at scale 4", 4320, 4, 540 },
        SideCase { "odd 4319 high", 4319, 1, 1024 }, SideCase { "odd 1023 high", 1023, 1, 1023 },
        SideCase { "tiny 10", 10, 1, 80 }, SideCase { "nothing yet", 0, 1, 64 }),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
