#pragma once

// The behaviours (../behaviour) on the Wine session: the Windows program under Wine, judged from
// the X side. The session is the backend: Wine's X windows and the owner window it maps for the
// application (which carries the title and the icon a task bar shows), the frame Wine draws
// itself, XTest's keys and clicks, the screen's pixels. On its way it checks what is Wine's own:
// the owner's title, icon and task bar entry at the start, the frame drawn by Wine and not by
// the window manager, the test screen mapped before the instruction window goes, and the owner
// iconic while the program is minimised.

#include "Behaviours.h"
#include "WineSession.h"
#include "XBackend.h"

#include <memory>

namespace wine {

// How the backend minimises, and what it activates as the task bar's click.
enum class MinimiseBy {
    FramesButton, // the minimise button of the frame Wine draws: Windows' own way
    WindowManager, // WM_CHANGE_STATE, as a task bar asks: Wine hears the window went iconic
};
enum class ActivateBy {
    Owner, // the program's entry: the owner window, which carries the title
    Instruction, // the instruction window, where a task bar lists that one
};
struct Ways {
    MinimiseBy minimise = MinimiseBy::FramesButton;
    ActivateBy activate = ActivateBy::Owner;
};

class WineBackend : public fixture::XBackend<WineSession> {
protected:
    // Runs one behaviour on a new server with these options, and a new program on it.
    void Run(const behaviour::Behaviour& behaviour, XServerOptions options, Ways ways = {});

public:
    bool Start() override;

    Rect ButtonInClientArea() const override;
    double Scale() const override { return WineSession::Scale(); }
    std::string ProgramName() const override;

    std::vector<std::uint32_t> Pixels(const Rect& area) override;

    bool Minimise() override;
    void ActivateTaskBarEntry() override;
    bool WaitInstructionBack() override;

    bool Running() const override { return App().Running(); }
    ::testing::AssertionResult EndsCleanly() override { return WineSession::EndsCleanly(); }

protected:
    void PressContinueOnce(ContinueBy how) override;
    // The program's windows that are shown, other than the test screen and the owner (which
    // Wine keeps mapped as 1x1 under whichever window was shown last).
    std::vector<WindowId> OtherShownWindows() const override;
    std::string DescribeState() const override { return DescribeWindows(); }
    ::testing::AssertionResult AfterRefusedClose() const override;

private:
    // What a task bar needs of the owner and the instruction window at the start: the title
    // and the icon on the owner, listed; the instruction window owned by it, not listed.
    void ExpectTheOwnerCarriesTheEntry() const;

    XServerOptions options_;
    Ways ways_;
};

} // namespace wine
