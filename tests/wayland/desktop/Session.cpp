#include "Session.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace wldesktop {

namespace {

    // The processor time a process has used so far, in clock ticks; -1 once it is gone.
    long long CpuTicks(pid_t pid)
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        std::getline(in, stat);
        // The command name in parentheses may hold spaces; the fields after it do not.
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            return -1;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        long long utime = 0, stime = 0;
        // state is field 3 of the whole line; utime and stime are 14 and 15.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::stoll(field);
            if (i == 15)
                stime = std::stoll(field);
        }
        return fields ? utime + stime : -1;
    }

} // namespace

std::string ProgramPath()
{
    return kit::ProgramUnderTest(DEADPIXELS_BUILT);
}

void Session::StartDesktop(const DesktopOptions& options)
{
    try {
        desktop_ = wldesktop::StartDesktop(options);
    } catch (const std::exception& e) {
        FAIL() << "the desktop did not start: " << e.what();
    }
}

void Session::StartProgram()
{
    const std::string path = ProgramPath();
    ASSERT_FALSE(path.empty()) << "no program to test: set DEADPIXELS to its path";
    auto env = D().ClientEnvironment();
    env["QT_QPA_PLATFORM"] = "wayland";
    // Under LeakSanitizer, Qt's own leaks on Wayland are left out; telling them from ours
    // needs whole allocation stacks, which Qt's libraries give only to the slow unwinder.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const char* lsan = std::getenv("LSAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":fast_unwind_on_malloc=0";
    env["LSAN_OPTIONS"] = std::string(lsan ? lsan : "") + ":suppressions=" + WLDESKTOP_QT_LEAKS
        + ":print_suppressions=0";
    program_ = std::make_unique<Process>(std::vector<std::string> { path }, env,
        D().TempDir() + "/program-" + std::to_string(++starts_) + ".log");
    // A build with sanitizers takes a second or so to start, more while other tests run.
    std::vector<Toplevel> windows;
    const bool up = WaitUntil(
        [&] {
            windows = ProgramWindows();
            return !windows.empty() || !program_->Running();
        },
        kStartTimeout, 20ms);
    ASSERT_TRUE(up && !windows.empty())
        << (program_->Running() ? "the program showed no window"
                                : "the program ended before showing a window")
        << "; its output:\n"
        << program_->Output();
    instruction_ = windows.front();
}

void Session::Start(const DesktopOptions& options)
{
    ASSERT_NO_FATAL_FAILURE(StartDesktop(options));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    // The window is listed before the compositor has mapped it; the focus comes with the map,
    // which takes the program's first frame: seconds under sanitizers with a dozen shells
    // rendering in software on two cores.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto w = Window(instruction_.handle);
            return w && w->focused;
        },
        20s, 20ms))
        << "the instruction window did not get the keyboard focus; " << DescribeWindows();
    // A user reads the window before typing; the test waits until the program has done with
    // starting up and sits idle, its window holding still. A key that comes while the program
    // is still busy starting reaches the toolkit in the same batch as the compositor's
    // activation and can be handled before it: the key finds no focused button and is dropped
    // (seen on GNOME and on KWin under load, one first key in four to ten). No hand is that
    // quick, so that race is left out here.
    std::optional<Rect> frame;
    long long ticks = -1;
    auto still = std::chrono::steady_clock::now();
    const bool settled = WaitUntil(
        [&] {
            const auto w = Window(instruction_.handle);
            const long long t = CpuTicks(program_->Pid());
            const auto now = std::chrono::steady_clock::now();
            if (!w || !frame || w->frame != *frame || t != ticks) {
                frame = w ? std::optional<Rect>(w->frame) : std::nullopt;
                ticks = t;
                still = now;
            }
            return now - still >= 300ms;
        },
        10s, 20ms);
    ASSERT_TRUE(settled) << "the program did not settle after its start: it kept using the "
                            "processor or changing its window; "
                         << DescribeWindows();
}

void Session::StopProgram()
{
    const pid_t pid = program_->Pid();
    program_->Kill();
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto all = D().Toplevels();
            return std::none_of(
                all.begin(), all.end(), [pid](const Toplevel& w) { return w.pid == pid; });
        },
        10s, 20ms))
        << "the program's windows stayed after it ended; " << DescribeWindows();
}

void Session::TearDown()
{
    if (HasFailure() && desktop_) {
        try {
            const auto outputs = D().Outputs();
            for (std::size_t i = 0; i < outputs.size(); ++i)
                std::cout << "output " << i << " at the end: "
                          << Keep(D().Capture(outputs[i]), "end-output-" + std::to_string(i))
                          << "\n";
            const auto windows = ProgramWindows();
            for (std::size_t i = 0; i < windows.size(); ++i)
                if (const auto picture = D().CaptureWindow(windows[i]))
                    std::cout << "the program's window " << i << " alone at the end: "
                              << Keep(*picture, "end-window-" + std::to_string(i)) << "\n";
            std::cout << DescribeWindows() << "\n";
        } catch (const std::exception& e) {
            std::cout << "(the desktop could not be asked about its state: " << e.what() << ")\n";
        }
        if (program_)
            std::cout << "the program " << (program_->Running() ? "runs" : "has ended")
                      << "; its output:\n"
                      << program_->Output() << "\n";
        std::cout << D().Logs() << std::endl;
    }
    program_.reset();
    desktop_.reset();
}

