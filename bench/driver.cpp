// Runs the program and the reference in turn on their own X server for each monitor size and
// measures what a user waits for: the instruction window appearing, the test screen covering
// the monitor after Continue, each colour step, plus peak memory and CPU use while idle. Prints
// medians and the program/reference ratio (median of pair ratios) as a Markdown table.
//
// Usage: see kUsage below, or deadpixels-bench --help.
//
// The reference may be the program itself with other settings: --reference "$DEADPIXELS"
// --reference-env QT_XCB_GL_INTEGRATION=none --start-only measures what that setting costs.

#include "harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using namespace xharness;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kUsage = R"(usage: deadpixels-bench [options]
  --quick                  3 runs, no 8K, 1 s idle
  --runs N                 sessions per program per monitor size (7)
  --sizes WxH,...          monitor sizes (1920x1080,3840x2160,7680x4320)
  --idle SECONDS           idle CPU window, in the first run of each size; 0 skips (5)
  --start-only             measure the start only, then kill the program
  --program PATH           the program ($DEADPIXELS, else build/bench-release/ui/deadpixels)
  --reference PATH         the reference (deadpixels-reference beside this driver)
  --env NAME=VALUE         environment for the program (repeatable; empty VALUE unsets)
  --reference-env NAME=VALUE   the same for the reference
  --program-colour R,G,B   the instruction window's background once painted (239,239,239)
  --reference-colour R,G,B the same for the reference (239,239,239)
  --names A,B              the two columns' names (deadpixels,reference)
)";

constexpr Rgb kSkyBlue { 166, 202, 240 };
// What a walk of Right x5 then Left x5 from the opening screen shows after each key.
const std::vector<std::pair<std::string, Rgb>> kWalk {
    { "Right", { 192, 192, 192 } },
    { "Right", { 255, 0, 0 } },
    { "Right", kSkyBlue },
    { "Right", { 255, 255, 0 } },
    { "Right", { 0, 0, 0 } },
    { "Left", { 255, 255, 0 } },
    { "Left", kSkyBlue },
    { "Left", { 255, 0, 0 } },
    { "Left", { 192, 192, 192 } },
    { "Left", { 255, 255, 255 } },
};

// The instruction window counts as painted once this far inside its client area's bottom-right
// corner shows its background: past the frame, clear of the text and the button.
constexpr int kInset = 4;

struct Contender {
    std::string name;
    std::string path;
    std::map<std::string, std::string> env;
    Rgb background; // the instruction window's background once painted
};

struct Options {
    int runs = 7;
    std::vector<std::pair<int, int>> sizes { { 1920, 1080 }, { 3840, 2160 }, { 7680, 4320 } };
    double idleSeconds = 5;
    bool startOnly = false;
    Contender program { "deadpixels", "", {}, { 239, 239, 239 } };
    Contender reference { "reference", "", {}, { 239, 239, 239 } };
};

// One start-to-exit session's figures, in milliseconds and KiB.
struct Figures {
    double start = 0;
    double startCpu = 0; // the program's CPU time by then, all threads
    double cont = 0;
    std::vector<double> steps;
    double peakKiB = 0;
    std::optional<double> idleCpu; // utime + stime
    std::optional<double> idleRun; // the same from the scheduler's nanosecond counts
    int exitStatus = 0; // after Escape; 128 + the signal if one ended it, -1 if it went on
};

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

[[noreturn]] void Fail(const std::string& what, const Program* app = nullptr)
{
    throw std::runtime_error(what + (app ? "\n--- its output:\n" + app->Output() : ""));
}

// Polls until condition holds, with a short sleep so the X server, which serves the program
// too, is not kept busy answering us.
bool Poll(const std::function<bool()>& condition, Duration timeout)
{
    const auto end = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

Rgb PixelAt(const XConnection& x, int px, int py)
{
    return x.Grab({ px, py, 1, 1 }).At(0, 0);
}

// The whole screen in strips, so an 8K grab needs no 100 MB picture.
bool ScreenIs(const XConnection& x, Rgb c)
{
    const Rect s = x.ScreenRect();
    for (int y = 0; y < s.height; y += 256)
        if (x.Grab({ 0, y, s.width, std::min(256, s.height - y) }).CountOther(c) != 0)
            return false;
    return true;
}

std::string ProcField(pid_t pid, const std::string& file, const std::string& key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0)
            return line.substr(key.size());
    return {};
}

