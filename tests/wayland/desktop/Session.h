#pragma once

// One desktop and the program on it per test: the fixture starts both, finds the program's
// windows in the desktop's window list and checks what the outputs show. On a failure it keeps
// a picture of every output and prints the window list, the program's output and the
// desktop's logs.

#include "Checks.h"
#include "Program.h"
#include "Colours.h"
#include "Continue.h"
#include "WaylandDesktop.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace wldesktop {

using namespace kit;
using namespace kit::colours;

// The desktop this test program drives; each desktop's test program defines it.
std::unique_ptr<WaylandDesktop> StartDesktop(const DesktopOptions& options);

// The instruction window's outer frame at scale 1, as the design has it, and the program's title:
// the test screen's title, and its name in window lists (../../kit/Program.h).
constexpr int kInstructionWidth = kit::program::kInstructionFrame.width;
constexpr int kInstructionHeight = kit::program::kInstructionFrame.height;
using kit::program::kTitle;

// The program to test: DEADPIXELS from the environment, else the one this build made.
std::string ProgramPath();

class Session : public ::testing::Test {
protected:
    void TearDown() override;

    void StartDesktop(const DesktopOptions& options = {});
    // Starts the program on the desktop and waits for its first window, the instruction window.
    void StartProgram();
    // Both; the instruction window then has the keyboard focus.
    void Start(const DesktopOptions& options = {});
    // Ends the program (as a session's end would) and waits until its windows are gone.
    void StopProgram();

    WaylandDesktop& D() const { return *desktop_; }
    Process& App() const { return *program_; }
    const Toplevel& Instruction() const { return instruction_; }

    // The program's windows in the desktop's list, and one of them by its handle.
    std::vector<Toplevel> ProgramWindows() const;
    std::optional<Toplevel> Window(const std::string& handle) const;

    // Waits for the test screen: a window of the program, full screen on the output, with the
    // keyboard focus, and the instruction window gone. Fails (and returns nullopt) if it does
    // not come.
    std::optional<Toplevel> WaitTestScreen(int output = 0);
    std::optional<Toplevel> Continue(ContinueBy how = ContinueBy::Space, int output = 0);

    // Waits until every pixel of the area is c.
    ::testing::AssertionResult Shows(const Rect& area, Rgb c, Duration timeout = kShowTimeout);
    // Watches the area for a while: every pixel must stay c all the time.
    ::testing::AssertionResult Keeps(const Rect& area, Rgb c, Duration settle = 500ms);
    // Pixels of the area that differ between two pictures of it, leaving out the desktop's
    // live areas; 0 if the pictures are alike.
    std::size_t Differences(const Rect& area, const Image& before, const Image& after);
    // Waits until the program has ended, with status 0, and left no window behind.
    ::testing::AssertionResult EndsCleanly(Duration timeout = 10s);

    // Writes the picture beside the test's other pictures; returns its path.
    std::string Keep(const Image& image, const std::string& what) const;
    // The window list, for failure messages.
    std::string DescribeWindows() const;

private:
    std::unique_ptr<WaylandDesktop> desktop_;
    std::unique_ptr<Process> program_;
    Toplevel instruction_;
    int starts_ = 0;
    mutable kit::Artifacts artifacts_ { WLDESKTOP_ARTIFACTS };
};

} // namespace wldesktop
