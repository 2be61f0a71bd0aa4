// The behaviours every backend runs, each as one row of the table at the end: what a user sees
// and does, judged by the windows and the pixels as the system reports them.

#include "Behaviours.h"

#include "Colours.h"
#include "Program.h"

#include <algorithm>
#include <stdexcept>

namespace behaviour {

using namespace kit::colours;
namespace program = kit::program;

std::string Name(Key key)
{
    switch (key) {
    case Key::Left:
        return "Left";
    case Key::Right:
        return "Right";
    case Key::Up:
        return "Up";
    case Key::Down:
        return "Down";
    case Key::Escape:
        return "Escape";
    case Key::Space:
        return "Space";
    case Key::Return:
        return "Return";
    case Key::Letter:
        return "A";
    }
    return "?";
}

std::string Name(CloseBy how)
{
    switch (how) {
    case CloseBy::AltF4:
        return "AltF4";
    case CloseBy::WindowMenu:
        return "WindowMenu";
    case CloseBy::Request:
        return "Request";
    }
    return "?";
}

std::string Keysym(Key key)
{
    switch (key) {
    case Key::Space:
        return "space";
    case Key::Letter:
        return "a";
    default:
        return Name(key);
    }
}

std::string Keysym(Modifier modifier)
{
    switch (modifier) {
    case Modifier::Shift:
        return "Shift_L";
    case Modifier::Ctrl:
        return "Control_L";
    case Modifier::Alt:
        return "Alt_L";
    }
    return "?";
}

void PrintTo(CloseBy how, std::ostream* os)
{
    *os << Name(how);
}

namespace {

    BackendFactory factory = nullptr;

    Key KeyNamed(const char* name)
    {
        return std::string(name) == "Left" ? Key::Left : Key::Right;
    }

    // The instruction window at the design's place and size for the screen's resolution; where
    // the desktop places it, at the design's size.
    void ExpectDesignFrame(Backend& b)
    {
        const Rect design = program::Scaled(program::kInstructionFrame, b.Scale());
        const Rect frame = b.InstructionFrame();
        if (b.ProgramPlacesInstructionWindow())
            EXPECT_EQ(frame, design);
        else
            EXPECT_EQ(Rect({ 0, 0, frame.width, frame.height }),
                Rect({ 0, 0, design.width, design.height }))
                << "the instruction window's frame " << frame << ", placed by the desktop";
    }

    // Continue, and the test screen over the whole monitor, frameless, in sky blue, the
    // instruction window gone; false (with a failure) if it does not come.
    bool ToTestScreen(Backend& b, ContinueBy how = ContinueBy::Space)
    {
        if (!b.Start())
            return false;
        b.Continue(how);
        if (!b.WaitTestScreen())
            return false;
        EXPECT_TRUE(b.Shows(b.Monitor(), kSkyBlue)) << "right after Continue by " << Name(how);
        EXPECT_EQ(b.TestScreenFrame(), b.Monitor());
        EXPECT_FALSE(b.TestScreenFramed());
        EXPECT_FALSE(b.InstructionShown());
        return !::testing::Test::HasFailure();
    }

    // Started, the program shows the instruction window alone, at the design's place (where the
    // program places it) and size for the screen's resolution, with an empty caption, under the
    // program's name, the focus on its button.
    void StartUp(Backend& b)
    {
        ASSERT_TRUE(b.Start());
        ExpectDesignFrame(b);
        EXPECT_EQ(b.ButtonInClientArea(), program::Scaled(program::kContinueButton, b.Scale()));
        EXPECT_EQ(b.InstructionCaption(), program::kInstructionCaption);
        EXPECT_EQ(b.ProgramName(), program::kTitle);
        EXPECT_TRUE(b.ButtonFocused());
        EXPECT_TRUE(b.Running());
    }

    // Continue, however pressed, shows the test screen over the whole monitor, frameless, in sky
    // blue, and the instruction window is gone.
    void Continue(Backend& b, ContinueBy how)
    {
        EXPECT_TRUE(ToTestScreen(b, how));
    }

