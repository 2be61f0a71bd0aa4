/*
 * Drives one program under Wine on its own X server and judges it from the X side. Start launches
 * the server, then the program on it, and polls until it can tell the sized instruction window
 * from the 1x1 owner window. The two window ids and the DPI it stores are what the later steps
 * rest on: finding the button on the screen, sending keys and clicks, and picking out the test
 * screen as a window that is neither of the two. Nothing else here may run before Start has
 * succeeded, except TearDown, which copes with a start that stopped half way.
 */
#include "WineSession.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace wine {

const Desktop kOpenbox { "Openbox", WindowManager::Openbox };
const Desktop kXfwm4 { "Xfce", WindowManager::Xfwm4 };

// GoogleTest finds this overload by argument-dependent lookup, so a Desktop parameter is printed
// by name and not as raw bytes.
void PrintTo(const Desktop& d, std::ostream* os)
{
    *os << d.name;
}

std::string ExePath()
{
    const char* env = std::getenv("DEADPIXELS_EXE");
    // A variable that is set but empty counts as unset.
    if (env && *env)
        return env;
    return DEADPIXELS_EXE_BUILT;
}

WineSession::WineSession()
    : XSession(WINE_ARTIFACTS, "wine")
{
}

XServerOptions WineSession::Options(WindowManager wm)
{
    XServerOptions o;
    // With a panel on the screen, a window that merely fills the work area differs from one that
    // covers the monitor; ExpectCovers relies on that difference.
    o.panel = true;
    o.windowManager = wm;
    return o;
}

// The ASSERT macros return from this function only, so a caller has to check for a fatal failure
// before it uses the windows.
void WineSession::Start(XServerOptions options, PrefixOptions prefix)
{
    const std::string exe = ExePath();
    ASSERT_FALSE(exe.empty()) << "no program to test: set DEADPIXELS_EXE to its path";
    ASSERT_TRUE(std::filesystem::exists(exe)) << "no program at " << exe;
    dpi_ = prefix.dpi;
    server_ = std::make_unique<XServer>(std::move(options));
    // The log goes to the server's temporary directory, so the server has to exist first.
    ASSERT_NO_THROW(EnsureTemplate(server_->TempDir() + "/wine-template.log"));
    program_ = std::make_unique<WineProgram>(*server_, exe, prefix);
    // Wine's first start in a prefix starts its services as well: about a second, more on a
    // loaded machine.
    // The instruction window is the one with a size; its owner, the application's window, is
    // mapped as 1x1 and may come to the window manager's list a moment later.
    const bool up = WaitUntil(
        [this] {
            // Both ids are cleared on every poll, so a window that has gone since the last one is
            // not kept.
            owner_ = instruction_ = 0;
            const auto windows = Windows();
            for (WindowId w : windows) {
                const Rect g = X().Geometry(w);
                if ((g.width > 1 || g.height > 1) && X().Viewable(w))
                    instruction_ = w;
            }
            if (instruction_) {
                // The owner counts only if it is in the same list of the program's windows;
                // otherwise owner_ stays 0 and the polling goes on.
                const auto owner = X().CardinalProperty(instruction_, "WM_TRANSIENT_FOR");
                if (!owner.empty()
                    && std::find(windows.begin(), windows.end(), WindowId(owner[0]))
                        != windows.end())
                    owner_ = WindowId(owner[0]);
            }
            // A program that has ended also stops the wait, so an early crash does not cost the
            // full 30 seconds.
            return (instruction_ != 0 && owner_ != 0) || !program_->Running();
        },
        30s);
    if (instruction_ && !owner_)
        ADD_FAILURE() << "the instruction window has no owner among the program's windows; "
                      << DescribeWindows();
    // The wait also succeeds when the program has ended, so the window id is checked as well.
    ASSERT_TRUE(up && instruction_ != 0)
        << (program_->Running() ? "the program showed no window"
                                : "the program ended before showing a window")
        << "; " << DescribeWindows() << "; its output:\n"
        << program_->Output();
}