// CPU time of the whole process: utime + stime from /proc/PID/stat, in ms.
double CpuMs(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::vector<std::string> f(13);
    for (auto& field : f)
        rest >> field; // fields 3 to 15: utime and stime are the last two
    return (std::stod(f[11]) + std::stod(f[12])) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The same from the scheduler: summed over the live threads, nanosecond resolution.
double RunMs(pid_t pid)
{
    double ns = 0;
    std::error_code ec;
    for (const auto& task :
        std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        double v = 0;
        if (in >> v)
            ns += v;
    }
    return ns / 1e6;
}

bool IsFullScreen(const XConnection& x, WindowId w)
{
    const auto st = x.NetWmState(w);
    return std::find(st.begin(), st.end(), "_NET_WM_STATE_FULLSCREEN") != st.end();
}

void Press(const XConnection& x, const std::string& key)
{
    x.KeyDown(key);
    x.KeyUp(key);
}

Figures RunSession(
    const XServer& server, const Contender& who, bool measureIdle, const Options& options)
{
    const XConnection& x = server.X();
    const Rect screen = x.ScreenRect();
    Figures f;

    // Start: from the fork to the instruction window's client area showing its background.
    const auto t0 = Clock::now();
    Program app(server, who.path, {}, who.env);
    WindowId window = 0;
    Rect client;
    Rgb seen {};
    const bool painted = Poll(
        [&] {
            if (!window) {
                for (WindowId w : x.ClientsOfPid(app.Pid()))
                    if (x.Viewable(w)) {
                        window = w;
                        client = x.Geometry(w);
                    }
                if (!window)
                    return !app.Running();
            }
            seen = PixelAt(x, client.x + client.width - kInset, client.y + client.height - kInset);
            return seen == who.background;
        },
        15s);
    f.start = Ms(Clock::now() - t0);
    f.startCpu = RunMs(app.Pid());
    if (!painted || !app.Running()) {
        std::ostringstream s;
        s << who.name << ": the instruction window ";
        if (!window)
            s << "did not appear";
        else
            s << "at " << client << " shows " << seen << ", not " << who.background;
        Fail(s.str(), &app);
    }
    if (options.startOnly)
        return f; // the program is killed with its process group

    // Continue: Space on the focused button until the samples, the far corner among them, are
    // sky blue; then the whole monitor, untimed.
    if (!WaitUntil([&] { return x.FocusedWindow() == window; }, 5s, 1ms))
        Fail(who.name + ": the instruction window did not get the keyboard focus", &app);
    std::this_thread::sleep_for(150ms);
    const std::vector<std::pair<int, int>> samples { { 0, 0 }, { screen.width - 1, 0 },
        { 0, screen.height - 1 }, { screen.width / 2, screen.height / 2 },
        { screen.width - 1, screen.height - 1 } };
    const auto t1 = Clock::now();
    Press(x, "space");
    const bool blue = Poll(
        [&] {
            return std::all_of(samples.begin(), samples.end(),
                [&](auto p) { return PixelAt(x, p.first, p.second) == kSkyBlue; });
        },
        10s);
    f.cont = Ms(Clock::now() - t1);
    if (!blue)
        Fail(who.name + ": the monitor did not turn sky blue after Continue", &app);
    if (!WaitUntil([&] { return ScreenIs(x, kSkyBlue); }, 5s, 50ms))
        Fail(who.name + ": the test screen does not cover the whole monitor in sky blue", &app);
    const bool focused = WaitUntil(
        [&] {
            const WindowId focus = x.FocusedWindow();
            return focus != window && x.Pid(focus) == app.Pid() && IsFullScreen(x, focus);
        },
        5s, 1ms);
    if (!focused)
        Fail(who.name + ": the test screen did not get the keyboard focus", &app);
    std::this_thread::sleep_for(100ms);

    // Steps: from the key to the far corner, the last pixel the server fills, in the new colour.
    for (const auto& [key, colour] : kWalk) {
        const auto t = Clock::now();
        Press(x, key);
        if (!Poll([&] { return PixelAt(x, screen.width - 1, screen.height - 1) == colour; }, 5s))
            Fail(who.name + ": " + key + " did not bring the next colour", &app);
        f.steps.push_back(Ms(Clock::now() - t));
        std::this_thread::sleep_for(30ms);
    }
    f.peakKiB = std::atof(ProcField(app.Pid(), "status", "VmHWM:").c_str());

    if (measureIdle) {
        const double cpu = CpuMs(app.Pid());
        const double run = RunMs(app.Pid());
        std::this_thread::sleep_for(std::chrono::duration<double>(options.idleSeconds));
        f.idleCpu = CpuMs(app.Pid()) - cpu;
        f.idleRun = RunMs(app.Pid()) - run;
    }

    // A bad exit does not spoil the session's figures: it is counted and reported below the
    // table.
    Press(x, "Escape");
    f.exitStatus = app.WaitExit(10s).value_or(-1);
    if (f.exitStatus != 0)
        std::cerr << who.name << ": Escape ended it with status " << f.exitStatus << "\n"
                  << app.Output() << std::endl;
    return f;
}

std::string Number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, v < 10 ? "%.2f" : "%.1f", v);
    return buf;
}

