/*
 * Checks how a colour sequence answers key presses: Right and Left step through six fixed colours
 * and stop at the ends, Escape asks to quit, and the other keys tried do nothing. Walks are tables
 * of key, expected colour and expected position, replayed on one sequence, so each row builds on
 * the rows before it. Keys that must not step run as a parameterised test starting from position
 * 2.
 */
#include "core/ColorSequence.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct Step {
    WORD key;
    TColor color;
    int position;
};

// Runs the keys on a fresh sequence and checks the colour and position after each one.
void ExpectWalk(const std::vector<Step>& steps)
{
    TColorSequence seq;
    int n = 0;
    for (const auto& s : steps) {
        const auto r = seq.HandleKey(s.key);
        EXPECT_EQ(r.Action, kaShowColor) << "step " << n;
        EXPECT_EQ(r.Color, s.color) << "step " << n;
        EXPECT_EQ(seq.Position, s.position) << "step " << n;
        ++n;
    }
}

TEST(ColorSequence, ColoursHaveTheirExactValuesInOrder)
{
    // TColor is laid out as 0x00BBGGRR, so 0x00F0CAA6 is red 0xA6 = 166, green 0xCA = 202, blue
    // 0xF0 = 240.
    const std::vector<TColor> expected { 0x00FFFFFF, 0x00C0C0C0, 0x000000FF, 0x00F0CAA6, 0x0000FFFF,
        0x00000000 };
    // Stops here on a size mismatch, as the loop would index past the end of a shorter list.
    ASSERT_EQ(TColorSequence::Colors.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(TColorSequence::Colors[i], expected[i]) << "entry " << i;
    EXPECT_EQ(clSkyBlue, RGB(166, 202, 240));
}

TEST(ColorSequence, StartsAtWhite)
{
    EXPECT_EQ(TColorSequence {}.Position, 0);
}

TEST(ColorSequence, FirstRightShowsSilverAndFirstLeftShowsWhite)
{
    ExpectWalk({ { VK_RIGHT, clSilver, 1 } });
    // A new sequence, so this starts at 0 again; Left there still reports kaShowColor.
    ExpectWalk({ { VK_LEFT, clWhite, 0 } });
}

TEST(ColorSequence, CompleteWalkClampsAtBothEnds)
{
    ExpectWalk({
        { VK_RIGHT, clSilver, 1 },
        { VK_RIGHT, clRed, 2 },
        { VK_RIGHT, clSkyBlue, 3 },
        { VK_RIGHT, clYellow, 4 },
        { VK_RIGHT, clBlack, 5 },
        { VK_RIGHT, clBlack, 5 },
        { VK_LEFT, clYellow, 4 },
        { VK_LEFT, clSkyBlue, 3 },
        { VK_LEFT, clRed, 2 },
        { VK_LEFT, clSilver, 1 },
        { VK_LEFT, clWhite, 0 },
        { VK_LEFT, clWhite, 0 },
    });
}

TEST(ColorSequence, RightRightLeftGoesBackOne)
{
    ExpectWalk({ { VK_RIGHT, clSilver, 1 }, { VK_RIGHT, clRed, 2 }, { VK_LEFT, clSilver, 1 } });
}

TEST(ColorSequence, StepsAtTheEndsKeepPosition)
{
    TColorSequence seq;
    seq.Position = 5;
    EXPECT_EQ(seq.StepForward(), clBlack);
    EXPECT_EQ(seq.Position, 5);
    seq.Position = 0;
    EXPECT_EQ(seq.StepBack(), clWhite);
    EXPECT_EQ(seq.Position, 0);
}

struct KeyCase {
    const char* name;
    WORD key;
    TKeyAction action;
};

// GoogleTest finds this through argument-dependent lookup and shows the name in place of raw
// bytes.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeysThatDoNotStep : public ::testing::TestWithParam<KeyCase> { };

// From the middle of the list, so that a wrong step in either direction shows.
TEST_P(KeysThatDoNotStep, LeavePositionAlone)
{
    const auto c = GetParam();
    TColorSequence seq;
    seq.Position = 2;
    EXPECT_EQ(seq.HandleKey(c.key).Action, c.action);
    EXPECT_EQ(seq.Position, 2);
}

// The +256 cases keep a real key in the low byte (VK_RIGHT is 0x27, giving 0x127), so they fail if
// the key is cut to 8 bits before it is compared. Names become test name suffixes, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, KeysThatDoNotStep,
    ::testing::Values(KeyCase { "escape", VK_ESCAPE, kaQuit }, KeyCase { "up", VK_UP, kaNone },
        KeyCase { "down", VK_DOWN, kaNone }, KeyCase { "enter", VK_RETURN, kaNone },
        KeyCase { "space", VK_SPACE, kaNone }, KeyCase { "letter_a", 'A', kaNone },
        KeyCase { "zero", 0, kaNone }, KeyCase { "right_plus_256", VK_RIGHT + 256, kaNone },
        KeyCase { "left_plus_256", VK_LEFT + 256, kaNone },
        KeyCase { "escape_plus_256", VK_ESCAPE + 256, kaNone },
        KeyCase { "right_in_high_byte", VK_RIGHT << 8, kaNone },
        KeyCase { "all_bits", 0xFFFF, kaNone }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
