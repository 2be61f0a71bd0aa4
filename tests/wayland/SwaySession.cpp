/*
 * Runs a program on a headless compositor of its own and judges it through sway's window tree and
 * screenshots. Start has to come first: it creates the objects the other steps work on and stores
 * the instruction window, whose id later tells that window from the test screen. Nearly every
 * check polls a condition until it holds or time runs out, and variables captured by reference
 * keep the last state polled for the failure message. TearDown prints the evidence of a failed
 * test before it takes the session apart.
 */
#include "SwaySession.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace wayland {

namespace fs = std::filesystem;
using kit::WaitUntil;

// The result also becomes part of parameterised test names, where GoogleTest accepts only letters,
// digits and underscores.
std::string Name(Platform p)
{
    return p == Platform::Wayland ? "Wayland" : "Xwayland";
}

std::string ProgramPath()
{
    return kit::ProgramUnderTest(DEADPIXELS_BUILT);
}

namespace {

    // The program's environment: the session's display and bus, folders of its own, and
    // nothing of an outer desktop's Qt settings.
    Environment ProgramEnv(Platform platform, const Sway& sway)
    {
        Environment env = sway.SessionEnvironment();
        if (platform == Platform::Wayland) {
            env["QT_QPA_PLATFORM"] = "wayland";
        } else {
            env["QT_QPA_PLATFORM"] = "xcb";
            // The session's environment was copied first, so these assignments replace its Wayland
            // values and leave the program only the X display to connect to.
            env["DISPLAY"] = sway.XDisplay();
            env["XDG_SESSION_TYPE"] = "x11";
            env["WAYLAND_DISPLAY"] = "";
        }
        // Scaling or decoration settings would move or resize the Continue button, which is looked
        // for at fixed logical coordinates in the window's content.
        for (const char* name : { "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR",
                 "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                 "QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_FONT_DPI",
                 "QT_DEVICE_PIXEL_RATIO", "QT_WAYLAND_DISABLE_WINDOWDECORATION",
                 "QT_WAYLAND_SHELL_INTEGRATION" })
            env[name] = "";
        return env;
    }

    std::string ColourName(Rgb c)
    {
        std::ostringstream s;
        // The casts make the channels print as numbers even where they are byte-sized, which a
        // stream would write as characters: pure red gives "255-0-0".
        s << int(c.r) << "-" << int(c.g) << "-" << int(c.b);
        return s.str();
    }

} // namespace

// A failed ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
// to stop the test as well. The xwayland and sessionBus options are overwritten here, whatever the
// caller passed.
void SwaySession::Start(Platform platform, SwayOptions options)
{
    const std::string path = ProgramPath();
    ASSERT_FALSE(path.empty()) << "no program to test: set DEADPIXELS to its path";
    options.xwayland = platform == Platform::Xwayland;
    try {
        options.sessionBus = true;
        // The compositor comes first because the X display, the program's environment and the
        // folder of its output log are all taken from it. x_ stays null for a Wayland client, and
        // other methods use that to tell the two cases apart.
        sway_ = std::make_unique<Sway>(std::move(options));
        if (platform == Platform::Xwayland)
            x_ = std::make_unique<kit::XConnection>(sway_->XDisplay());
        app_ = std::make_unique<Process>(std::vector<std::string> { path },
            ProgramEnv(platform, *sway_), sway_->TempDir() + "/output.log");
    } catch (const std::exception& e) {
        FAIL() << "the session did not start: " << e.what();
    }

    // A build with sanitizers takes a second or two to start, more on a busy machine.
    std::optional<View> first;
    // An exit of the program ends the wait too, so a crash at startup is reported at once and not
    // after the whole timeout.
    const bool up = WaitUntil(
        [&] {
            const auto views = ProgramViews();
            if (!views.empty())
                first = views.front();
            return (first && HasKeyboard(*first)) || !app_->Running();
        },
        kStartTimeout, 10ms);
    ASSERT_TRUE(up && first) << (app_->Running() ? "the program showed no window"
                                                 : "the program ended before showing a window")
                             << "; " << DescribeViews() << "; its output:\n"
                             << app_->Output();
    // Needed although the wait succeeded: it also ends when the program exits, which says nothing
    // about the focus.
    ASSERT_TRUE(HasKeyboard(*first))
        << "the instruction window did not get the keyboard: " << *first
        << (x_ ? "; X input focus " : "") << (x_ ? std::to_string(x_->FocusedWindow()) : "");
    // Stored before the next check, which looks the window up by this id.
    instruction_ = Settled(*first);
    ASSERT_TRUE(InstructionTakesKeys());
}

