// The behaviours every backend runs (../../behaviour), here on GNOME and KDE: the rows a
// Wayland desktop can run, one test each, which each desktop's test program instantiates.

#include "DesktopBackend.h"

namespace wldesktop {

namespace {

    // The rows left out, and why:
    //  - StartUp, MinimiseAndRestoreThroughTheTaskBarEntry: the instruction window's place is
    //    the desktop's to choose, and the kit's desktops have no task bar to bring a minimised
    //    window back. The start-up's app id, title and focus are Startup's, the frame's size
    //    GnomeFrame's and KdeFrame's.
    //  - ContinueByClick: the walk continues by a click and checks everything it checks.
    const std::vector<std::string> kOnTheDesktops {
        "ContinueBySpace",
        "ContinueByReturn",
        "WalkToBlackAndBackThenEscape",
        "HeldRightRunsToBlack",
        "RefusedClosesThenEscape",
        "CloseBeforeContinueByAltF4",
        "CloseBeforeContinueByWindowMenu",
        "TestScreenOnTheSecondMonitor",
    };

    // Rows that run on these desktops too, only not in every run of the suite: each test
    // starts a whole desktop (one and a half to two and a half seconds on a quiet machine,
    // before the row's own work). What these two check is how the program takes keys once it
    // has them, which Qt's Wayland platform does alike on every compositor and the sway rows
    // check on every run (../BehaviourTest.cpp); what is the desktop's own about keys (its
    // repeat for a held key, Alt+F4) runs above. They are instantiated as disabled;
    // `--gtest_also_run_disabled_tests` runs them (README.md).
    const std::vector<std::string> kOnDemand {
        "ModifiersAndOtherKeys",
        "KeysOnTheInstructionsChangeNothing",
    };

    TEST_P(Behaviour, Holds)
    {
        Run(GetParam());
    }

} // namespace

std::vector<behaviour::Behaviour> DesktopBehaviours()
{
    return behaviour::Named(kOnTheDesktops);
}

std::vector<behaviour::Behaviour> OnDemandBehaviours()
{
    return behaviour::Named(kOnDemand);
}

} // namespace wldesktop
