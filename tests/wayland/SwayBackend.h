#pragma once

// The behaviours (../behaviour) on sway: the program on a headless sway, natively through Qt's
// Wayland platform or as an X client of sway's Xwayland, as the sway tests' fixture runs it.
// The fixture is the backend: windows as sway's tree lists them, pixels as grim takes them,
// keys (with modifiers, or held) and clicks from the seat's virtual keyboard and pointer,
// closes as sway's kill. What sway has no way to do (a window menu, minimising, a task bar)
// fails the behaviour that asks for it with the reason, so that a row left out for sway says
// why and a row run by mistake cannot pass.

#include "Backend.h"
#include "Behaviours.h"
#include "SwaySession.h"

namespace wayland {

class SwayBackend : public SwaySession, public behaviour::Backend {
protected:
    // Runs one behaviour on a new sway with the program on this platform.
    void Run(const behaviour::Behaviour& behaviour, Platform platform);

public:
    bool Start() override;

    Rect InstructionFrame() const override;
    Rect ButtonInClientArea() const override;
    double Scale() const override;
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
    ::testing::AssertionResult EndsCleanly() override { return SwaySession::EndsCleanly(); }

private:
    // The output whose layout rectangle is area; nullopt (with a failure) if none is.
    std::optional<Output> OutputAt(const Rect& area) const;

    Platform platform_ = Platform::Wayland;
    SwayOptions options_;
    std::optional<View> screen_; // the test screen, once it has come
};

} // namespace wayland
