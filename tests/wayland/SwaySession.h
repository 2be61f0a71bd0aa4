#pragma once

// One program on one headless sway per test: the fixture starts both, finds the program's
// windows in sway's tree, types and clicks on the seat's virtual keyboard and pointer and checks
// what each output shows, pixel by pixel. On a failure it keeps a picture of every output and
// prints the windows, the program's output and sway's log.

#include "Colours.h"
#include "Continue.h"
#include "Program.h"
#include "Sway.h"
#include "XConnection.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace wayland {

using namespace kit;
using namespace kit::colours;

// The program's facts (../kit/Program.h): its title, and the Continue button in the instruction
// window's own coordinates, in logical pixels.
using kit::program::kContinueButton;
using kit::program::kTitle;

// How the program talks to sway: natively through Qt's Wayland platform, or as an X11
// client (Qt's xcb platform) of the Xwayland that sway starts.
enum class Platform { Wayland, Xwayland };
std::string Name(Platform p);

// Test listings and failure messages name the cases.
inline void PrintTo(Platform p, std::ostream* os)
{
    *os << Name(p);
}

// The program to test: DEADPIXELS from the environment, else the one this build made.
std::string ProgramPath();

class SwaySession : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts sway and the program and waits until the instruction window is mapped, has the
    // keyboard focus and shows it on its Continue button.
    void Start(Platform platform, SwayOptions options = {});
    // Waits until the instruction window, as sway has it now, takes keys: it has the keyboard
    // focus and its Continue button is drawn with it, as a person sees it before pressing
    // Return or Space.
    ::testing::AssertionResult InstructionTakesKeys(Duration timeout = kShowTimeout);

    Sway& Compositor() const { return *sway_; }
    Process& App() const { return *app_; }
    const View& Instruction() const { return instruction_; }

    // The program's windows as sway lists them.
    std::vector<View> ProgramViews() const;
    std::optional<View> Find(long id) const;
    // The window once sway has finished laying it out.
    View Settled(const View& view) const;

    // Whether keys typed now reach the window. sway's tree says where its seat's focus is; a
    // Wayland client hears of it before any later key, but under Xwayland sway's window
    // manager moves the X input focus after that, so a key sent in between is lost.
    bool HasKeyboard(const View& view) const;
    // Keys by their xkb keysym names, modifiers held around them ("Shift_L", "Control_L").
    void Press(const std::string& key, const std::vector<std::string>& modifiers = {}) const
    {
        sway_->Keyboard().Press(key, modifiers);
    }
    // Holds the key for as many key-downs at the repeat sway announces, then releases it.
    void Hold(const std::string& key, int repeats) const { sway_->Keyboard().Hold(key, repeats); }
    // A left click at (x, y) of the output layout, in logical pixels.
    void Click(int x, int y) const { sway_->Click(x, y); }
    void PressContinue(ContinueBy how) const;
    // Waits for a full-screen window of the program, not the instruction window, that has the
    // keyboard focus; nullopt (and a failure) if none comes.
    std::optional<View> WaitTestScreen();
    // PressContinue, then WaitTestScreen.
    std::optional<View> Continue(ContinueBy how = ContinueBy::Space);

    // Waits until every physical pixel of the output is c.
    ::testing::AssertionResult Shows(
        const std::string& output, Rgb c, Duration timeout = kShowTimeout);
    // Watches the output for a while: every pixel must stay c the whole time.
    ::testing::AssertionResult Keeps(const std::string& output, Rgb c, Duration settle = 500ms);
    // Waits until the program has ended, and checks it ended with status 0 and left no window.
    ::testing::AssertionResult EndsCleanly(Duration timeout = 10s);

    // One line per window of sway's tree, for failure messages.
    std::string DescribeViews() const;
    // Writes the picture beside the test's other pictures; returns its path.
    std::string Keep(const Image& image, const std::string& what) const;
    std::string KeepText(const std::string& text, const std::string& what) const;

    // How many pixels of the Continue button are of its focus frame's blue: Qt draws the
    // frame only while the button has the focus in the active window.
    std::size_t FocusFramePixels(const View& instruction, Image* button = nullptr) const;

private:
    std::unique_ptr<Sway> sway_;
    std::unique_ptr<Process> app_;
    std::unique_ptr<kit::XConnection> x_; // to Xwayland, when the program runs there
    View instruction_;
    mutable kit::Artifacts artifacts_ { WAYLAND_ARTIFACTS }; // what a failing test keeps
};

} // namespace wayland