std::vector<Toplevel> Session::ProgramWindows() const
{
    std::vector<Toplevel> out;
    for (const auto& w : D().Toplevels())
        if (w.pid == program_->Pid())
            out.push_back(w);
    return out;
}

std::optional<Toplevel> Session::Window(const std::string& handle) const
{
    for (const auto& w : D().Toplevels())
        if (w.handle == handle)
            return w;
    return std::nullopt;
}

std::string Session::DescribeWindows() const
{
    std::ostringstream s;
    s << D().Name() << "'s windows:";
    try {
        const auto all = D().Toplevels();
        for (const auto& w : all)
            s << " " << w;
        if (all.empty())
            s << " none";
    } catch (const std::exception& e) {
        s << " (cannot list them: " << e.what() << ")";
    }
    if (program_)
        s << "; the program is pid " << program_->Pid();
    return s.str();
}

std::optional<Toplevel> Session::WaitTestScreen(int output)
{
    const Rect monitor = D().Outputs().at(std::size_t(output));
    std::optional<Toplevel> screen;
    bool instructionGone = false;
    const bool ok = WaitUntil(
        [&] {
            screen.reset();
            instructionGone = true;
            for (const auto& w : ProgramWindows()) {
                if (w.handle == instruction_.handle)
                    instructionGone = false;
                else if (w.fullScreen && w.frame == monitor)
                    screen = w;
            }
            return screen && screen->focused && instructionGone;
        },
        10s, 20ms);
    if (!ok) {
        ADD_FAILURE() << (!screen ? "no full-screen window of the program on output "
                : !screen->focused
                ? "the test screen did not get the keyboard focus on output "
                : "the instruction window stayed beside the test screen on output ")
                      << output << " " << monitor << "; " << DescribeWindows();
        return std::nullopt;
    }
    return screen;
}

std::optional<Toplevel> Session::Continue(ContinueBy how, int output)
{
    D().PressKey(KeyOf(how));
    return WaitTestScreen(output);
}

std::string Session::Keep(const Image& image, const std::string& what) const
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return artifacts_.Keep(image,
        D().Name() + "."
            + (info ? std::string(info->test_suite_name()) + "." + info->name() : "desktop"),
        what);
}

::testing::AssertionResult Session::Shows(const Rect& area, Rgb c, Duration timeout)
{
    Image last;
    if (WaitUntil([&] { return (last = D().Capture(area)).CountOther(c) == 0; }, timeout, 20ms))
        return ::testing::AssertionSuccess();
    std::ostringstream what;
    what << "not-" << int(c.r) << "-" << int(c.g) << "-" << int(c.b);
    return ::testing::AssertionFailure()
        << "the area " << area << " should be all " << c << " but has " << last.Describe(c)
        << " (in the picture's pixels); picture " << Keep(last, what.str());
}

::testing::AssertionResult Session::Keeps(const Rect& area, Rgb c, Duration settle)
{
    Image last;
    if (!WaitUntil([&] { return (last = D().Capture(area)).CountOther(c) != 0; }, settle, 20ms))
        return ::testing::AssertionSuccess();
    std::ostringstream what;
    what << "changed-from-" << int(c.r) << "-" << int(c.g) << "-" << int(c.b);
    return ::testing::AssertionFailure()
        << "the area " << area << " should have stayed all " << c << " but has " << last.Describe(c)
        << " (in the picture's pixels); picture " << Keep(last, what.str());
}

std::size_t Session::Differences(const Rect& area, const Image& before, const Image& after)
{
    if (before.Width() != after.Width() || before.Height() != after.Height())
        return std::size_t(
            std::max(before.Width() * before.Height(), after.Width() * after.Height()));
    // The pictures have physical pixels; the live areas are logical.
    const double sx = double(before.Width()) / area.width;
    const double sy = double(before.Height()) / area.height;
    std::vector<Rect> skip;
    for (const Rect& r : D().LiveAreas())
        skip.push_back({ int(std::floor((r.x - area.x) * sx)), int(std::floor((r.y - area.y) * sy)),
            int(std::ceil(r.width * sx)), int(std::ceil(r.height * sy)) });
    std::size_t n = 0;
    for (int y = 0; y < before.Height(); ++y)
        for (int x = 0; x < before.Width(); ++x)
            if (before.At(x, y) != after.At(x, y)
                && std::none_of(
                    skip.begin(), skip.end(), [&](const Rect& r) { return r.Contains(x, y); }))
                ++n;
    return n;
}

::testing::AssertionResult Session::EndsCleanly(Duration timeout)
{
    const auto ended = fixture::EndedWithStatusZero(
        program_->WaitExit(timeout), timeout, [this] { return DescribeWindows(); }, *program_);
    if (!ended)
        return ended;
    const pid_t pid = program_->Pid();
    const bool gone = WaitUntil(
        [&] {
            const auto all = D().Toplevels();
            return std::none_of(all.begin(), all.end(),
                [pid](const Toplevel& w) { return w.pid == pid || w.appId == "deadpixels"; });
        },
        5s, 20ms);
    if (!gone)
        return ::testing::AssertionFailure()
            << "windows are left after the program ended; " << DescribeWindows();
    return ::testing::AssertionSuccess();
}

} // namespace wldesktop