void WineSession::TearDown()
{
    // The report comes before EndPrefix, which ends the processes whose windows and state it
    // describes.
    if (HasFailure() && server_) {
        PrintScreenAtTheEnd();
        if (program_)
            std::cout << DescribeWindows() << "; the program "
                      << (program_->Running() ? "runs" : "has ended") << "\n"
                      << "--- program output\n"
                      << program_->Output() << "\n";
        std::cout << server_->Logs() << std::endl;
    }
    if (program_) {
        // After a complete EndsCleanly this is the second call on the same program, so EndPrefix
        // must tolerate being repeated.
        const auto left = program_->EndPrefix();
        EXPECT_TRUE(left.empty()) << "processes of the Wine prefix are left after wineserver -k: "
                                  << ::testing::PrintToString(left);
    }
    // The program was built on *server_, so it goes before the server does.
    program_.reset();
    server_.reset();
}

std::vector<WindowId> WineSession::Windows() const
{
    std::vector<WindowId> out = X().ClientsOfPid(program_->Pid());
    // The class lookup adds windows the process lookup did not find; one found both ways is not
    // added again.
    for (WindowId w : X().ClientsOfClass("deadpixels.exe"))
        if (std::find(out.begin(), out.end(), w) == out.end())
            out.push_back(w);
    return out;
}

std::vector<WindowId> WineSession::ViewableWindows() const
{
    std::vector<WindowId> out;
    for (WindowId w : Windows())
        if (X().Viewable(w))
            out.push_back(w);
    return out;
}

std::string WineSession::DescribeWindows() const
{
    std::ostringstream s;
    s << "the program's windows:";
    const auto managed = X().ClientList();
    for (WindowId w : Windows()) {
        s << " [0x" << std::hex << w << std::dec
          << (X().Viewable(w) ? " viewable" : " not viewable")
          << (std::find(managed.begin(), managed.end(), w) != managed.end() ? ", managed"
                                                                            : ", not managed")
          << (X().OverrideRedirect(w) ? " (override-redirect)" : "") << " at " << X().Geometry(w)
          << ", frame window " << X().FrameGeometry(w) << ", name \""
          << X().TextProperty(w, "_NET_WM_NAME").value_or("(none)") << "\", state";
        for (const auto& st : X().NetWmState(w))
            s << " " << st;
        // Wine asks the window manager for no decorations of its own where it draws them.
        const auto motif = X().CardinalProperty(w, "_MOTIF_WM_HINTS");
        // The third value of this property holds the decoration flags, so a shorter one is
        // skipped.
        if (motif.size() >= 3)
            s << ", Motif decorations 0x" << std::hex << motif[2] << std::dec;
        const auto owner = X().CardinalProperty(w, "WM_TRANSIENT_FOR");
        if (!owner.empty())
            s << ", transient for 0x" << std::hex << owner[0] << std::dec;
        s << "]";
    }
    s << "; input focus " << X().Whose(X().FocusedWindow()) << "; active "
      << X().Whose(X().ActiveWindow());
    return s.str();
}

Rect WineSession::ClientOnScreen() const
{
    // Wine 8's frame of a captioned sizeable window, measured: its borders do not grow by the
    // resolution's factor as the caption does.
    struct Frame {
        int dpi, side, top;
    };
    static constexpr Frame kFrames[] = { { 96, 5, 23 }, { 120, 4, 28 }, { 144, 6, 33 } };
    const Rect outer = X().Geometry(instruction_);
    // The bottom border is as wide as the sides. At 96 DPI an outer frame of 400x200 at (100, 50)
    // gives a client area of 390x172 at (105, 73).
    for (const Frame& f : kFrames)
        if (f.dpi == dpi_)
            return { outer.x + f.side, outer.y + f.top, outer.width - 2 * f.side,
                outer.height - f.top - f.side };
    // An unlisted DPI fails the test without stopping it; the outer frame is returned so that the
    // caller still has a rectangle.
    ADD_FAILURE() << "no frame metrics for " << dpi_ << " DPI";
    return outer;
}