// One figure of both contenders, one value per run: medians, the median of pair ratios and of
// pair differences. pooledA and pooledB, when given, replace the medians of the runs' values.
struct Row {
    explicit Row(std::string name)
        : figure(std::move(name))
    {
    }

    std::string figure;
    std::vector<double> a, b;
    std::vector<double> pooledA, pooledB;
};

std::string TableLine(const std::string& size, const Row& row)
{
    std::vector<double> ratios, diffs;
    for (std::size_t i = 0; i < std::min(row.a.size(), row.b.size()); ++i) {
        if (row.b[i] > 0)
            ratios.push_back(row.a[i] / row.b[i]);
        diffs.push_back(row.a[i] - row.b[i]);
    }
    char ratio[32] = "–";
    if (!ratios.empty())
        std::snprintf(ratio, sizeof ratio, "%.2f", Median(ratios));
    std::ostringstream s;
    s << "| " << size << " | " << row.figure << " | "
      << Number(Median(row.pooledA.empty() ? row.a : row.pooledA)) << " | "
      << Number(Median(row.pooledB.empty() ? row.b : row.pooledB)) << " | " << ratio << " | "
      << Number(Median(diffs)) << " | " << row.a.size() << " |";
    return s.str();
}

std::vector<std::string> Split(const std::string& text, char by)
{
    std::vector<std::string> out;
    std::istringstream s(text);
    for (std::string part; std::getline(s, part, by);)
        out.push_back(part);
    return out;
}

Rgb ParseColour(const std::string& text)
{
    const auto p = Split(text, ',');
    if (p.size() != 3)
        throw std::invalid_argument("a colour is R,G,B: " + text);
    return { std::uint8_t(std::stoi(p[0])), std::uint8_t(std::stoi(p[1])),
        std::uint8_t(std::stoi(p[2])) };
}

void AddEnv(std::map<std::string, std::string>& env, const std::string& entry)
{
    const auto eq = entry.find('=');
    if (eq == std::string::npos || eq == 0)
        throw std::invalid_argument("an environment entry is NAME=VALUE: " + entry);
    env[entry.substr(0, eq)] = entry.substr(eq + 1);
}

Options ParseOptions(int argc, char** argv)
{
    Options o;
    const char* env = std::getenv("DEADPIXELS");
    o.program.path = env && *env ? env : "build/bench-release/ui/deadpixels";
    o.reference.path
        = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "deadpixels-reference")
              .string();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help") {
            std::cout << kUsage;
            std::exit(0);
        } else if (arg == "--quick") {
            o.runs = 3;
            o.sizes.pop_back();
            o.idleSeconds = 1;
        } else if (arg == "--runs") {
            o.runs = std::max(1, std::stoi(value()));
        } else if (arg == "--sizes") {
            o.sizes.clear();
            for (const auto& s : Split(value(), ',')) {
                const auto wh = Split(s, 'x');
                if (wh.size() != 2)
                    throw std::invalid_argument("a size is WxH: " + s);
                o.sizes.push_back({ std::stoi(wh[0]), std::stoi(wh[1]) });
            }
        } else if (arg == "--idle") {
            o.idleSeconds = std::stod(value());
        } else if (arg == "--start-only") {
            o.startOnly = true;
        } else if (arg == "--program") {
            o.program.path = value();
        } else if (arg == "--reference") {
            o.reference.path = value();
        } else if (arg == "--env") {
            AddEnv(o.program.env, value());
        } else if (arg == "--reference-env") {
            AddEnv(o.reference.env, value());
        } else if (arg == "--program-colour") {
            o.program.background = ParseColour(value());
        } else if (arg == "--reference-colour") {
            o.reference.background = ParseColour(value());
        } else if (arg == "--names") {
            const auto n = Split(value(), ',');
            if (n.size() != 2)
                throw std::invalid_argument("--names takes two names: A,B");
            o.program.name = n[0];
            o.reference.name = n[1];
        } else {
            throw std::invalid_argument("unknown option " + arg);
        }
    }
    for (const auto* c : { &o.program, &o.reference })
        if (access(c->path.c_str(), X_OK) != 0)
            throw std::invalid_argument("cannot run " + c->path);
    return o;
}

