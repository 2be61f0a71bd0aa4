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
    const std::string path = ProgramPath();
    ASSERT_FALSE(path.empty()) << "no program to test: set DEADPIXELS to its path";
    server_ = std::make_unique<XServer>(std::move(options));
    program_ = std::make_unique<Program>(*server_, path);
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
        std::cout << "screen at the end: " << Keep(X().Grab(), "end") << "\n";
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
    WaitUntil(
        [this] {
            return X().FocusedWindow() == instruction_ && X().ActiveWindow() == instruction_;
        },
        5s);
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
        Rect at = X().Geometry(instruction_);
        auto still = std::chrono::steady_clock::now();
        WaitUntil(
            [&] {
                const Rect now = X().Geometry(instruction_);
                if (now != at) {
                    at = now;
                    still = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - still >= 200ms;
            },
            3s);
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
        s << "; input focus 0x" << std::hex << x.FocusedWindow() << ", active 0x"
          << x.ActiveWindow();
        return s.str();
    }

    bool IsFullScreen(const XConnection& x, WindowId w)
    {
        const auto st = x.NetWmState(w);
        return std::find(st.begin(), st.end(), "_NET_WM_STATE_FULLSCREEN") != st.end();
    }

} // namespace

WindowId Session::WaitTestScreen()
{
    WindowId screen = 0;
    const bool ok = WaitUntil([&] {
        for (WindowId w : ViewableWindows())
            if (w != instruction_ && IsFullScreen(X(), w)) {
                screen = w;
                return X().FocusedWindow() == w;
            }
        return false;
    });
    if (!ok) {
        ADD_FAILURE() << (screen ? "the test screen did not get the keyboard focus"
                                 : "no full-screen window of the program appeared")
                      << "; " << DescribeWindows(X(), program_->Pid());
        return 0;
    }
    return screen;
}

WindowId Session::Continue(ContinueBy how)
{
    PressContinue(how);
    return WaitTestScreen();
}

std::string Session::Keep(const Image& image, const std::string& what) const
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return artifacts_.Keep(
        image, info ? std::string(info->test_suite_name()) + "." + info->name() : "display", what);
}

namespace {

    std::string ColourText(const XConnection& x, Rgb c)
    {
        std::ostringstream s;
        s << c;
        if (x.Representable(c) != c)
            s << " (on this " << x.Depth() << "-bit screen " << x.Representable(c) << ")";
        return s.str();
    }

} // namespace

::testing::AssertionResult Session::Shows(const Rect& r, Rgb c, Duration timeout)
{
    const Rgb want = X().Representable(c);
    Image last;
    if (WaitUntil([&] { return (last = X().Grab(r)).CountOther(want) == 0; }, timeout, 20ms))
        return ::testing::AssertionSuccess();
    std::ostringstream what;
    what << "not-" << int(c.r) << "-" << int(c.g) << "-" << int(c.b);
    return ::testing::AssertionFailure()
        << "the area " << r << " should be all " << ColourText(X(), c) << " but has "
        << last.Describe(want) << " (in the area's coordinates); picture "
        << Keep(last, what.str());
}

::testing::AssertionResult Session::Keeps(const Rect& r, Rgb c, Duration settle)
{
    const Rgb want = X().Representable(c);
    Image last;
    if (!WaitUntil([&] { return (last = X().Grab(r)).CountOther(want) != 0; }, settle, 20ms))
        return ::testing::AssertionSuccess();
    std::ostringstream what;
    what << "changed-from-" << int(c.r) << "-" << int(c.g) << "-" << int(c.b);
    return ::testing::AssertionFailure()
        << "the area " << r << " should have stayed all " << ColourText(X(), c) << " but has "
        << last.Describe(want) << " (in the area's coordinates); picture "
        << Keep(last, what.str());
}

std::vector<Session::Step> Session::Steps(const std::vector<ColourStep>& steps)
{
    std::vector<Step> out;
    for (const ColourStep& s : steps)
        out.push_back({ s.key, s.colour });
    return out;
}

void Session::Walk(const Rect& area, Rgb& shown, const std::vector<Step>& steps)
{
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        X().PressKey(s.key, s.modifiers);
        const bool same = s.colour == shown;
        ASSERT_TRUE(same ? Keeps(area, s.colour) : Shows(area, s.colour))
            << "after key " << i + 1 << " of " << steps.size() << ", " << s.key;
        shown = s.colour;
    }
}

::testing::AssertionResult Session::EndsCleanly(Duration timeout)
{
    const auto status = program_->WaitExit(timeout);
    if (!status)
        return ::testing::AssertionFailure()
            << "the program is still running after " << timeout.count() << " ms; "
            << DescribeWindows(X(), program_->Pid());
    if (*status != 0)
        return ::testing::AssertionFailure()
            << "the program ended with status " << *status << "; its output:\n"
            << program_->Output();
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
