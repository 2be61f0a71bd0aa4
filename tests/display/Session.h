#pragma once

// One program on one X server per test: the fixture starts both, finds the program's windows
// and checks what the screen shows. On a failure it keeps a picture of the screen and prints
// the program's output and the server's logs.

#include "Program.h"
#include "XProgram.h"
#include "XSession.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace display {

using namespace kit;
using fixture::IsFullScreen;

using namespace kit::colours;

// The program's facts (../kit/Program.h): the instruction window at 96 DPI, its frame (the
// window manager's decorations included) and the Continue button in the window's own
// coordinates; the program's title. And the instruction window's text.
using kit::program::kContinueButton;
using kit::program::kInstructionFrame;
using kit::program::kTitle;
constexpr const char* kInstructionText
    = "Стрелочками влево и вправо меняйте цвет экрана, Для выхода нажмите ESC";

// The program to test: DEADPIXELS from the environment, else the one this build made.
std::string ProgramPath();

// How many pixels differ by more than a level in a channel. mutter paints the desktop itself,
// a dithered gradient, and where a window has gone it paints it again a level off here and
// there.
std::size_t Changed(const Image& before, const Image& after);

class Session : public fixture::XSession {
protected:
    Session();

    // A 1920x1080 monitor at 96 DPI with a panel along its bottom edge.
    static XServerOptions Desktop();

    void TearDown() override;

    // Starts the server and the program and waits until the instruction window is viewable.
    void Start(XServerOptions options = Desktop());
    // Start in two steps, for a test that looks at the desktop before the program comes.
    void StartServer(XServerOptions options);
    void StartProgram();

    Program& App() const { return *program_; }
    bool ProgramRunning() const override { return program_->Running(); }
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

    // Waits until the program has ended, and checks it ended with status 0 and left no window.
    ::testing::AssertionResult EndsCleanly(Duration timeout = kDefaultTimeout);

    // The program's windows, their frames, states and the focus, for failure messages.
    std::string Describe() const;

private:
    std::unique_ptr<Program> program_;
    WindowId instruction_ = 0;
};

} // namespace display