    // Continued by a click, the whole walk, every pixel of the monitor after each key, and on
    // again from white; then Escape ends the program.
    void Walk(Backend& b)
    {
        ASSERT_TRUE(ToTestScreen(b, ContinueBy::Click));
        Rgb shown = kSkyBlue;
        for (const ColourStep& step : WalkToBlackAndBack()) {
            b.Press(KeyNamed(step.key));
            if (step.colour == shown)
                EXPECT_TRUE(b.Keeps(b.Monitor(), step.colour)) << "after " << step.key;
            else
                EXPECT_TRUE(b.Shows(b.Monitor(), step.colour)) << "after " << step.key;
            shown = step.colour;
        }
        b.Press(Key::Right);
        EXPECT_TRUE(b.Shows(b.Monitor(), kSilver)) << "after Right, on again from white";
        b.Press(Key::Escape);
        EXPECT_TRUE(b.EndsCleanly());
    }

    // A held Right steps once a key-down and stops on black; Left then shows yellow.
    void HeldRight(Backend& b)
    {
        ASSERT_TRUE(ToTestScreen(b));
        b.Hold(Key::Right, 8);
        EXPECT_TRUE(b.Shows(b.Monitor(), kBlack)) << "after Right held for 8 key-downs";
        b.Press(Key::Left);
        EXPECT_TRUE(b.Shows(b.Monitor(), kYellow)) << "after Left";
    }

    // The first Left shows white; modifiers change nothing about the arrows; other keys and a click
    // change nothing at all.
    void OtherKeys(Backend& b)
    {
        ASSERT_TRUE(ToTestScreen(b));
        b.Press(Key::Left);
        EXPECT_TRUE(b.Shows(b.Monitor(), kWhite)) << "the first Left";
        const struct {
            Key key;
            std::vector<Modifier> modifiers;
            Rgb colour;
            const char* what;
        } steps[] = {
            { Key::Up, {}, kWhite, "Up" },
            { Key::Down, {}, kWhite, "Down" },
            { Key::Letter, {}, kWhite, "a letter" },
            { Key::Space, {}, kWhite, "Space" },
            { Key::Return, {}, kWhite, "Return" },
            { Key::Right, { Modifier::Shift }, kSilver, "Shift+Right" },
            { Key::Right, { Modifier::Ctrl }, kRed, "Ctrl+Right" },
            { Key::Right, { Modifier::Alt }, kSkyBlue, "Alt+Right" },
            { Key::Left, { Modifier::Shift, Modifier::Ctrl }, kRed, "Shift+Ctrl+Left" },
        };
        Rgb shown = kWhite;
        for (const auto& step : steps) {
            b.Press(step.key, step.modifiers);
            if (step.colour == shown)
                EXPECT_TRUE(b.Keeps(b.Monitor(), step.colour)) << "after " << step.what;
            else
                EXPECT_TRUE(b.Shows(b.Monitor(), step.colour)) << "after " << step.what;
            shown = step.colour;
        }
        EXPECT_TRUE(b.Running());
    }

    // Continued by Return, every way the desktop asks the test screen to close is refused: the
    // colour stays, the program runs, the screen still covers the monitor; the keys go on;
    // Escape ends it all.
    void RefusedCloses(Backend& b)
    {
        ASSERT_TRUE(ToTestScreen(b, ContinueBy::Return));
        b.Press(Key::Right);
        ASSERT_TRUE(b.Shows(b.Monitor(), kSilver));
        for (const CloseBy how : { CloseBy::AltF4, CloseBy::WindowMenu, CloseBy::Request }) {
            b.Close(how);
            EXPECT_TRUE(b.Keeps(b.Monitor(), kSilver)) << "after " << Name(how);
            EXPECT_TRUE(b.Running()) << "after " << Name(how);
            EXPECT_EQ(b.TestScreenFrame(), b.Monitor()) << "after " << Name(how);
        }
        b.Press(Key::Right);
        EXPECT_TRUE(b.Shows(b.Monitor(), kRed));
        b.Press(Key::Escape);
        EXPECT_TRUE(b.EndsCleanly());
    }

    // Closing the instruction window before Continue ends the program.
    void CloseBeforeContinue(Backend& b, CloseBy how)
    {
        ASSERT_TRUE(b.Start());
        b.Close(how);
        EXPECT_TRUE(b.EndsCleanly());
    }

    // The arrows and Escape on the instruction window change nothing: it stays, and the test
    // screen's first Right still shows silver.
    void KeysOnTheInstructions(Backend& b)
    {
        ASSERT_TRUE(b.Start());
        for (const Key key : { Key::Right, Key::Right, Key::Left, Key::Escape, Key::Down })
            b.Press(key);
        EXPECT_TRUE(b.Running());
        EXPECT_TRUE(b.InstructionShown());
        b.Continue(ContinueBy::Space);
        ASSERT_TRUE(b.WaitTestScreen());
        EXPECT_TRUE(b.Shows(b.Monitor(), kSkyBlue));
        b.Press(Key::Right);
        EXPECT_TRUE(b.Shows(b.Monitor(), kSilver));
    }

