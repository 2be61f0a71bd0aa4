#include "X11Backend.h"

#include "Program.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace display {

using behaviour::CloseBy;
using behaviour::Key;
using behaviour::Modifier;

namespace {

    constexpr long kIconicState = 3;

} // namespace

void X11Backend::Run(const behaviour::Behaviour& behaviour, XServerOptions options)
{
    options_ = std::move(options);
    behaviour.run(*this);
}

bool X11Backend::Start()
{
    Session::Start(options_);
    if (HasFatalFailure())
        return false;
    const WindowId w = Instruction();
    if (!WaitActive(w, [this] { return Describe(); })
        || !WaitFrameStill(w, [this] { return Describe(); }))
        return false;
    // The desktop's panels show, so that a test screen over them shows it covers them.
    return PanelsShow();
}

Rect X11Backend::ButtonInClientArea() const
{
    // The toolkit draws its controls into the window itself: X has no window for the button
    // to read its place from. This is where the clicks aim (Session::ButtonOnScreen), so a
    // button that is not there fails the click's behaviour.
    return kit::program::Scaled(kit::program::kContinueButton, Scale());
}

std::string X11Backend::ProgramName() const
{
    // A task bar names a window by its icon name where it has one.
    return X().TextProperty(Instruction(), "_NET_WM_ICON_NAME").value_or("(none)");
}

std::vector<WindowId> X11Backend::OtherShownWindows() const
{
    // mutter keeps a minimised window mapped, for its compositor: WM_STATE says it is not shown.
    std::vector<WindowId> out;
    for (WindowId w : ViewableWindows())
        if (w != screen_ && X().WmState(w) != kIconicState)
            out.push_back(w);
    return out;
}

std::vector<std::uint32_t> X11Backend::Pixels(const Rect& area)
{
    // Once the window manager has finished repainting there: a compositor (mutter's; the other
    // window managers run without one) paints what a moved window left behind over several
    // frames, which come far apart on a loaded machine.
    const bool compositing = options_.windowManager == WindowManager::Mutter;
    return SettledPixels(area, compositing ? 1000ms : 200ms);
}

bool X11Backend::Minimise()
{
    const WindowId w = Instruction();
    const Rect frame = X().DeclaredFrame(w);
    const Image shown = X().Grab(frame);
    // What the frame's minimise button and a task bar ask of the window manager.
    X().Iconify(w);
    if (!WaitUntil([&] { return X().WmState(w) == kIconicState; })) {
        ADD_FAILURE() << "the instruction window is not minimised (WM_STATE " << X().WmState(w)
                      << "); " << Describe();
        return false;
    }
    // And gone from the screen: most of its pixels show what is behind it.
    Image after;
    if (!WaitUntil([&] {
            after = X().Grab(frame);
            return Changed(shown, after) > std::size_t(frame.width * frame.height * 9 / 10);
        })) {
        ADD_FAILURE() << "the minimised instruction window still shows: before "
                      << Keep(shown, "before-minimise") << ", after "
                      << Keep(after, "after-minimise");
        return false;
    }
    if (!WaitUntil([&] { return OtherShownWindows().empty(); })) {
        ADD_FAILURE() << "a window of the program is still shown; " << Describe();
        return false;
    }
    return true;
}

void X11Backend::ActivateTaskBarEntry()
{
    // A task bar's click on a minimised window's entry.
    X().ActivateWindow(Instruction());
}

bool X11Backend::WaitInstructionBack()
{
    const WindowId w = Instruction();
    if (!WaitUntil([&] { return X().WmState(w) != kIconicState && X().Viewable(w); })) {
        ADD_FAILURE() << "the instruction window did not come back; " << Describe();
        return false;
    }
    return WaitActive(w, [this] { return Describe(); })
        && WaitFrameStill(w, [this] { return Describe(); });
}

void X11Backend::PressContinueOnce(ContinueBy how)
{
    PressContinue(how);
}

} // namespace display