std::size_t SwaySession::FocusFramePixels(const View& w, Image* button) const
{
    const Output out = sway_->OutputNamed(w.output);
    // Turns logical into physical pixels, rounding to the nearest. At scale 1.5 the button's x
    // offset of 280 becomes 420 and its width of 89 becomes 133.5, rounded to 134. The output's
    // origin is subtracted below because windows are placed in the layout of all outputs, while a
    // grab starts at its own output's corner.
    const auto px = [&](double v) { return int(v * out.scale + 0.5); };
    const Rect r { px(w.content.x - out.rect.x + kContinueButton.x),
        px(w.content.y - out.rect.y + kContinueButton.y), px(kContinueButton.width),
        px(kContinueButton.height) };
    const Image shot = sway_->Grab(out.name).Crop(r);
    std::size_t blue = 0;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x) {
            // A grey has equal channels and fails both comparisons below; (60, 170, 230) counts,
            // since 230 is above 100 and above 170.
            const Rgb c = shot.At(x, y);
            // The frame is a clear blue; the button's face and an unfocused border are grey.
            if (c.b > c.r + 40 && c.b > c.g)
                ++blue;
        }
    // Handed out whatever the count, so that a caller can keep the picture of a button without its
    // frame.
    if (button)
        *button = shot;
    return blue;
}

::testing::AssertionResult SwaySession::InstructionTakesKeys(Duration timeout)
{
    // Qt makes a window active only after a round trip of its own once the compositor has
    // given it the keyboard; a key that comes before can be lost. The focus frame shows that
    // Qt is done.
    std::optional<View> w;
    Image button;
    std::size_t frame = 0;
    try {
        if (WaitUntil(
                [&] {
                    w = Find(instruction_.id);
                    // The chain stops at the first part that fails, so the screen is grabbed only
                    // once the window exists and has the keyboard. A closed line one pixel wide
                    // around an 89 by 25 button has 224 pixels at scale 1, so 50 still accepts a
                    // frame that is partly blended.
                    return w && HasKeyboard(*w) && (frame = FocusFramePixels(*w, &button)) >= 50;
                },
                timeout, 20ms)) {
            instruction_ = *w;
            return ::testing::AssertionSuccess();
        }
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << e.what();
    }
    // These checks follow the order of the condition above, so the message names the first part
    // that did not hold at the last poll.
    if (!w)
        return ::testing::AssertionFailure()
            << "the instruction window is gone; " << DescribeViews();
    if (!HasKeyboard(*w))
        return ::testing::AssertionFailure()
            << "the instruction window does not have the keyboard: " << *w;
    return ::testing::AssertionFailure()
        << "the Continue button does not show the keyboard focus (" << frame
        << " pixels of its focus frame); picture " << Keep(button, "continue-button") << "; " << *w;
}

View SwaySession::Settled(const View& view) const
{
    // sway lists a new window before it has laid it out (at first its rectangle has no room
    // for the title bar): wait until its place holds still.
    View last = view;
    // Each poll is compared with the one before, starting from the caller's view. Running out of
    // time is no failure: the latest view is returned as it is.
    WaitUntil(
        [&] {
            const auto now = Find(view.id);
            // A window that has gone cannot settle; stop waiting and return its last known state.
            if (!now)
                return true;
            const bool same = now->rect == last.rect && now->content == last.content
                && now->fullscreen == last.fullscreen && now->output == last.output;
            last = *now;
            return same;
        },
        3s, 50ms);
    return last;
}

void SwaySession::TearDown()
{
    // sway_ is null if Start failed before creating it. All of this has to run before the resets
    // below, which destroy what it reads.
    if (HasFailure() && sway_) {
        try {
            for (const auto& o : sway_->Outputs())
                std::cout << o.name << " at the end: " << Keep(sway_->Grab(o.name), o.name) << "\n";
            std::cout << DescribeViews() << "\n";
            std::cout << "sway's tree: " << KeepText(sway_->Tree(), "tree.json") << "\n";
        } catch (const std::exception& e) {
            std::cout << "cannot show the end: " << e.what() << "\n";
        }
        if (app_)
            std::cout << "the program " << (app_->Running() ? "runs" : "has ended")
                      << "; its output:\n"
                      << app_->Output() << "\n";
        std::cout << sway_->Logs() << std::endl;
    }
    // The clients go before the compositor they are connected to.
    app_.reset();
    x_.reset();
    sway_.reset();
}

std::vector<View> SwaySession::ProgramViews() const
{
    std::vector<View> out;
    // Either match is enough: the pid finds a window whose app id is missing or different, and the
    // app id one that is listed under another pid.
    for (const auto& v : sway_->Views())
        if ((app_ && v.pid == app_->Pid()) || v.appId == "deadpixels")
            out.push_back(v);
    return out;
}

bool SwaySession::HasKeyboard(const View& view) const
{
    // Without an X connection sway's flag decides alone; with one, the X server must name this
    // very window too.
    return view.focused && (!x_ || x_->FocusedWindow() == view.window);
}

// The result is a snapshot, so callers that wait for a change have to look the window up again at
// each poll.
std::optional<View> SwaySession::Find(long id) const
{
    for (const auto& v : sway_->Views())
        if (v.id == id)
            return v;
    return std::nullopt;
}

