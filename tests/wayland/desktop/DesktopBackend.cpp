#include "DesktopBackend.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace wldesktop {

namespace {

    Rect Intersection(const Rect& a, const Rect& b)
    {
        const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
        const int right = std::min(a.x + a.width, b.x + b.width);
        const int bottom = std::min(a.y + a.height, b.y + b.height);
        if (right <= x || bottom <= y)
            return {};
        return { x, y, right - x, bottom - y };
    }

} // namespace

void DesktopBackend::Run(const behaviour::Behaviour& behaviour)
{
    // Start() takes these; a behaviour on more outputs than the desktop has fails there.
    options_.outputs = std::max(behaviour.monitors, 1);
    behaviour.run(*this);
}

bool DesktopBackend::Start()
{
    Session::Start(options_);
    return !::testing::Test::HasFatalFailure();
}

std::optional<Rect> DesktopBackend::ProgramArea() const
{
    const auto w = Window(Instruction().handle);
    if (!w)
        return std::nullopt;
    return Intersection(w->frame, w->surface);
}

Rect DesktopBackend::InstructionFrame() const
{
    // No Wayland client is told how big the compositor's decorations are: what the program
    // sizes is the part it draws. KWin's title bar above it is KdeFrame's.
    return ProgramArea().value_or(Rect {});
}

Rect DesktopBackend::ButtonInClientArea() const
{
    // No client can see another's controls on Wayland: the button is the design's rectangle,
    // where a click aims once it is found by its focus frame.
    return kit::program::Scaled(kit::program::kContinueButton, Scale());
}

std::string DesktopBackend::InstructionCaption() const
{
    const auto w = Window(Instruction().handle);
    return w ? w->title : std::string();
}

std::string DesktopBackend::ProgramName() const
{
    // GNOME's and KDE's window lists name a program by its app id, which they match to its
    // desktop entry.
    const auto w = Window(Instruction().handle);
    return w ? w->appId : std::string();
}

std::optional<Rect> DesktopBackend::FocusFrame() const
{
    const auto area = ProgramArea();
    if (!area || area->width <= 0)
        return std::nullopt;
    const Image shot = D().Capture(*area);
    // The picture has the output's physical pixels.
    const double s = double(shot.Width()) / area->width;
    // The frame is a clear blue; the window, the button's face and an unfocused border are
    // grey. Its top and bottom edges are the rows with a long run of blue, longer than half the
    // button: the window's icon in the title bar the toolkit draws on GNOME has blue too.
    const auto blue = [](Rgb c) { return c.b > c.r + 40 && c.b > c.g; };
    const int edge = int(kit::program::kContinueButton.width * s / 2);
    int left = shot.Width(), top = -1, right = -1, bottom = -1;
    for (int y = 0; y < shot.Height(); ++y) {
        int count = 0, first = -1, last = -1;
        for (int x = 0; x < shot.Width(); ++x)
            if (blue(shot.At(x, y))) {
                ++count;
                if (first < 0)
                    first = x;
                last = x;
            }
        if (count < edge)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0 || bottom == top)
        return std::nullopt;
    return Rect { area->x + int(std::lround(left / s)), area->y + int(std::lround(top / s)),
        int(std::lround((right - left + 1) / s)), int(std::lround((bottom - top + 1) / s)) };
}

bool DesktopBackend::ButtonFocused() const
{
    const auto w = Window(Instruction().handle);
    return w && w->focused && FocusFrame();
}

bool DesktopBackend::InstructionShown() const
{
    // Behind the test screen the instruction window would still be listed, only covered: once
    // the test screen is up it has to be gone from the desktop's list.
    if (screen_)
        return !WaitUntil([&] { return !Window(Instruction().handle); }, 5s, 20ms);
    return Window(Instruction().handle).has_value();
}

int DesktopBackend::InstructionOutput() const
{
    const auto w = Window(Instruction().handle);
    return w && w->output >= 0 ? w->output : Instruction().output;
}

std::vector<Rect> DesktopBackend::Monitors() const
{
    const auto outputs = D().Outputs();
    std::vector<Rect> out;
    // The instruction window's output first.
    const int first = InstructionOutput();
    for (int i = 0; i < int(outputs.size()); ++i)
        if (i == first)
            out.insert(out.begin(), outputs[std::size_t(i)]);
        else
            out.push_back(outputs[std::size_t(i)]);
    return out;
}

int DesktopBackend::OutputAt(const Rect& area) const
{
    const auto outputs = D().Outputs();
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i] == area)
            return int(i);
    ADD_FAILURE() << "no output is " << area;
    return -1;
}

void DesktopBackend::MoveInstructionTo(const Rect& monitor)
{
    const int target = OutputAt(monitor);
    auto w = Window(Instruction().handle);
    if (target < 0 || !w) {
        ADD_FAILURE() << "no instruction window to move; " << DescribeWindows();
        return;
    }
    // As a user drags it there; the desktop gives it the focus on its way.
    D().MoveToOutput(*w, target);
    const bool moved = WaitUntil(
        [&] {
            w = Window(Instruction().handle);
            return w && w->output == target && w->focused;
        },
        kShowTimeout, 20ms);
    EXPECT_TRUE(moved) << "could not move the instruction window to output " << target << "; "
                       << DescribeWindows();
    std::this_thread::sleep_for(300ms); // for the program to hear that it moved
    // The other outputs once the desktop has finished repainting where the window was, so that
    // what they show now is what they are to show on.
    const auto outputs = D().Outputs();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (int(i) == target)
            continue;
        const Rect other = outputs[i];
        const auto settled = Settled([&] { return D().Capture(other); },
            [&](const Image& a, const Image& b) { return Differences(other, a, b) == 0; });
        EXPECT_TRUE(settled) << "output " << i << " kept changing after the move: "
                             << Keep(D().Capture(other), "output-" + std::to_string(i) + "-moving");
    }
}

