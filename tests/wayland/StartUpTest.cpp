// The instruction window as sway shows it: whose it is, its title, and where sway puts it.

#include "SwaySession.h"

#include <iostream>

namespace wayland {
namespace {

    class StartUpTest : public SwaySession, public ::testing::WithParamInterface<Platform> { };

    TEST_P(StartUpTest, InstructionWindowIsTheProgramsWithAnEmptyTitle)
    {
        ASSERT_NO_FATAL_FAILURE(Start(GetParam()));
        const View& w = Instruction();
        // On Wayland the app id, under Xwayland WM_CLASS: what sway and window lists match to
        // deadpixels.desktop.
        EXPECT_EQ(w.appId, "deadpixels") << w;
        // The caption is empty, so the title must be too. Qt's Wayland plugin puts the
        // program's name into an empty title, which sway then shows in the title bar.
        EXPECT_EQ(w.title, "") << w;
        EXPECT_EQ(w.output, "HEADLESS-1") << w;
        EXPECT_TRUE(w.visible) << w;

        // Where the window goes is sway's decision. It tiles every window that has no parent
        // and no fixed size: the window fills the workspace below sway's title bar, and the
        // design's 666x142 at 270,483 does not apply. It floats a window of fixed size,
        // centred on the output, and then the size must be the design's.
        const Output out = Compositor().OutputNamed(w.output);
        std::cout << "sway placed the instruction window " << (w.floating ? "floating" : "tiled")
                  << ": " << w.content << " inside " << w.rect << " on " << out.name << " "
                  << out.rect << std::endl;
        if (w.floating) {
            EXPECT_EQ(w.content.width, 666) << w;
            EXPECT_EQ(w.content.height, 142) << w;
        } else {
            EXPECT_EQ(w.rect.x, out.rect.x) << w;
            EXPECT_EQ(w.rect.width, out.rect.width) << w;
            EXPECT_EQ(w.rect.y + w.rect.height, out.rect.y + out.rect.height) << w;
            EXPECT_GT(w.content.width, 666) << w;
            EXPECT_GT(w.content.height, 142) << w;
        }
    }

    INSTANTIATE_TEST_SUITE_P(Sway, StartUpTest,
        ::testing::Values(Platform::Wayland, Platform::Xwayland),
        [](const auto& info) { return Name(info.param); });

} // namespace
} // namespace wayland
