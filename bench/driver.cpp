// Runs the program and a reference in turn on desktops of their own, X11 and Wayland, for each
// monitor size, and measures what a user waits for: the instruction window appearing, the test
// screen covering the monitor after Continue, each colour step; and what it costs the machine:
// peak memory, CPU and wake-ups while idle. Prints medians and the program/reference ratio
// (median of pair ratios) as Markdown tables.
//
// Usage: see kUsage below, or deadpixels-bench --help.
//
// The reference may be the program itself with other settings: --reference "$DEADPIXELS"
// --reference-env QT_XCB_GL_INTEGRATION=none --start-only --only x11 measures what that setting
// costs.

#include "measure.h"
#include "wayland.h"
#include "windows.h"
#include "x11.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

using namespace bench;

namespace {

const char* const kUsage = R"(usage: deadpixels-bench [options]
  --quick                  3 runs and 4 more starts, no 8K, 1 s idle windows
  --runs N                 sessions per program per monitor size (7)
  --starts N               start-only sessions on top, for the start's rows (15)
  --sizes WxH,...          monitor sizes (1920x1080,3840x2160,7680x4320)
  --idle SECONDS           each idle window, in the first run of each size; 0 skips (3)
  --only x11|wayland|windows  one platform only (all three)
  --start-only             measure the start only, then kill the program
  --no-bus                 no session bus on the desktops (each has a private one)
  --program PATH           the program ($DEADPIXELS, else build/bench-release/ui/deadpixels)
  --reference PATH         the X11 reference (deadpixels-reference beside this driver)
  --wayland-reference PATH the Wayland reference (deadpixels-wayland-reference beside it)
  --env NAME=VALUE         environment for the program (repeatable; empty VALUE unsets)
  --reference-env NAME=VALUE   the same for the reference
  --program-colour R,G,B   the instruction window's background once painted (239,239,239)
  --reference-colour R,G,B the same for the reference (239,239,239)
  --names A,B              the two columns' names (deadpixels,reference)
  --pictures DIR           keep each contender's instruction window, as painted, in DIR
  --windows-program PATH   the Windows program, run by Wine ($DEADPIXELS_EXE, else
                           deadpixels.exe of the Windows build beside this driver's)
  --windows-reference PATH the Win32 reference (deadpixels-win32-reference.exe, the same way)
  --windows-brush-reference PATH  the second Win32 reference, window classes with a brush alone
                           (deadpixels-win32-brush-reference.exe, the same way)
  --windows-name NAME      the Windows program's column (deadpixels.exe)
)";

// Reads up to each separator with getline, so empty text gives no parts, "a,,b" keeps its empty
// middle part, and a trailing separator adds nothing: "1,2," gives two parts. Callers check the
// number of parts themselves.
std::vector<std::string> Split(const std::string& text, char by)
{
    std::vector<std::string> out;
    std::istringstream s(text);
    for (std::string part; std::getline(s, part, by);)
        out.push_back(part);
    return out;
}

// std::stoi throws on a part that does not start with a number; like the throw below, that reaches
// the handler in main and ends the run before any session.
Rgb ParseColour(const std::string& text)
{
    const auto p = Split(text, ',');
    if (p.size() != 3)
        throw std::invalid_argument("a colour is R,G,B: " + text);
    return { std::uint8_t(std::stoi(p[0])), std::uint8_t(std::stoi(p[1])),
        std::uint8_t(std::stoi(p[2])) };
}

// Splits at the first equals sign, so a value may hold more of them: "A=b=c" stores "b=c" under A.
// "A=" stores an empty value, which the usage text defines as unsetting A. A later entry for the
// same name replaces the earlier one.
void AddEnv(std::map<std::string, std::string>& env, const std::string& entry)
{
    const auto eq = entry.find('=');
    if (eq == std::string::npos || eq == 0)
        throw std::invalid_argument("an environment entry is NAME=VALUE: " + entry);
    env[entry.substr(0, eq)] = entry.substr(eq + 1);
}

// Fills in the defaults, lets the arguments override them from left to right, and checks the paths
// last, so that the checks see the final paths and the platforms --only left on. The Windows
// settings and whether to run them come back through w and windows. Bad input throws.
Options ParseOptions(int argc, char** argv, WindowsOptions& w, bool& windows)
{
    Options o;
    windows = true;
    const char* env = std::getenv("DEADPIXELS");
    // A variable that is set but empty counts as unset. The fallback is relative to the current
    // directory, whereas the references' paths below start from the driver's own directory.
    o.program.path = env && *env ? env : "build/bench-release/ui/deadpixels";
    // The link names the running driver's own file, so the references are found from whatever
    // directory it is started in.
    const auto here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    o.reference.path = (here / "deadpixels-reference").string();
    o.waylandReference = (here / "deadpixels-wayland-reference").string();
    // bench/run builds the Windows programs into build/bench-windows, beside build/bench.
    const auto windowsBuild = here.parent_path() / "bench-windows";
    const char* exe = std::getenv("DEADPIXELS_EXE");
    w.program = exe && *exe ? exe : (windowsBuild / "ui" / "deadpixels.exe").string();
    w.reference = (windowsBuild / "bench" / "win32" / "deadpixels-win32-reference.exe").string();
    w.brushReference
        = (windowsBuild / "bench" / "win32" / "deadpixels-win32-brush-reference.exe").string();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Captures i by reference and moves it on, so that the loop's own ++i then steps past the
        // value: with --runs at 1, the value is argv[2] and the next option is read at 3. Call it
        // once per option, since each call takes another argument.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help") {
            // Exits here, before the remaining arguments are read and before the path checks, so
            // help works with nothing built.
            std::cout << kUsage;
            std::exit(0);
        } else if (arg == "--quick") {
            // These are plain assignments at this point in the arguments, so order matters:
            // "--quick --runs 5" makes 5 runs, "--runs 5 --quick" makes 3.
            o.runs = 3;
            o.startRuns = 4;
            // Drops the last size in the list, which is 7680x4320 while the defaults stand. A
            // --sizes given after --quick replaces the shortened list.
            o.sizes.pop_back();
            o.idleSeconds = 1;
        } else if (arg == "--runs") {
            // Zero or less becomes one run, because the tables' rows other than the start's come
            // from full runs alone. Extra starts, below, may be zero.
            o.runs = std::max(1, std::stoi(value()));
        } else if (arg == "--starts") {
            o.startRuns = std::max(0, std::stoi(value()));
        } else if (arg == "--sizes") {
            // The given sizes replace the defaults instead of adding to them. The text is split at
            // commas first and then at the x, so "800x600,1024x768" gives two pairs.
            o.sizes.clear();
            for (const auto& s : Split(value(), ',')) {
                const auto wh = Split(s, 'x');
                if (wh.size() != 2)
                    throw std::invalid_argument("a size is WxH: " + s);
                o.sizes.push_back({ std::stoi(wh[0]), std::stoi(wh[1]) });
            }
        } else if (arg == "--idle") {
            // MeasureSize asks for idle windows when this is above zero; otherwise Summarise
            // leaves the idle rows out of the table.
            o.idleSeconds = std::stod(value());
        } else if (arg == "--only") {
            const std::string which = value();
            if (which != "x11" && which != "wayland" && which != "windows")
                throw std::invalid_argument("--only takes x11, wayland or windows");
            // All three switches are set from the one name, so of several --only options the last
            // one wins.
            o.x11 = which == "x11";
            o.wayland = which == "wayland";
            windows = which == "windows";
        } else if (arg == "--start-only") {
            o.startOnly = true;
        } else if (arg == "--no-bus") {
            o.bus = false;
        } else if (arg == "--program") {
            o.program.path = value();
        } else if (arg == "--reference") {
            o.reference.path = value();
        } else if (arg == "--wayland-reference") {
            o.waylandReference = value();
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
        } else if (arg == "--windows-program") {
            w.program = value();
        } else if (arg == "--windows-reference") {
            w.reference = value();
        } else if (arg == "--windows-brush-reference") {
            w.brushReference = value();
        } else if (arg == "--windows-name") {
            w.programName = value();
        } else if (arg == "--pictures") {
            o.pictures = value();
            // Missing parent directories are created too and an existing directory is accepted. A
            // failure throws now rather than after the first sessions.
            std::filesystem::create_directories(o.pictures);
        } else {
            throw std::invalid_argument("unknown option " + arg);
        }
    }
    std::vector<const std::string*> paths;
    // Collects just the files the chosen platforms need, so that --only wayland works without the
    // X11 reference. X11 and Wayland share the program's path, but each has its own reference.
    if (o.x11 || o.wayland)
        paths.push_back(&o.program.path);
    if (o.x11)
        paths.push_back(&o.reference.path);
    if (o.wayland)
        paths.push_back(&o.waylandReference);
    for (const std::string* path : paths)
        if (access(path->c_str(), X_OK) != 0)
            throw std::invalid_argument("cannot run " + *path);
    // Wine loads these files, so they need to be readable, not marked executable as the native
    // programs above must be.
    if (windows)
        for (const std::string* path : { &w.program, &w.reference, &w.brushReference })
            if (access(path->c_str(), R_OK) != 0)
                throw std::invalid_argument("no Windows program " + *path);
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        WindowsOptions w;
        bool windows = false;
        const Options o = ParseOptions(argc, argv, w, windows);
        const auto began = Clock::now();
        // One log serves all platforms, so the report after the tables covers the whole run.
        ExitLog exits;
        std::vector<SizeRows> x11, wayland, win32;
        // Every platform is measured before the first table is printed; an exception from a later
        // one therefore leaves the earlier ones' tables unprinted too.
        if (o.x11)
            x11 = RunX11(o, exits);
        if (o.wayland)
            wayland = RunWayland(o, exits);
        if (windows)
            win32 = RunWindows(o, w, exits);

        // The Wayland table uses the same two column names, although its reference is a different
        // executable.
        const std::string& a = o.program.name;
        const std::string& b = o.reference.name;
        if (o.x11)
            std::cout << "### X11: Xvfb and openbox\n\n" << Table(a, b, x11) << "\n";
        if (o.wayland)
            std::cout << "### Wayland: sway, headless\n\n" << Table(a, b, wayland) << "\n";
        // Needs both sets of rows; with a single platform there is nothing to match them against.
        if (o.x11 && o.wayland)
            std::cout << "### " << a << " on Wayland against itself on X11\n\n"
                      << CompareTable("X11", "Wayland", x11, wayland) << "\n";
        // The fourth argument gives Table its second reference, which adds that reference's column
        // with its ratio and difference.
        if (windows)
            std::cout << "### Windows: Wine, Xvfb and openbox\n\n"
                      << Table(w.programName, "win32 reference", win32, "brush reference") << "\n";
        // The report is empty when no session failed and all counted statuses were 0.
        std::cout << exits.Report();
        // Goes to stderr, as the progress lines do, so that redirected standard output holds the
        // Markdown alone.
        std::cerr << "took " << Number(Ms(Clock::now() - began) / 1000) << " s" << std::endl;
        return 0;
    } catch (const std::exception& e) {
        // Bad options and a session that failed twice in a row both end here, with status 1 for
        // the calling script.
        std::cerr << "deadpixels-bench: " << e.what() << std::endl;
        return 1;
    }
}