std::vector<std::uint32_t> DesktopBackend::Pixels(const Rect& area)
{
    const Image shot = D().Capture(area);
    // The desktop's live areas (GNOME's clock) are left out, as black, so that two pictures
    // compare by what the program can change.
    const double sx = double(shot.Width()) / area.width;
    const double sy = double(shot.Height()) / area.height;
    std::vector<Rect> skip;
    for (const Rect& r : D().LiveAreas())
        skip.push_back({ int(std::floor((r.x - area.x) * sx)), int(std::floor((r.y - area.y) * sy)),
            int(std::ceil(r.width * sx)), int(std::ceil(r.height * sy)) });
    std::vector<std::uint32_t> out;
    out.reserve(std::size_t(shot.Width()) * std::size_t(shot.Height()));
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x) {
            if (std::any_of(
                    skip.begin(), skip.end(), [&](const Rect& r) { return r.Contains(x, y); })) {
                out.push_back(0);
                continue;
            }
            const Rgb c = shot.At(x, y);
            out.push_back(std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b);
        }
    return out;
}

bool DesktopBackend::Minimise()
{
    // A Wayland client can ask to be minimised; where it comes back, and whether anything
    // brings it back, is the desktop's, and the kit's desktops run without a task bar.
    ADD_FAILURE() << D().Name() << " on the kit runs without a task bar to bring a window back";
    return false;
}

void DesktopBackend::ActivateTaskBarEntry()
{
    ADD_FAILURE() << D().Name() << " on the kit runs without a task bar";
}

bool DesktopBackend::WaitInstructionBack()
{
    ADD_FAILURE() << D().Name() << " on the kit minimises nothing, so nothing comes back";
    return false;
}

void DesktopBackend::Continue(ContinueBy how)
{
    screenOutput_ = InstructionOutput();
    if (how != ContinueBy::Click) {
        D().PressKey(KeyOf(how));
        return;
    }
    // A user clicks where the button shows: its focus frame, found in the desktop's picture of
    // the window, as no Wayland client can see where another's controls are.
    const auto frame = FocusFrame();
    if (!frame) {
        const auto area = ProgramArea();
        ADD_FAILURE() << "no focused Continue button shows to click; picture "
                      << (area ? Keep(D().Capture(*area), "instruction-window") : "none") << "; "
                      << DescribeWindows();
        return;
    }
    D().Click(frame->x + frame->width / 2.0, frame->y + frame->height / 2.0);
}

bool DesktopBackend::WaitTestScreen()
{
    screen_ = Session::WaitTestScreen(screenOutput_);
    if (!screen_)
        return false;
    // What the desktop's window lists and task switchers show for it, and that it is the
    // program's only window.
    EXPECT_EQ(screen_->appId, "deadpixels") << *screen_;
    EXPECT_EQ(screen_->title, kTitle) << *screen_;
    EXPECT_EQ(ProgramWindows().size(), 1u) << DescribeWindows();
    return true;
}

Rect DesktopBackend::TestScreenFrame() const
{
    // A test screen that left full screen or went is nowhere.
    if (!screen_)
        return {};
    const auto w = Window(screen_->handle);
    if (!w || !w->fullScreen)
        return {};
    return w->frame;
}

Rect DesktopBackend::Monitor() const
{
    const auto outputs = D().Outputs();
    const int i = screen_ ? screenOutput_ : InstructionOutput();
    return outputs.at(std::size_t(i));
}

bool DesktopBackend::TestScreenFramed() const
{
    // The desktop's decorations lie outside the surface, the toolkit's inside the frame.
    if (!screen_)
        return true;
    const auto w = Window(screen_->handle);
    return !w || w->surface != w->frame;
}

::testing::AssertionResult DesktopBackend::Shows(const Rect& area, Rgb colour)
{
    closeAsked_ = false;
    return Session::Shows(area, colour);
}

::testing::AssertionResult DesktopBackend::Keeps(const Rect& area, Rgb colour)
{
    // A close goes through more hands than a key (the desktop's script or shortcut, the
    // compositor, the client): the colour is watched longer after one.
    const Duration watch = closeAsked_ ? 800ms : 500ms;
    closeAsked_ = false;
    return Session::Keeps(area, colour, watch);
}

void DesktopBackend::Press(behaviour::Key key, const std::vector<behaviour::Modifier>& modifiers)
{
    std::vector<std::string> held;
    for (const auto m : modifiers)
        held.push_back(behaviour::Keysym(m));
    D().PressKey(behaviour::Keysym(key), held);
}

void DesktopBackend::Hold(behaviour::Key key, int repeats)
{
    D().HoldKey(behaviour::Keysym(key), repeats);
}

void DesktopBackend::Close(behaviour::CloseBy how)
{
    const std::optional<Toplevel> shown
        = screen_ ? Window(screen_->handle) : Window(Instruction().handle);
    if (!shown) {
        ADD_FAILURE() << "no window of the program to close; " << DescribeWindows();
        return;
    }
    closeAsked_ = true;
    if (how == behaviour::CloseBy::AltF4) {
        D().PressKey("F4", { "Alt_L" });
        return;
    }
    // The title bar's button, the window menu's Close and a window list's all end in the one
    // request a Wayland compositor has for it, xdg_toplevel.close, which the desktop's own
    // close sends.
    D().Close(*shown);
}

} // namespace wldesktop
