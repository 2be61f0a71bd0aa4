#pragma once

// The behaviours (../../behaviour) on GNOME and KDE: the program on a headless gnome-shell or
// kwin_wayland, as the desktops' fixture (Session.*) runs it. The fixture is the backend:
// windows as the desktop's window list has them, pixels as its screenshots have them, keys and
// clicks from the desktop's own input for remote and test tools, closes as the desktop's own
// close and Alt+F4. What a Wayland desktop decides and no client can (where the instruction
// window goes, minimising it from a task bar) fails the behaviour that asks for it with the
// reason, so that a row left out says why and a row run by mistake cannot pass.

#include "Backend.h"
#include "Behaviours.h"
#include "Session.h"

namespace wldesktop {

class DesktopBackend : public Session, public behaviour::Backend {
protected:
    // Runs one behaviour on a new desktop with as many outputs as it needs.
    void Run(const behaviour::Behaviour& behaviour);

public:
    bool Start() override;

    Rect InstructionFrame() const override;
    Rect ButtonInClientArea() const override;
    double Scale() const override { return D().Scale(); }
    bool ProgramPlacesInstructionWindow() const override { return false; }
    std::string InstructionCaption() const override;
    std::string ProgramName() const override;
    bool ButtonFocused() const override;
    bool InstructionShown() const override;

    std::vector<Rect> Monitors() const override;
    void MoveInstructionTo(const Rect& monitor) override;
    std::vector<std::uint32_t> Pixels(const Rect& area) override;

    bool Minimise() override;
    void ActivateTaskBarEntry() override;
    bool WaitInstructionBack() override;

    void Continue(ContinueBy how) override;
    bool WaitTestScreen() override;
    Rect TestScreenFrame() const override;
    Rect Monitor() const override;
    bool TestScreenFramed() const override;

    ::testing::AssertionResult Shows(const Rect& area, Rgb colour) override;
    ::testing::AssertionResult Keeps(const Rect& area, Rgb colour) override;

    void Press(behaviour::Key key, const std::vector<behaviour::Modifier>& modifiers) override;
    void Hold(behaviour::Key key, int repeats) override;
    void Close(behaviour::CloseBy how) override;

    bool Running() const override { return App().Running(); }
    ::testing::AssertionResult EndsCleanly() override { return Session::EndsCleanly(); }

private:
    // The part of the instruction window the program draws: the frame where the toolkit draws
    // the decorations (GNOME), the surface where the compositor draws them outside it (KDE).
    std::optional<Rect> ProgramArea() const;
    // Where the Continue button shows its focus frame, in the desktop's logical coordinates;
    // nullopt if no focus frame shows.
    std::optional<Rect> FocusFrame() const;
    // The index of the output whose rectangle is area; -1 (with a failure) if none is.
    int OutputAt(const Rect& area) const;
    // The output the instruction window is on.
    int InstructionOutput() const;

    DesktopOptions options_;
    std::optional<Toplevel> screen_; // the test screen, once it has come
    int screenOutput_ = 0; // the output it is to cover
    bool closeAsked_ = false; // since the last watch of the colour
};

// The behaviours, as each desktop's test program instantiates them.
class Behaviour : public DesktopBackend,
                  public ::testing::WithParamInterface<behaviour::Behaviour> { };

// The rows both desktops run, and those they run on demand (instantiated as disabled).
std::vector<behaviour::Behaviour> DesktopBehaviours();
std::vector<behaviour::Behaviour> OnDemandBehaviours();

} // namespace wldesktop
