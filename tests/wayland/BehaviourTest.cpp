// The behaviours every backend runs (../behaviour), here on sway, with the program on Qt's
// Wayland platform and on sway's Xwayland: the rows sway can run, one test each.

#include "SwayBackend.h"

#include <tuple>

namespace wayland {
namespace {

    // The rows left out, and why:
    //  - StartUp, MinimiseAndRestoreThroughTheTaskBarEntry, TestScreenOnTheSecondMonitor: the
    //    instruction window's place is sway's to choose (it tiles it, or floats it centred), so
    //    the design's place does not hold; sway has no minimised state and no task bar. Where
    //    sway puts the window and the test screen on two outputs are StartUpTest and
    //    TwoOutputsTest.
    //  - CloseBeforeContinueByAltF4, CloseBeforeContinueByWindowMenu: every close on sway is
    //    the one `kill` (see SwayBackend::Close), so the two would be the same run twice.
    const std::vector<std::string> kOnSway {
        "ContinueByClick",
        "ContinueBySpace",
        "ContinueByReturn",
        "WalkToBlackAndBackThenEscape",
        "HeldRightRunsToBlack",
        "ModifiersAndOtherKeys",
        "RefusedClosesThenEscape",
        "KeysOnTheInstructionsChangeNothing",
    };

    // Under Xwayland the program is Qt's xcb platform on an X server, which takes keys as
    // under openbox (display.Openbox/...), where these rows run: the walk, a held key (which
    // the X server repeats itself, as any X server does), modifiers and other keys, keys on the
    // instruction window. On Wayland only, so that the wayland label takes no longer than it
    // did.
    const std::vector<std::string> kOnWaylandOnly {
        "WalkToBlackAndBackThenEscape",
        "HeldRightRunsToBlack",
        "ModifiersAndOtherKeys",
        "KeysOnTheInstructionsChangeNothing",
    };

    // Under Xwayland the click comes through sway's pointer into the X server, a way of its own.
    // On Wayland the walk continues by a click and checks first all that this row checks.
    const std::vector<std::string> kOnXwaylandOnly {
        "ContinueByClick",
    };

    using Case = std::tuple<Platform, behaviour::Behaviour>;

    std::vector<Case> SwayCases()
    {
        std::vector<Case> cases;
        for (const Platform platform : { Platform::Wayland, Platform::Xwayland })
            for (const behaviour::Behaviour& row : behaviour::Named(kOnSway))
                if (!behaviour::Listed(
                        platform == Platform::Wayland ? kOnXwaylandOnly : kOnWaylandOnly, row.name))
                    cases.push_back({ platform, row });
        return cases;
    }

    class Behaviour : public SwayBackend, public ::testing::WithParamInterface<Case> { };

    TEST_P(Behaviour, Holds)
    {
        const auto& [platform, row] = GetParam();
        Run(row, platform);
    }

    INSTANTIATE_TEST_SUITE_P(
        Sway, Behaviour, ::testing::ValuesIn(SwayCases()), [](const auto& info) {
            return Name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
        });

} // namespace
} // namespace wayland
