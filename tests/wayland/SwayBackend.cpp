#include "SwayBackend.h"

#include <cmath>
#include <stdexcept>

namespace wayland {

void SwayBackend::Run(const behaviour::Behaviour& behaviour, Platform platform)
{
    platform_ = platform;
    SwayOptions options;
    options.outputs.assign(std::size_t(std::max(behaviour.monitors, 1)), OutputOptions {});
    // Start() takes these; a behaviour on more monitors than this sway has fails there.
    options_ = options;
    behaviour.run(*this);
}

bool SwayBackend::Start()
{
    SwaySession::Start(platform_, options_);
    return !::testing::Test::HasFatalFailure();
}

Rect SwayBackend::InstructionFrame() const
{
    // sway's container: the window and the border sway draws around it, its title bar aside.
    const auto w = Find(Instruction().id);
    return w ? w->rect : Rect {};
}

Rect SwayBackend::ButtonInClientArea() const
{
    // No client can see another's controls on Wayland: the button is the design's rectangle,
    // where the fixture found its focus frame before the first key.
    return kit::program::Scaled(kContinueButton, Scale());
}

double SwayBackend::Scale() const
{
    return Compositor().OutputNamed(Instruction().output).scale;
}

std::string SwayBackend::InstructionCaption() const
{
    const auto w = Find(Instruction().id);
    return w ? w->title : std::string();
}

std::string SwayBackend::ProgramName() const
{
    // sway and its window lists name a program by its app id (WM_CLASS under Xwayland), which
    // they match to its desktop entry.
    return Instruction().appId;
}

bool SwayBackend::ButtonFocused() const
{
    const auto w = Find(Instruction().id);
    return w && HasKeyboard(*w) && FocusFramePixels(*w) >= 50;
}

bool SwayBackend::InstructionShown() const
{
    // Behind the test screen the instruction window would still be listed, only not visible:
    // once the test screen is up it has to be gone from sway's tree, which lists it until the
    // program's unmap has reached sway.
    if (screen_)
        return !kit::WaitUntil([&] { return !Find(Instruction().id); }, 5s);
    const auto w = Find(Instruction().id);
    return w && w->visible;
}

std::vector<Rect> SwayBackend::Monitors() const
{
    std::vector<Rect> out;
    // The instruction window's output first.
    const std::string first = Instruction().output;
    for (const Output& o : Compositor().Outputs())
        if (o.name == first)
            out.insert(out.begin(), o.rect);
        else
            out.push_back(o.rect);
    return out;
}

void SwayBackend::MoveInstructionTo(const Rect& monitor)
{
    const auto target = OutputAt(monitor);
    if (!target)
        return;
    // As a user moves a window to the other monitor and follows it there.
    const std::string con = "[con_id=" + std::to_string(Instruction().id) + "] ";
    Compositor().Command(con + "move container to output " + target->name);
    Compositor().Command(con + "focus");
    const bool moved = kit::WaitUntil([&] {
        const auto w = Find(Instruction().id);
        return w && w->output == target->name;
    });
    EXPECT_TRUE(moved) << "sway did not move the instruction window; " << DescribeViews();
    EXPECT_TRUE(InstructionTakesKeys());
}

std::vector<std::uint32_t> SwayBackend::Pixels(const Rect& area)
{
    std::vector<std::uint32_t> out;
    for (const Output& o : Compositor().Outputs()) {
        if (area.x < o.rect.x || area.y < o.rect.y || area.x + area.width > o.rect.x + o.rect.width
            || area.y + area.height > o.rect.y + o.rect.height)
            continue;
        const auto px = [&](double v) { return int(std::lround(v * o.scale)); };
        const Image shot = Compositor().Grab(o.name).Crop(
            { px(area.x - o.rect.x), px(area.y - o.rect.y), px(area.width), px(area.height) });
        out.reserve(std::size_t(shot.Width()) * shot.Height());
        for (int y = 0; y < shot.Height(); ++y)
            for (int x = 0; x < shot.Width(); ++x) {
                const Rgb c = shot.At(x, y);
                out.push_back(std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b);
            }
        return out;
    }
    ADD_FAILURE() << "no output holds " << area;
    return out;
}

bool SwayBackend::Minimise()
{
    // sway has no minimised state: a window is on a workspace or in the scratchpad, which no
    // task bar entry brings back to its place.
    ADD_FAILURE() << "sway cannot minimise a window";
    return false;
}

void SwayBackend::ActivateTaskBarEntry()
{
    ADD_FAILURE() << "sway has no task bar";
}

bool SwayBackend::WaitInstructionBack()
{
    ADD_FAILURE() << "sway cannot minimise a window, so nothing comes back";
    return false;
}

void SwayBackend::Continue(ContinueBy how)
{
    if (how != ContinueBy::Click) {
        PressContinue(how);
        return;
    }
    // The middle of the button, where the window is now: Qt paints the instruction window in
    // logical pixels, as sway lays it out.
    const auto w = Find(Instruction().id);
    if (!w) {
        ADD_FAILURE() << "no instruction window to click on; " << DescribeViews();
        return;
    }
    try {
        Click(w->content.x + kContinueButton.x + kContinueButton.width / 2,
            w->content.y + kContinueButton.y + kContinueButton.height / 2);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "cannot click on the Continue button: " << e.what() << "; " << *w;
    }
}

bool SwayBackend::WaitTestScreen()
{
    screen_ = SwaySession::WaitTestScreen();
    if (!screen_)
        return false;
    // What sway's window lists show for it, and that it came on the instruction window's
    // output.
    EXPECT_EQ(screen_->title, kTitle) << *screen_;
    EXPECT_EQ(screen_->appId, "deadpixels") << *screen_;
    EXPECT_EQ(screen_->output, Instruction().output) << *screen_;
    return true;
}

Rect SwayBackend::TestScreenFrame() const
{
    // The container, with whatever border sway draws; a test screen that left full screen or
    // went is nowhere.
    if (!screen_)
        return {};
    const auto w = Find(screen_->id);
    if (!w || !w->fullscreen)
        return {};
    return w->rect;
}

Rect SwayBackend::Monitor() const
{
    const std::string name = screen_ ? screen_->output : Instruction().output;
    return Compositor().OutputNamed(name).rect;
}

bool SwayBackend::TestScreenFramed() const
{
    // sway draws its border and title bar around the window, inside the container, or above it.
    if (!screen_)
        return true;
    const auto w = Find(screen_->id);
    return !w || w->content != w->rect;
}

std::optional<Output> SwayBackend::OutputAt(const Rect& area) const
{
    for (const Output& o : Compositor().Outputs())
        if (o.rect == area)
            return o;
    ADD_FAILURE() << "no output is " << area;
    return std::nullopt;
}

::testing::AssertionResult SwayBackend::Shows(const Rect& area, Rgb colour)
{
    const auto o = OutputAt(area);
    if (!o)
        return ::testing::AssertionFailure() << "no output is " << area;
    return SwaySession::Shows(o->name, colour);
}

::testing::AssertionResult SwayBackend::Keeps(const Rect& area, Rgb colour)
{
    const auto o = OutputAt(area);
    if (!o)
        return ::testing::AssertionFailure() << "no output is " << area;
    return SwaySession::Keeps(o->name, colour);
}

void SwayBackend::Press(behaviour::Key key, const std::vector<behaviour::Modifier>& modifiers)
{
    std::vector<std::string> held;
    for (const behaviour::Modifier m : modifiers)
        held.push_back(behaviour::Keysym(m));
    SwaySession::Press(behaviour::Keysym(key), held);
}

void SwayBackend::Hold(behaviour::Key key, int repeats)
{
    // The program repeats a held key itself (Xwayland for it under Xwayland), by the repeat
    // sway announces: the keyboard holds it that long.
    SwaySession::Hold(behaviour::Keysym(key), repeats);
}

void SwayBackend::Close(behaviour::CloseBy)
{
    // sway has no window menu and no close button, and what its keyboard binding for closing
    // runs is `kill`: every close a user asks of sway is xdg_toplevel.close (WM_DELETE_WINDOW
    // under Xwayland), sent to the focused window.
    const std::optional<View> shown = screen_ ? Find(screen_->id) : Find(Instruction().id);
    if (!shown) {
        ADD_FAILURE() << "no window of the program to close; " << DescribeViews();
        return;
    }
    Compositor().Command("[con_id=" + std::to_string(shown->id) + "] kill");
}

} // namespace wayland