std::string SwaySession::DescribeViews() const
{
    std::ostringstream s;
    s << "sway's windows:";
    // This text goes into failure messages, so an error while collecting it is added to the text
    // and does not replace the failure being reported.
    try {
        const auto views = sway_->Views();
        for (const auto& v : views) {
            s << "\n  " << v;
            // What the X server itself has of the window: sway's tree shows what sway asked.
            if (x_ && v.window && x_->Exists(v.window)) {
                s << " X window " << x_->Geometry(v.window) << " state";
                for (const auto& st : x_->NetWmState(v.window))
                    s << " " << st;
            }
        }
        if (views.empty())
            s << " none";
    } catch (const std::exception& e) {
        s << " (" << e.what() << ")";
    }
    return s.str();
}

void SwaySession::PressContinue(ContinueBy how) const
{
    Press(KeyOf(how));
}

std::optional<View> SwaySession::WaitTestScreen()
{
    // A new window that stays out of full screen for a few seconds stays so: no need to wait
    // the whole time for it.
    std::optional<View> screen;
    std::optional<View> other;
    std::optional<std::chrono::steady_clock::time_point> otherSince;
    const bool ok = WaitUntil(
        [&] {
            // Cleared at each poll, so a window that has since closed is not reported as the
            // result.
            screen.reset();
            other.reset();
            for (const auto& v : ProgramViews()) {
                if (v.id == instruction_.id)
                    continue;
                if (v.fullscreen) {
                    screen = v;
                    return HasKeyboard(v);
                }
                other = v;
            }
            // Times how long an ordinary window has been there. One first seen 1 s into the wait
            // that never goes full screen ends it shortly after 5 s instead of 10 s.
            if (!other)
                otherSince.reset();
            else if (!otherSince)
                otherSince = std::chrono::steady_clock::now();
            return otherSince && std::chrono::steady_clock::now() - *otherSince > 4s;
        },
        10s, 10ms);
    // The wait also returns true when it gives up early on an ordinary window, so its result alone
    // does not mean success.
    if (!ok || !screen) {
        ADD_FAILURE() << (screen ? "the test screen did not get the keyboard focus"
                : other          ? "the program's new window did not go full screen within 4 s"
                                 : "no full-screen window of the program appeared")
                      << "; " << DescribeViews();
        return std::nullopt;
    }
    return Settled(*screen);
}

std::optional<View> SwaySession::Continue(ContinueBy how)
{
    PressContinue(how);
    return WaitTestScreen();
}

namespace {

    std::string TestName()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // There is no current test outside a running one, hence the fallback name.
        return info ? std::string(info->test_suite_name()) + "." + info->name() : "sway";
    }

} // namespace

std::string SwaySession::Keep(const Image& image, const std::string& what) const
{
    return artifacts_.Keep(image, TestName(), what);
}

std::string SwaySession::KeepText(const std::string& text, const std::string& what) const
{
    return artifacts_.KeepText(text, TestName(), what);
}

::testing::AssertionResult SwaySession::Shows(const std::string& output, Rgb c, Duration timeout)
{
    // Holds the very picture that was judged, so the report and the kept file show what failed and
    // not a later grab.
    Image last;
    try {
        if (WaitUntil(
                [&] { return (last = sway_->Grab(output)).CountOther(c) == 0; }, timeout, 20ms))
            return ::testing::AssertionSuccess();
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << e.what();
    }
    return ::testing::AssertionFailure()
        << output << " should be all " << c << " but has " << last.Describe(c) << "; picture "
        << Keep(last, output + "-not-" + ColourName(c));
}

::testing::AssertionResult SwaySession::Keeps(const std::string& output, Rgb c, Duration settle)
{
    Image last;
    try {
        // The condition is inverted: it looks for a wrong pixel, and running out of time is the
        // success. A passing call therefore takes the whole settle time.
        if (!WaitUntil(
                [&] { return (last = sway_->Grab(output)).CountOther(c) != 0; }, settle, 20ms))
            return ::testing::AssertionSuccess();
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << e.what();
    }
    return ::testing::AssertionFailure()
        << output << " should have stayed all " << c << " but has " << last.Describe(c)
        << "; picture " << Keep(last, output + "-changed-from-" + ColourName(c));
}

::testing::AssertionResult SwaySession::EndsCleanly(Duration timeout)
{
    // An empty result means the program has not exited; only then are its threads' stacks there to
    // print.
    const auto status = app_->WaitExit(timeout);
    if (!status)
        return ::testing::AssertionFailure()
            << "the program is still running after " << timeout.count() << " ms; "
            << DescribeViews() << "\nits output:\n"
            << app_->Output() << "its threads:\n"
            << app_->Stacks();
    if (*status != 0)
        return ::testing::AssertionFailure()
            << "the program ended with status " << *status << "; its output:\n"
            << app_->Output();
    // sway may list a window briefly after its process has exited. app_ still exists here, so its
    // pid can still be matched.
    if (!WaitUntil([this] { return ProgramViews().empty(); }, 5s))
        return ::testing::AssertionFailure()
            << "windows are left after the program ended; " << DescribeViews();
    return ::testing::AssertionSuccess();
}

} // namespace wayland
