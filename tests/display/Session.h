#pragma once

// One program on one X server per test: the fixture starts both, finds the program's windows
// and checks what the screen shows. On a failure it keeps a picture of the screen and prints
// the program's output and the server's logs.

#include "Colours.h"
#include "Continue.h"
#include "X11.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace display {

using namespace kit;

using namespace kit::colours;

// The instruction window at 96 DPI: its frame, openbox's decorations included, and the
// Continue button in the window's own coordinates.
constexpr Rect kInstructionFrame { 270, 483, 666, 142 };
constexpr Rect kContinueButton { 280, 72, 89, 25 };

// The program to test: DEADPIXELS from the environment, else the one this build made.
std::string ProgramPath();

class Session : public ::testing::Test {
protected:
    // A 1920x1080 monitor at 96 DPI with a panel along its bottom edge.
    static XServerOptions Desktop();

    void TearDown() override;

    // Starts the server and the program and waits until the instruction window is viewable.
    void Start(XServerOptions options = Desktop());

    XConnection& X() const { return server_->X(); }
    XServer& Server() const { return *server_; }
    Program& App() const { return *program_; }
    WindowId Instruction() const { return instruction_; }
    // Window sizes scale with Xft.dpi as the program's toolkit scales them.
    double Scale() const;

    // The program's viewable top-level windows, managed ones by their client window.
    std::vector<WindowId> ViewableWindows() const;
    // The button's centre and rectangle in root coordinates.
    Rect ButtonOnScreen() const;
    void PressContinue(ContinueBy how) const;
    // Waits for a viewable full-screen window of the program that has the keyboard focus;
    // 0 (and a failure) if none comes.
    WindowId WaitTestScreen();
    // PressContinue, then WaitTestScreen.
    WindowId Continue(ContinueBy how = ContinueBy::Space);

    // Waits until every pixel of r is c, as the screen can show it (on a 16-bit screen each
    // channel's nearest value).
    ::testing::AssertionResult Shows(const Rect& r, Rgb c, Duration timeout = kShowTimeout);
    // Watches r for a while: every pixel must stay c the whole time.
    ::testing::AssertionResult Keeps(const Rect& r, Rgb c, Duration settle = 300ms);

    struct Step {
        const char* key;
        Rgb colour; // what the whole area shows after the key
        std::vector<std::string> modifiers = {};
    };
    // Presses each key and checks the whole of area after it. Where the colour is to stay as
    // shown, the area is watched for a while instead, so a late change is caught too. shown
    // follows what the area shows.
    void Walk(const Rect& area, Rgb& shown, const std::vector<Step>& steps);
    static std::vector<Step> Steps(const std::vector<ColourStep>& steps);
    // Waits until the program has ended, and checks it ended with status 0 and left no window.
    ::testing::AssertionResult EndsCleanly(Duration timeout = kDefaultTimeout);

    // Writes the picture beside the test's other pictures; returns its path.
    std::string Keep(const Image& image, const std::string& what) const;

private:
    std::unique_ptr<XServer> server_;
    std::unique_ptr<Program> program_;
    WindowId instruction_ = 0;
    mutable kit::Artifacts artifacts_ { DISPLAY_ARTIFACTS };
};

} // namespace display
