#pragma once

// What the behaviour suite needs of a desktop to run the program on: start it, see its windows
// and pixels as the system reports them, press keys and click as a user does, ask for closes as
// the desktop does, and see how the program ended. Each backend drives one kind of desktop (the
// Windows API, on Windows or under Wine, is the first); the behaviours (Behaviours.h) are
// written once over this. Plain C++ and GoogleTest, so that it builds for every platform.

#include "Continue.h"
#include "Geometry.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace behaviour {

using kit::ContinueBy;
using kit::Rect;
using kit::Rgb;

enum class Key { Left, Right, Up, Down, Escape, Space, Return, Letter };
enum class Modifier { Shift, Ctrl, Alt };
// The ways a desktop asks a window to close: Alt+F4 from the keyboard, the window menu's (or
// the frame's) Close, and a plain close request from another program (a task bar, a script).
enum class CloseBy { AltF4, WindowMenu, Request };

std::string Name(Key key);
std::string Name(CloseBy how);
// The keys and modifiers by their xkb keysym names ("Right", "space", "Shift_L"), as the
// Linux desktops' keyboards in the kit take them.
std::string Keysym(Key key);
std::string Keysym(Modifier modifier);
void PrintTo(CloseBy how, std::ostream* os);

class Backend {
public:
    virtual ~Backend() = default;

    // Starts the program and waits until its instruction window is shown, has the keyboard
    // focus and stands still; fails the test (and returns false) if it does not come.
    virtual bool Start() = 0;

    // The instruction window's outer frame on the screen, as the system reports it.
    virtual Rect InstructionFrame() const = 0;
    // The Continue button's rectangle in the instruction window's client area.
    virtual Rect ButtonInClientArea() const = 0;
    // The screen's resolution as a factor of 96 pixels per inch.
    virtual double Scale() const = 0;
    // Whether the program places the instruction window (at the design's place), or the
    // desktop does, as every Wayland desktop does, and the design's size alone holds.
    virtual bool ProgramPlacesInstructionWindow() const { return true; }
    // The instruction window's caption as its title bar shows it.
    virtual std::string InstructionCaption() const = 0;
    // The name the desktop shows for the program (its task bar entry).
    virtual std::string ProgramName() const = 0;
    // Whether the Continue button has the keyboard focus.
    virtual bool ButtonFocused() const = 0;
    // Whether the instruction window is shown (and not minimised).
    virtual bool InstructionShown() const = 0;

    // The monitors, the first the one the instruction window opens on.
    virtual std::vector<Rect> Monitors() const = 0;
    // Moves the instruction window to the same place on another monitor, as a user drags it,
    // and waits until the program has seen it there.
    virtual void MoveInstructionTo(const Rect& monitor) = 0;
    // What area shows, pixel by pixel, to compare with what it shows later.
    virtual std::vector<std::uint32_t> Pixels(const Rect& area) = 0;

    // Minimises the instruction window as its frame's button does, and waits until the
    // program's task bar entry is minimised and none of its windows is shown; false (with a
    // failure) if that does not come.
    virtual bool Minimise() = 0;
    // Activates the program's task bar entry, as a click on it does.
    virtual void ActivateTaskBarEntry() = 0;
    // Waits until the instruction window is back, at its place, with the keyboard focus.
    virtual bool WaitInstructionBack() = 0;

    // Presses Continue: Space or Return on the focused button, or a click on it.
    virtual void Continue(ContinueBy how) = 0;
    // Waits for the test screen: shown, with the keyboard focus. Fails the test (and returns
    // false) if it does not come.
    virtual bool WaitTestScreen() = 0;
    // The test screen's outer frame, and the monitor it should cover, as the system has them.
    virtual Rect TestScreenFrame() const = 0;
    virtual Rect Monitor() const = 0;
    // Whether the test screen has a frame or a title bar.
    virtual bool TestScreenFramed() const = 0;

    // Waits until every pixel of area shows colour; says what it showed instead if it does not.
    virtual ::testing::AssertionResult Shows(const Rect& area, Rgb colour) = 0;
    // Watches area a while: every pixel must stay colour the whole time.
    virtual ::testing::AssertionResult Keeps(const Rect& area, Rgb colour) = 0;

    // A key pressed and released, with modifiers held around it.
    virtual void Press(Key key, const std::vector<Modifier>& modifiers = {}) = 0;
    // A key held down for `repeats` key-downs (the keyboard's auto-repeat), then released.
    virtual void Hold(Key key, int repeats) = 0;
    // Asks the window that is shown to close, as the desktop does.
    virtual void Close(CloseBy how) = 0;

    virtual bool Running() const = 0;
    // Waits until the program has ended with status 0, and leaves neither a window nor a
    // process of it.
    virtual ::testing::AssertionResult EndsCleanly() = 0;
};

// The backend every behaviour of this run gets, a new one for each.
using BackendFactory = std::unique_ptr<Backend> (*)();
void SetBackend(BackendFactory factory);
std::unique_ptr<Backend> MakeBackend();

} // namespace behaviour
