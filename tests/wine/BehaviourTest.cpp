// The behaviours every backend runs (../behaviour), here on the Wine session under openbox and
// xfwm4: the table but the rows below, one test a behaviour, the two-monitor one on Xorg's dummy
// driver with two outputs (Wine reads monitors from RandR outputs, which Xvfb has one of). Minimise
// and restore runs each way of minimising (the frame's button Wine draws, the window manager's
// WM_CHANGE_STATE) with each way back (the owner's entry, the instruction window itself).
//
// The three rows of Continue alone are left out here, each a Wine prefix and a server the run
// need not pay for: every way of Continue is checked on its way by a row that continues so (a
// click by the walk's, Space by the held key's and the other keys', Return by the refused
// closes'). So is KeysOnTheInstructionsChangeNothing: what the keys do once the instruction
// window has them is the program's alone, which the Windows API's backend sees under Wine on
// both desktops (WindowsApi.Behaviour), and that it has them is every row's start.

#include "WineBackend.h"

namespace wine {
namespace {

    struct Row {
        Desktop desktop;
        behaviour::Behaviour behaviour;
        Ways ways;
    };

    std::string Name(const Row& r)
    {
        std::string name = std::string(r.desktop.name) + "_" + r.behaviour.name;
        if (r.ways.minimise == MinimiseBy::WindowManager)
            name += "_WindowManager";
        if (r.ways.activate == ActivateBy::Instruction)
            name += "_ActivateInstructionWindow";
        return name;
    }

    // A failure names the row, not its bytes.
    void PrintTo(const Row& r, std::ostream* os)
    {
        *os << Name(r);
    }

    // The rows left out, as above.
    const std::vector<std::string> kLeftOut { "ContinueByClick", "ContinueBySpace",
        "ContinueByReturn", "KeysOnTheInstructionsChangeNothing" };

    std::vector<Row> Rows()
    {
        behaviour::Named(kLeftOut); // each a row's name
        std::vector<Row> rows;
        for (const Desktop& desktop : { kOpenbox, kXfwm4 })
            for (const behaviour::Behaviour& b : behaviour::Behaviours()) {
                if (behaviour::Listed(kLeftOut, b.name))
                    continue;
                if (b.name != "MinimiseAndRestoreThroughTheTaskBarEntry") {
                    rows.push_back({ desktop, b, {} });
                    continue;
                }
                for (const MinimiseBy minimise :
                    { MinimiseBy::FramesButton, MinimiseBy::WindowManager })
                    for (const ActivateBy activate : { ActivateBy::Owner, ActivateBy::Instruction })
                        rows.push_back({ desktop, b, Ways { minimise, activate } });
            }
        return rows;
    }

    class Behaviour : public WineBackend, public ::testing::WithParamInterface<Row> { };

    TEST_P(Behaviour, Holds)
    {
        const Row& row = GetParam();
        XServerOptions options = Options(row.desktop.wm);
        if (row.behaviour.monitors > 1) {
            const XServerOptions two = XServerOptions::TwoMonitors();
            options.width = two.width;
            options.height = two.height;
            options.monitors = two.monitors;
            options.server = ServerKind::XorgDummy;
        }
        Run(row.behaviour, options, row.ways);
    }

    INSTANTIATE_TEST_SUITE_P(Wine, Behaviour, ::testing::ValuesIn(Rows()),
        [](const ::testing::TestParamInfo<Row>& info) { return Name(info.param); });

} // namespace
} // namespace wine
