// The Windows half: the same desktops and sessions as on X11 (x11.cpp), the contenders being
// Windows programs that Wine runs.
//
// What Wine adds, and what the bench does about it:
// - A prefix (Wine's C: drive and registry) made once for the run by the Wine tests' template
//   script (tests/wine/wine-template), so both see the same Wine: Decorated=N, so that Wine draws
//   the Windows frame itself (the X window is then the whole 666x142 outer frame, as the window
//   rectangle says), and the two fonts Debian's Wine misses (caption buttons, UI text).
// - Wine's desktop process (explorer.exe /desktop), which the first Windows program on a display
//   starts in its own process group and which would end with it: started here on each desktop
//   before the first session and kept up, as Explorer is on Windows, so no start pays for it.
// - The wineserver, kept up for the same reason by that desktop process, and ended with the
//   desktop (wineserver -k).
// Each contender runs through a two-line script that execs wine on its .exe (kit::WineCommand):
// the pid the driver forks is the .exe's own process (setarch and Wine's loader exec in place),
// so its windows carry that pid, and the memory and wake-ups are that process's: Wine's own
// processes (wineserver, explorer) are not counted, for either contender.

#include "windows.h"

#include "x11.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace kit;

namespace bench {

namespace {

    // GetSysColor(COLOR_BTNFACE) under Wine's default theme: both contenders' window face.
    constexpr Rgb kWineFace { 245, 245, 245 };

    std::map<std::string, std::string> WineEnv(const std::string& prefix)
    {
        return { { "WINEPREFIX", prefix }, { "WINEARCH", "win64" }, { "WINEDEBUG", "-all" },
            { "WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d" } };
    }

    void RunToEnd(const std::vector<std::string>& argv,
        const std::map<std::string, std::string>& env, const std::string& log,
        const std::string& what)
    {
        Process p(argv, env, log);
        const auto status = p.WaitExit(120s);
        if (status != 0)
            throw std::runtime_error(what + " failed: " + p.Output());
    }

    // Whether explorer.exe runs in the process group group.
    bool HasExplorer(pid_t group)
    {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string dir = entry.path().string();
            const std::string cmdline = ReadFile(dir + "/cmdline");
            if (cmdline.find("explorer.exe") == std::string::npos)
                continue;
            // pgid is the fifth field of stat, the second after the command's closing paren.
            const std::string stat = ReadFile(dir + "/stat");
            const auto paren = stat.rfind(')');
            if (paren == std::string::npos)
                continue;
            std::istringstream fields(stat.substr(paren + 2));
            std::string state;
            long parent = 0, pgid = 0;
            fields >> state >> parent >> pgid;
            if (pgid == group)
                return true;
        }
        return false;
    }

    // The run's prefix, in a folder of its own; gone with this object.
    class WinePrefix {
    public:
        WinePrefix()
        {
            std::string pattern
                = (std::filesystem::temp_directory_path() / "deadpixels-wine.XXXXXX");
            if (!mkdtemp(pattern.data()))
                throw std::runtime_error("cannot make a folder for the Wine prefix");
            folder_ = pattern;
            // The script leaves its prefix in folder_/template; the bench uses it as it is.
            prefix_ = folder_ + "/template";
            RunToEnd({ WINE_TEMPLATE_SCRIPT, folder_ }, {}, folder_ + "/wine-template.log",
                "making the Wine prefix (wine-template)");
        }
        ~WinePrefix()
        {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        }
        WinePrefix(const WinePrefix&) = delete;
        WinePrefix& operator=(const WinePrefix&) = delete;

        std::map<std::string, std::string> Env() const { return WineEnv(prefix_); }
        const std::string& Folder() const { return folder_; }

        // A script that runs exe under Wine in this prefix, in place of the script's process.
        std::string Launcher(const std::string& name, const std::string& exe) const
        {
            const std::string path = folder_ + "/" + name;
            std::string line = "exec";
            for (const std::string& arg : WineCommand({ exe }))
                line += " '" + arg + "'";
            WriteFile(path, "#!/bin/sh\n" + line + "\n");
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
            return path;
        }

    private:
        std::string folder_;
        std::string prefix_;
    };

    // Wine's desktop process on one X server, and the wineserver under it; ended with the
    // wineserver's own -k, which takes every process of the prefix with it.
    class WineDesktop {
    public:
        WineDesktop(const XServer& server, const WinePrefix& prefix,
            const std::map<std::string, std::string>& desktopEnv)
            : env_(server.SessionEnvironment())
        {
            for (const auto& [k, v] : desktopEnv)
                env_[k] = v;
            for (const auto& [k, v] : prefix.Env())
                env_[k] = v;
            explorer_ = std::make_unique<Process>(WineCommand({ "explorer.exe", "/desktop" }), env_,
                server.TempDir() + "/explorer.log");
            // The prefix's services come up with the first program; the desktop process is up
            // once start.exe has started it in its group.
            RunToEnd(WineCommand({ "cmd", "/c", "exit" }), env_, server.TempDir() + "/cmd.log",
                "Wine's first program");
            if (!WaitUntil([&] { return HasExplorer(explorer_->Pid()); }, 30s, 50ms))
                throw std::runtime_error(
                    "Wine's desktop process did not start: " + explorer_->Output());
            std::this_thread::sleep_for(500ms);
        }
        ~WineDesktop()
        {
            Process end({ "wineserver", "-k" }, env_, "/dev/null");
            end.WaitExit(30s);
        }
        WineDesktop(const WineDesktop&) = delete;
        WineDesktop& operator=(const WineDesktop&) = delete;

    private:
        std::map<std::string, std::string> env_;
        std::unique_ptr<Process> explorer_;
    };

} // namespace

std::vector<SizeRows> RunWindows(const Options& o, const WindowsOptions& w, ExitLog& exits)
{
    for (const std::string* exe : { &w.program, &w.reference, &w.brushReference })
        if (!std::filesystem::is_regular_file(*exe))
            throw std::invalid_argument("no Windows program " + *exe);
    const WinePrefix prefix;
    Options windows = o;
    windows.program
        = { w.programName, prefix.Launcher("program", w.program), prefix.Env(), kWineFace };
    windows.reference
        = { "win32 reference", prefix.Launcher("reference", w.reference), prefix.Env(), kWineFace };
    windows.secondReference = Contender { "brush reference",
        prefix.Launcher("brush-reference", w.brushReference), prefix.Env(), kWineFace };
    X11Variant wine;
    wine.name = "Windows";
    wine.setUp = [&](const XServer& server, std::map<std::string, std::string>& desktopEnv) {
        return std::make_shared<WineDesktop>(server, prefix, desktopEnv);
    };
    // Wine paints the frame and the face first, then the label and the button, each a window
    // of its own.
    wine.wholePicture = true;
    return RunX11(windows, exits, wine);
}

} // namespace bench
