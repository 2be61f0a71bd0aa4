#include "Session.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>

namespace display {

namespace {

    std::string DescribeWindows(const XConnection& x, pid_t pid);

} // namespace

std::string ProgramPath()
{
    return kit::ProgramUnderTest(DEADPIXELS_BUILT);
}

std::size_t Changed(const Image& before, const Image& after)
{
    if (before.Width() != after.Width() || before.Height() != after.Height())
        return std::size_t(std::max(before.Width() * before.Height(), 1));
    std::size_t n = 0;
    for (int y = 0; y < before.Height(); ++y)
        for (int x = 0; x < before.Width(); ++x) {
            const Rgb a = before.At(x, y), b = after.At(x, y);
            n += std::abs(a.r - b.r) > 1 || std::abs(a.g - b.g) > 1 || std::abs(a.b - b.b) > 1;
        }
    return n;
}

Session::Session()
    : XSession(DISPLAY_ARTIFACTS, "display")
{
}

XServerOptions Session::Desktop()
{
    XServerOptions o;
    o.panel = true;
    return o;
}

double Session::Scale() const
{
    const auto& dpi = server_->Options().xftDpi;
    return dpi ? *dpi / 96.0 : 1.0;
}

void Session::Start(XServerOptions options)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(std::move(options)));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
}

void Session::StartServer(XServerOptions options)
{
    ASSERT_FALSE(ProgramPath().empty()) << "no program to test: set DEADPIXELS to its path";
    server_ = std::make_unique<XServer>(std::move(options));
}

void Session::StartProgram()
{
    program_ = std::make_unique<Program>(*server_, ProgramPath());
    // A build with sanitizers takes a second or so to start.
    const bool up = WaitUntil(
        [this] {
            const auto windows = ViewableWindows();
            if (!windows.empty()) {
                instruction_ = windows.front();
                return true;
            }
            return !program_->Running();
        },
        kStartTimeout);
    ASSERT_TRUE(up && instruction_ != 0)
        << (program_->Running() ? "the program showed no window"
                                : "the program ended before showing a window")
        << "; its output:\n"
        << program_->Output();
}

void Session::TearDown()
{
    if (HasFailure() && server_) {
        PrintScreenAtTheEnd();
        if (program_)
            std::cout << DescribeWindows(X(), program_->Pid()) << "; the program "
                      << (program_->Running() ? "runs" : "has ended") << "\n";
        if (program_)
            std::cout << "--- program output\n" << program_->Output() << "\n";
        std::cout << server_->Logs() << std::endl;
    }
    program_.reset();
    server_.reset();
}

std::vector<WindowId> Session::ViewableWindows() const
{
    std::vector<WindowId> out;
    for (WindowId w : X().ClientsOfPid(program_->Pid()))
        if (X().Viewable(w))
            out.push_back(w);
    return out;
}

Rect Session::ButtonOnScreen() const
{
    const Rect client = X().Geometry(instruction_);
    const double s = Scale();
    const auto px = [s](int v) { return int(std::lround(v * s)); };
    return { client.x + px(kContinueButton.x), client.y + px(kContinueButton.y),
        px(kContinueButton.width), px(kContinueButton.height) };
}

void Session::PressContinue(ContinueBy how) const
{
    // A user acts once the window is up: it has the keyboard focus, and the window manager has
    // made it the active window (its title bar shows it). Under mutter a click in the few
    // milliseconds between the two can be lost: the program receives the press and the
    // release, but the toolkit never handles them as a click, where a plain Xlib window gets
    // the click every time.
    WaitActive(instruction_, [this] { return DescribeWindows(X(), program_->Pid()); });
    switch (how) {
    case ContinueBy::Space:
        X().PressKey("space");
        break;
    case ContinueBy::Return:
        X().PressKey("Return");
        break;
    case ContinueBy::Click: {
        // And a user aims at the button where it stays: under KWin and Fluxbox, which make
        // their frame known only after the map, the program places the window again a moment
        // after it appears.
        WaitStill(instruction_);
        const Rect b = ButtonOnScreen();
        X().Click(b.x + b.width / 2, b.y + b.height / 2);
        break;
    }
    }
}

namespace {

    std::string DescribeWindows(const XConnection& x, pid_t pid)
    {
        std::ostringstream s;
        s << "the program's windows:";
        for (WindowId w : x.ClientsOfPid(pid)) {
            s << " [0x" << std::hex << w << std::dec
              << (x.Viewable(w) ? " viewable" : " not viewable") << " at " << x.Geometry(w);
            if (const auto e = x.FrameExtents(w))
                s << ", frame extents " << (*e)[0] << "," << (*e)[1] << "," << (*e)[2] << ","
                  << (*e)[3] << " make " << x.DeclaredFrame(w);
            s << ", frame window " << x.FrameGeometry(w) << ", state";
            for (const auto& st : x.NetWmState(w))
                s << " " << st;
            s << "]";
        }
        s << "; input focus " << x.Whose(x.FocusedWindow()) << "; active "
          << x.Whose(x.ActiveWindow());
        return s.str();
    }

} // namespace

WindowId Session::WaitTestScreen()
{
    return WaitFocusedFullScreen(
        [this] {
            std::vector<WindowId> out;
            for (WindowId w : ViewableWindows())
                if (w != instruction_)
                    out.push_back(w);
            return out;
        },
        [this] { return DescribeWindows(X(), program_->Pid()); });
}

WindowId Session::Continue(ContinueBy how)
{
    PressContinue(how);
    return WaitTestScreen();
}

std::string Session::Describe() const
{
    return program_ ? DescribeWindows(X(), program_->Pid()) : "the program was not started";
}

::testing::AssertionResult Session::EndsCleanly(Duration timeout)
{
    const auto ended = fixture::EndedWithStatusZero(
        program_->WaitExit(timeout), timeout,
        [this] { return DescribeWindows(X(), program_->Pid()); }, program_->Process());
    if (!ended)
        return ended;
    // The server destroys the windows of a closed connection; the window manager then drops
    // them from its list.
    const bool gone = WaitUntil([this] {
        return X().ClientsOfPid(program_->Pid()).empty()
            && X().ClientsOfClass("deadpixels").empty();
    });
    if (!gone)
        return ::testing::AssertionFailure() << "windows are left after the program ended; "
                                             << DescribeWindows(X(), program_->Pid());
    return ::testing::AssertionSuccess();
}

} // namespace display