std::string Describe(const Figures& f)
{
    std::ostringstream s;
    s << "start " << Number(f.start) << " (CPU " << Number(f.startCpu) << ")";
    if (!f.steps.empty())
        s << ", continue " << Number(f.cont) << ", step " << Number(Median(f.steps)) << ", peak "
          << Number(f.peakKiB / 1024) << " MiB";
    if (f.idleCpu)
        s << ", idle " << Number(*f.idleCpu) << " ms (" << Number(*f.idleRun) << ")";
    return s.str();
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Options o = ParseOptions(argc, argv);
        const auto began = Clock::now();
        std::vector<std::string> lines;
        // Sessions per contender, and those that did not end with status 0, by status.
        std::map<const Contender*, int> sessions;
        std::map<const Contender*, std::map<int, int>> badExits;
        for (const auto& [w, h] : o.sizes) {
            const std::string size = std::to_string(w) + "x" + std::to_string(h);
            XServerOptions so;
            so.width = w;
            so.height = h;
            XServer server(so);
            const auto session = [&](const Contender& who, bool measureIdle) {
                Figures f = RunSession(server, who, measureIdle, o);
                // The next start must not share the server with the repaint of the desktop
                // that this session's windows covered: at 8K that is tens of milliseconds.
                const XConnection& x = server.X();
                const Rect s = x.ScreenRect();
                const Rgb desktop = *so.rootColour;
                if (!WaitUntil(
                        [&] {
                            return PixelAt(x, s.width - 1, s.height - 1) == desktop
                                && PixelAt(x, s.width / 2, s.height / 2) == desktop;
                        },
                        5s, 1ms))
                    Fail(who.name + ": its windows stayed on the screen after it ended");
                std::this_thread::sleep_for(100ms);
                ++sessions[&who];
                if (!o.startOnly && f.exitStatus != 0)
                    ++badExits[&who][f.exitStatus];
                return f;
            };
            // One untimed session each first: the page cache and the font caches warm up.
            session(o.program, false);
            session(o.reference, false);

            Row start { "start, ms" }, startCpu { "start, CPU time of it, ms" };
            Row cont { "continue, ms" }, step { "step, ms" };
            Row peak { "peak memory, MiB" };
            std::ostringstream idleName;
            idleName << "idle CPU in " << o.idleSeconds << " s, ms";
            Row idle { idleName.str() };
            Row idleRun { "idle run time (scheduler), ms" };
            for (int i = 0; i < o.runs; ++i) {
                const bool measureIdle = i == 0 && o.idleSeconds > 0;
                // Alternate which goes first, so a drift in the machine's load hits both.
                Figures a, b;
                if (i % 2 == 0) {
                    a = session(o.program, measureIdle);
                    b = session(o.reference, measureIdle);
                } else {
                    b = session(o.reference, measureIdle);
                    a = session(o.program, measureIdle);
                }
                std::cerr << size << " run " << i + 1 << "/" << o.runs << ": " << o.program.name
                          << " " << Describe(a) << "; " << o.reference.name << " " << Describe(b)
                          << std::endl;
                start.a.push_back(a.start);
                start.b.push_back(b.start);
                startCpu.a.push_back(a.startCpu);
                startCpu.b.push_back(b.startCpu);
                if (o.startOnly)
                    continue;
                cont.a.push_back(a.cont);
                cont.b.push_back(b.cont);
                step.a.push_back(Median(a.steps));
                step.b.push_back(Median(b.steps));
                // The table's step medians are over every step of every run.
                step.pooledA.insert(step.pooledA.end(), a.steps.begin(), a.steps.end());
                step.pooledB.insert(step.pooledB.end(), b.steps.begin(), b.steps.end());
                peak.a.push_back(a.peakKiB / 1024);
                peak.b.push_back(b.peakKiB / 1024);
                if (measureIdle) {
                    idle.a.push_back(*a.idleCpu);
                    idle.b.push_back(*b.idleCpu);
                    idleRun.a.push_back(*a.idleRun);
                    idleRun.b.push_back(*b.idleRun);
                }
            }
            lines.push_back(TableLine(size, start));
            lines.push_back(TableLine(size, startCpu));
            if (o.startOnly)
                continue;
            lines.push_back(TableLine(size, cont));
            lines.push_back(TableLine(size, step));
            lines.push_back(TableLine(size, peak));
            if (!idle.a.empty()) {
                lines.push_back(TableLine(size, idle));
                lines.push_back(TableLine(size, idleRun));
            }
        }
        std::cout << "| monitor | figure | " << o.program.name << " | " << o.reference.name << " | "
                  << o.program.name << "/" << o.reference.name << " | " << o.program.name << "−"
                  << o.reference.name << " | runs |\n"
                  << "|---|---|--:|--:|--:|--:|--:|\n";
        for (const auto& line : lines)
            std::cout << line << "\n";
        for (const auto& [who, statuses] : badExits)
            for (const auto& [status, n] : statuses)
                std::cout << "\n"
                          << who->name << ": " << n << " of " << sessions[who]
                          << " sessions ended with status " << status
                          << " instead of 0 after Escape.\n";
        std::cerr << "took " << Number(Ms(Clock::now() - began) / 1000) << " s" << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "deadpixels-bench: " << e.what() << std::endl;
        return 1;
    }
}