    // Minimised from its frame, the instruction window goes with the program's task bar entry;
    // activating the entry brings it back at its place (the design's), the focus on its button,
    // and Space goes on.
    void MinimiseAndRestore(Backend& b)
    {
        ASSERT_TRUE(b.Start());
        const Rect frame = b.InstructionFrame();
        EXPECT_EQ(frame, program::Scaled(program::kInstructionFrame, b.Scale()));
        ASSERT_TRUE(b.Minimise());
        EXPECT_TRUE(b.Running());
        b.ActivateTaskBarEntry();
        ASSERT_TRUE(b.WaitInstructionBack());
        EXPECT_EQ(b.InstructionFrame(), frame);
        EXPECT_TRUE(b.ButtonFocused());
        b.Continue(ContinueBy::Space);
        ASSERT_TRUE(b.WaitTestScreen());
        EXPECT_TRUE(b.Shows(b.Monitor(), kSkyBlue));
    }

    // Opened at the design's place (where the program places it) and moved to the second monitor,
    // the instruction window takes the test screen there: it covers that monitor exactly, and the
    // first shows what it showed before.
    void OnTheSecondMonitor(Backend& b)
    {
        ASSERT_TRUE(b.Start());
        ExpectDesignFrame(b);
        const std::vector<Rect> monitors = b.Monitors();
        ASSERT_GE(monitors.size(), 2u) << "this desktop has one monitor";
        b.MoveInstructionTo(monitors[1]);
        const auto before = b.Pixels(monitors[0]);
        b.Continue(ContinueBy::Space);
        ASSERT_TRUE(b.WaitTestScreen());
        EXPECT_EQ(b.TestScreenFrame(), monitors[1]);
        EXPECT_TRUE(b.Shows(monitors[1], kSkyBlue));
        EXPECT_TRUE(b.Pixels(monitors[0]) == before) << "the first monitor's pixels changed";
        b.Press(Key::Left);
        EXPECT_TRUE(b.Shows(monitors[1], kWhite));
        b.Press(Key::Right);
        EXPECT_TRUE(b.Shows(monitors[1], kSilver));
    }

} // namespace

void SetBackend(BackendFactory f)
{
    factory = f;
}

std::unique_ptr<Backend> MakeBackend()
{
    if (!factory)
        throw std::logic_error("no backend for the behaviours: SetBackend first");
    return factory();
}

const std::vector<Behaviour>& Behaviours()
{
    static const std::vector<Behaviour> all {
        { "StartUp", StartUp },
        { "ContinueByClick", [](Backend& b) { Continue(b, ContinueBy::Click); } },
        { "ContinueBySpace", [](Backend& b) { Continue(b, ContinueBy::Space); } },
        { "ContinueByReturn", [](Backend& b) { Continue(b, ContinueBy::Return); } },
        { "WalkToBlackAndBackThenEscape", Walk },
        { "HeldRightRunsToBlack", HeldRight },
        { "ModifiersAndOtherKeys", OtherKeys },
        { "RefusedClosesThenEscape", RefusedCloses },
        { "CloseBeforeContinueByAltF4",
            [](Backend& b) { CloseBeforeContinue(b, CloseBy::AltF4); } },
        { "CloseBeforeContinueByWindowMenu",
            [](Backend& b) { CloseBeforeContinue(b, CloseBy::WindowMenu); } },
        { "KeysOnTheInstructionsChangeNothing", KeysOnTheInstructions },
        { "MinimiseAndRestoreThroughTheTaskBarEntry", MinimiseAndRestore },
        { "TestScreenOnTheSecondMonitor", OnTheSecondMonitor, 2 },
    };
    return all;
}

std::vector<Behaviour> Named(const std::vector<std::string>& names)
{
    std::vector<Behaviour> rows;
    for (const std::string& name : names) {
        const auto& all = Behaviours();
        const auto row = std::find_if(
            all.begin(), all.end(), [&](const Behaviour& b) { return b.name == name; });
        if (row == all.end())
            throw std::logic_error("no behaviour named " + name);
        rows.push_back(*row);
    }
    return rows;
}

bool Listed(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string TestName(const ::testing::TestParamInfo<Behaviour>& info)
{
    return info.param.name;
}

void PrintTo(const Behaviour& behaviour, std::ostream* os)
{
    *os << behaviour.name;
}

} // namespace behaviour
