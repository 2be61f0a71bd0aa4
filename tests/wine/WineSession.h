#pragma once

// One Windows program under Wine on one X server per test: the fixture starts both, tells the
// program's windows apart (Wine maps the application's owner window too, as a 1x1 window that
// carries the title) and checks what the screen shows. On a failure it keeps a picture of the
// screen and prints the program's output, its windows and the server's logs.

#include "Program.h"
#include "Wine.h"
#include "XSession.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace wine {

using namespace kit;
using namespace kit::colours;
using fixture::IsFullScreen;

// The program's facts (../kit/Program.h): its title; the instruction window at 96 DPI, the outer
// frame Wine draws, and the Continue button in the window's own coordinates.
using kit::program::kContinueButton;
using kit::program::kInstructionFrame;
using kit::program::kTitle;

// The program to test: DEADPIXELS_EXE from the environment, else the one this build made.
std::string ExePath();

// The desktops the Windows program is tested on.
struct Desktop {
    const char* name;
    WindowManager wm;
};
void PrintTo(const Desktop& d, std::ostream* os);
extern const Desktop kOpenbox;
extern const Desktop kXfwm4;

class WineSession : public fixture::XSession {
protected:
    WineSession();

    // A 1920x1080 monitor at 96 DPI with a panel along its bottom edge, under wm.
    static XServerOptions Options(WindowManager wm);

    void TearDown() override;

    // Starts the server and the program, and waits until the instruction window is viewable.
    void Start(XServerOptions options, PrefixOptions prefix = {});

    WineProgram& App() const { return *program_; }
    bool ProgramRunning() const override { return program_->Running(); }
    WindowId Instruction() const { return instruction_; }
    WindowId Owner() const { return owner_; }
    double Scale() const { return dpi_ / 96.0; }

    // The program's windows: those of its process, or of its class (Wine names the class
    // after the .exe).
    std::vector<WindowId> Windows() const;
    std::vector<WindowId> ViewableWindows() const;
    // The instruction window's client area in root coordinates: the outer frame less the
    // sizeable border and the caption Wine draws at this resolution.
    Rect ClientOnScreen() const;
    // The button's rectangle in root coordinates, scaled with the window.
    Rect ButtonOnScreen() const;
    // Waits until the instruction window is focused, active and has stopped moving.
    void WaitSettled() const;
    // After the instruction window was not given the focus at the start: whether the window
    // manager's offer to its owner, or to itself, gets it there now.
    std::string WhereTheFocusStops() const;
    // Presses Continue once the instruction window has settled (WaitSettled), or, where the
    // caller has seen it settle already, right away.
    void PressContinue(ContinueBy how, bool waitSettled = true) const;
    // Waits for a viewable full-screen window of the program that has the keyboard focus;
    // 0 (and a failure) if none comes.
    WindowId WaitTestScreen();
    WindowId Continue(ContinueBy how = ContinueBy::Space);

    // The test screen covers exactly the monitor, panel included, and nothing frames it.
    void ExpectCovers(WindowId screen, const Rect& monitor);
    // Waits until the program has ended with status 0 and no window of it is left, then ends
    // the prefix and checks that no process of it is left either.
    ::testing::AssertionResult EndsCleanly(Duration timeout = kDefaultTimeout);

    std::string DescribeWindows() const;

private:
    std::unique_ptr<WineProgram> program_;
    WindowId instruction_ = 0;
    WindowId owner_ = 0;
    int dpi_ = 96;
};

} // namespace wine