Rect WineSession::ButtonOnScreen() const
{
    const Rect client = ClientOnScreen();
    const double s = Scale();
    // Each value is rounded to the nearest pixel on its own: at 120 DPI the scale is 1.25, and 75
    // becomes 93.75, then 94.
    const auto px = [s](int v) { return int(std::lround(v * s)); };
    return { client.x + px(kContinueButton.x), client.y + px(kContinueButton.y),
        px(kContinueButton.width), px(kContinueButton.height) };
}

void WineSession::WaitSettled() const
{
    // The diagnosis asks for activation itself, so it can move the focus, and the test goes on
    // from whatever state it leaves.
    if (!WaitActive(instruction_, [this] { return DescribeWindows(); }))
        std::cout << WhereTheFocusStops() << "\n";
    WaitStill(instruction_);
}

std::string WineSession::WhereTheFocusStops() const
{
    // The window manager offers the focus to the owner (the instruction window skips the task
    // bar, so a new one is not focused by itself), and Wine hands it to its active window. Ask
    // as a pager would, first for the owner, then for the instruction window: which of the
    // two steps works now says where the focus stopped at the start.
    const auto focused
        = [this] { return WaitUntil([this] { return X().FocusedWindow() == instruction_; }, 3s); };
    // The owner has to come first: once the instruction window has the focus, asking for the owner
    // would no longer show whether that step works.
    std::string out = "asked the window manager to activate the owner: ";
    X().ActivateWindow(owner_);
    if (focused())
        return out + "the instruction window then had the focus";
    out += "the instruction window still had no focus; asked for the instruction window: ";
    X().ActivateWindow(instruction_);
    return out + (focused() ? "then it had the focus" : "it still had none");
}

void WineSession::PressContinue(ContinueBy how, bool waitSettled) const
{
    if (waitSettled)
        WaitSettled();
    switch (how) {
    case ContinueBy::Space:
    case ContinueBy::Return:
        // The key press names no window and goes to whichever has the focus, hence the wait for it
        // above.
        X().PressKey(KeyOf(how));
        break;
    case ContinueBy::Click: {
        // Read only after the window has settled, as a position taken while it still moves would
        // make the click miss.
        const Rect b = ButtonOnScreen();
        X().Click(b.x + b.width / 2, b.y + b.height / 2);
        break;
    }
    }
}

WindowId WineSession::WaitTestScreen()
{
    return WaitFocusedFullScreen(
        [this] {
            std::vector<WindowId> out;
            // The instruction window may still be viewable while the test screen comes up, so it
            // and the owner are left out of the candidates.
            for (WindowId w : ViewableWindows())
                if (w != instruction_ && w != owner_)
                    out.push_back(w);
            return out;
        },
        [this] { return DescribeWindows(); });
}

WindowId WineSession::Continue(ContinueBy how)
{
    PressContinue(how);
    return WaitTestScreen();
}

void WineSession::ExpectCovers(WindowId screen, const Rect& monitor)
{
    EXPECT_TRUE(Shows(monitor, kSkyBlue)) << "the test screen, panel included";
    EXPECT_EQ(X().Geometry(screen), monitor);
    // A frame would make this rectangle larger than the monitor even where the window's own
    // geometry matches it.
    EXPECT_EQ(X().FrameGeometry(screen), monitor) << "the test screen has a frame";
    EXPECT_TRUE(IsFullScreen(X(), screen));
}

::testing::AssertionResult WineSession::EndsCleanly(Duration timeout)
{
    // The order matters: the exit status and the windows are judged before EndPrefix, since ending
    // the prefix's processes could hide what the program left behind. An early return leaves the
    // prefix to TearDown.
    const auto ended = fixture::EndedWithStatusZero(
        program_->WaitExit(timeout), timeout, [this] { return DescribeWindows(); },
        program_->Process());
    if (!ended)
        return ended;
    const bool gone = WaitUntil([this] { return Windows().empty(); });
    if (!gone)
        return ::testing::AssertionFailure()
            << "windows are left after the program ended; " << DescribeWindows();
    const auto left = program_->EndPrefix();
    if (!left.empty())
        return ::testing::AssertionFailure()
            << "processes of the Wine prefix are left after wineserver -k: "
            << ::testing::PrintToString(left);
    return ::testing::AssertionSuccess();
}

} // namespace wine
