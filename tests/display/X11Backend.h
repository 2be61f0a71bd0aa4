#pragma once

// The behaviours (../behaviour) on X11: the Linux program on the kit's X server, with a window
// manager and the kit's panel, as the display fixture runs it. The fixture is the backend: it
// reads the windows through Xlib (frames by _NET_FRAME_EXTENTS, the focus, the active window,
// WM_STATE), the pixels by grabs, types and clicks through XTest, asks for closes as the window
// manager and other programs do, and minimises and activates as a task bar does. What a window
// manager does its own way (a title bar that says "Unnamed Window" for an empty name, GNOME's
// invisible borders) it reads around, from the windows' properties, so that the behaviours stay
// the same on every desktop.

#include "Behaviours.h"
#include "Session.h"
#include "XBackend.h"

#include <memory>

namespace display {

class X11Backend : public fixture::XBackend<Session> {
protected:
    // Runs one behaviour on a new server with these options, and a new program on it.
    void Run(const behaviour::Behaviour& behaviour, XServerOptions options);

public:
    bool Start() override;

    Rect ButtonInClientArea() const override;
    double Scale() const override { return Session::Scale(); }
    std::string ProgramName() const override;

    std::vector<std::uint32_t> Pixels(const Rect& area) override;

    bool Minimise() override;
    void ActivateTaskBarEntry() override;
    bool WaitInstructionBack() override;

    bool Running() const override { return App().Running(); }
    ::testing::AssertionResult EndsCleanly() override { return Session::EndsCleanly(); }

protected:
    void PressContinueOnce(ContinueBy how) override;
    std::vector<WindowId> OtherShownWindows() const override;
    std::string DescribeState() const override { return Describe(); }
    // A drag moves the window and leaves its size, except that Fluxbox 1.3.5 takes a pager's
    // move as a resize as well, a plain Xlib window's too.
    bool MoveKeepsSize() const override { return options_.windowManager != WindowManager::Fluxbox; }

private:
    XServerOptions options_;
};

} // namespace display
