// kit::XServer: starting the server on a free display, its monitors or outputs, the session
// bus, the window manager and the panels, in that order, and waiting for each to be ready; the
// desktop session's environment and the programs started in it.

#include "XServer.h"

#include "WindowManagers.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace kit {

namespace {

    using Clock = std::chrono::steady_clock;

    // The variables a desktop session sets that must not come from the session the tests
    // run in.
    constexpr const char* kDesktopVariables[] = { "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
        "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID",
        "SESSION_MANAGER", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS",
        "XDG_SESSION_TYPE" };

    // The X servers' key repeat, given on their command lines: the desktops that set a repeat
    // of their own are told these values.
    constexpr int kRepeatDelay = 660; // ms
    constexpr int kRepeatInterval = 40; // ms

    // Xorg on the dummy driver: no input devices of its own (XTest's are always there), a
    // frame buffer a little larger than the screen (exactly its size makes xrandr --fb fail),
    // a pixel clock high enough for large modes and sync ranges wide enough for any.
    std::string XorgConfig(const XServerOptions& o)
    {
        const long kib = long(o.width) * o.height * 4 / 1024 + 1024;
        std::ostringstream s;
        s << "Section \"ServerFlags\"\n"
             "    Option \"AutoAddDevices\" \"false\"\n"
             "    Option \"AutoEnableDevices\" \"false\"\n"
             "    Option \"AutoAddGPU\" \"false\"\n"
             "    Option \"DontVTSwitch\" \"true\"\n"
             "    Option \"BlankTime\" \"0\"\n"
             "    Option \"StandbyTime\" \"0\"\n"
             "    Option \"SuspendTime\" \"0\"\n"
             "    Option \"OffTime\" \"0\"\n"
             "EndSection\n"
             "Section \"Device\"\n"
             "    Identifier \"dummy\"\n"
             "    Driver \"dummy\"\n"
          << "    VideoRam " << kib << "\n"
          << "    DacSpeed 20000\n"
             "EndSection\n"
             "Section \"Monitor\"\n"
             "    Identifier \"monitor\"\n"
             "    HorizSync 1.0 - 2000.0\n"
             "    VertRefresh 1.0 - 200.0\n"
             "EndSection\n"
             "Section \"Screen\"\n"
             "    Identifier \"screen\"\n"
             "    Device \"dummy\"\n"
             "    Monitor \"monitor\"\n"
          << "    DefaultDepth " << o.depth << "\n"
          << "    SubSection \"Display\"\n"
          << "        Depth " << o.depth << "\n"
          << "        Virtual " << o.width << " " << o.height << "\n"
          << "    EndSubSection\n"
             "EndSection\n";
        return s.str();
    }

    // A mode of the given size at 60 Hz, with small blanking: the dummy driver scans nothing
    // out, so only the ranges above must hold.
    std::vector<std::string> ModeLine(const std::string& name, int w, int h)
    {
        const int htotal = w + 80, vtotal = h + 20;
        const double clock = htotal * double(vtotal) * 60 / 1e6;
        std::ostringstream mhz;
        mhz.precision(2);
        mhz << std::fixed << clock;
        return { name, mhz.str(), std::to_string(w), std::to_string(w + 8), std::to_string(w + 40),
            std::to_string(htotal), std::to_string(h), std::to_string(h + 3), std::to_string(h + 8),
            std::to_string(vtotal) };
    }

} // namespace

XServerOptions XServerOptions::TwoMonitors()
{
    XServerOptions o;
    o.width = 3840;
    o.height = 1080;
    o.monitors = { { 0, 0, 1920, 1080 }, { 1920, 0, 1920, 1080 } };
    return o;
}

XServer::XServer(XServerOptions options)
    : options_(std::move(options))
    , sandbox_("kit-x11")
{
    // What has started ends, in reverse order, if a later step throws: the members go as
    // they go at the end, the sandbox last with whatever still carries its mark.
    if (options_.server == ServerKind::XorgDummy)
        StartXorg();
    else
        StartXvfb();
    x_ = std::make_unique<XConnection>(displayName_);
    // The server's core keyboard takes the keymap of the device a key comes from, and tells
    // every client (MappingNotify) when that device changes. The first XTest key would do so
    // in the middle of a test: kglobalaccel, hearing it, gives up and takes again every key it
    // holds for KWin, and an Alt+F4 pressed just then reached the program instead. One key
    // now, before anyone listens, makes the switch.
    x_->PressKey("Shift_L");
    if (options_.rootColour)
        x_->SetRootColour(*options_.rootColour);
    if (options_.server == ServerKind::XorgDummy)
        SetUpOutputs();
    else
        SetUpMonitors();
    if (options_.xftDpi)
        x_->SetResources("Xft.dpi:\t" + std::to_string(*options_.xftDpi) + "\n");
    if (options_.sessionBus || desktops::NeedsSessionBus(options_.windowManager))
        StartSessionBus();
    if (options_.windowManager != WindowManager::Bare)
        StartWindowManager();
    if (options_.panel) {
        const Rect s = x_->ScreenRect();
        for (const Rect& m : Monitors())
            panels_.push_back(x_->CreatePanel(
                { m.x, m.y + m.height - kPanelHeight, m.width, kPanelHeight }, kPanelColour));
        // Where the window manager keeps a work area, it has taken the panel in once the
        // area leaves the panel out. KWin keeps none until something asks for it.
        if (options_.windowManager != WindowManager::Bare
            && options_.windowManager != WindowManager::KWin) {
            const bool reserved = WaitUntil([&] {
                const auto area = x_->CardinalProperty(x_->Root(), "_NET_WORKAREA");
                return area.size() >= 4 && area[3] == s.height - kPanelHeight;
            });
            if (!reserved)
                throw std::runtime_error("the window manager did not reserve the panel's strut");
        }
    }
}

XServer::~XServer() = default;

std::map<std::string, std::string> XServer::SessionEnvironment() const
{
    std::map<std::string, std::string> env = sandbox_.Base();
    env["DISPLAY"] = displayName_;
    // Without a bus of its own the session has an address where none listens: nothing
    // outside the test's own server.
    env["DBUS_SESSION_BUS_ADDRESS"]
        = bus_ ? bus_->Address() : "unix:path=" + sandbox_.Path("no-bus");
    for (const char* name : kDesktopVariables)
        env[name] = "";
    env["XDG_SESSION_TYPE"] = "x11";
    for (const auto& [k, v] : desktops::DesktopEnvironment(options_.windowManager))
        env[k] = v;
    return env;
}

bool XServer::ReadDisplayNumber(int fd)
{
    // The server writes the display number it took once it accepts connections.
    std::string number;
    const auto end = Clock::now() + kDefaultTimeout;
    while (number.find('\n') == std::string::npos && Clock::now() < end) {
        pollfd p { fd, POLLIN, 0 };
        if (poll(&p, 1, 50) > 0) {
            char buf[32];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            number.append(buf, std::size_t(n));
        }
    }
    close(fd);
    if (number.find('\n') == std::string::npos)
        return false;
    displayName_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

void XServer::StartServer(const std::function<std::vector<std::string>(int display, int fd)>& argv,
    const std::string& logName, const std::string& what)
{
    // The Xwayland of a wlroots compositor takes one of the displays 0 to 32 and no other, and
    // X servers on -displayfd alone take the lowest free ones: with enough tests at once on a
    // machine, sway's Xwayland finds none. So each server of ours asks for a display of its
    // own above those, picked at random; the server's lock file decides, and one that finds
    // the display taken ends at once and the next is tried.
    std::mt19937 random(std::random_device {}());
    std::string output = "no free display";
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int display = 100 + int(random() % 30000);
        if (std::filesystem::exists("/tmp/.X" + std::to_string(display) + "-lock"))
            continue;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        try {
            server_ = std::make_unique<Process>(
                argv(display, fds[1]), sandbox_.Base(), sandbox_.Path(logName), fds[1]);
        } catch (...) {
            close(fds[0]);
            close(fds[1]);
            throw;
        }
        close(fds[1]);
        if (ReadDisplayNumber(fds[0]))
            return;
        server_->Kill();
        output = server_->Output();
        server_.reset();
        // Taken: by its lock file ("already active", "in use"), or by its socket, which a
        // server that is ending may still hold after its lock file is gone ("already running").
        if (output.find("already active") == std::string::npos
            && output.find("in use") == std::string::npos
            && output.find("already running") == std::string::npos)
            break;
    }
    throw std::runtime_error(what + " did not start: " + output);
}

void XServer::StartXvfb()
{
    const auto& o = options_;
    StartServer(
        [&](int display, int fd) {
            return std::vector<std::string> { "Xvfb", ":" + std::to_string(display), "-displayfd",
                std::to_string(fd), "-screen", "0",
                std::to_string(o.width) + "x" + std::to_string(o.height) + "x"
                    + std::to_string(o.depth),
                "-noreset", "-nolisten", "tcp", "-dpi", std::to_string(o.dpi), "-ardelay",
                std::to_string(kRepeatDelay), "-arinterval", std::to_string(kRepeatInterval) };
        },
        "xvfb.log", "Xvfb");
}

void XServer::StartXorg()
{
    // As root Xorg would take a virtual terminal: run it as an unprivileged user, in a folder
    // of its own that it can read and write.
    const std::string dir = sandbox_.Path("xorg");
    WriteFile(dir + "/xorg.conf", XorgConfig(options_));
    const ServerUser user = ServerUser::ForServers();
    user.Own(dir);
    StartServer(
        [&](int display, int fd) {
            // The server itself, not the wrapper that only console users may start.
            return user.Wrap({ "/usr/lib/xorg/Xorg", ":" + std::to_string(display), "-displayfd",
                std::to_string(fd), "-config", dir + "/xorg.conf", "-logfile", dir + "/Xorg.log",
                "-nolisten", "tcp", "-noreset", "-dpi", std::to_string(options_.dpi), "-ardelay",
                std::to_string(kRepeatDelay), "-arinterval", std::to_string(kRepeatInterval) });
        },
        "xorg.log", "Xorg");
}

void XServer::Run(const std::vector<std::string>& argv, const std::string& what)
{
    Process p(argv, SessionEnvironment(), sandbox_.Path(argv[0] + ".log"));
    const auto status = p.WaitExit();
    if (status != 0)
        throw std::runtime_error(what + " failed: " + p.Output());
}

void XServer::SetUpMonitors()
{
    for (std::size_t i = 0; i < options_.monitors.size(); ++i) {
        const Rect& m = options_.monitors[i];
        const auto mm
            = [this](int px) { return std::to_string(int(px * 25.4 / options_.dpi + 0.5)); };
        const std::string geometry = std::to_string(m.width) + "/" + mm(m.width) + "x"
            + std::to_string(m.height) + "/" + mm(m.height) + "+" + std::to_string(m.x) + "+"
            + std::to_string(m.y);
        Run({ "xrandr", "--setmonitor", "M" + std::to_string(i + 1), geometry,
                i == 0 ? "screen" : "none" },
            "xrandr --setmonitor");
    }
}

void XServer::SetUpOutputs()
{
    // The dummy driver's outputs DUMMY0 to DUMMY15 count as connected once they have a mode.
    // The first monitor is the primary one, as on Xvfb.
    const std::vector<Rect> monitors
        = options_.monitors.empty() ? std::vector<Rect> { x_->ScreenRect() } : options_.monitors;
    if (monitors.size() > 16)
        throw std::runtime_error("the dummy driver has 16 outputs");
    std::vector<std::string> layout { "xrandr", "--fb",
        std::to_string(options_.width) + "x" + std::to_string(options_.height) };
    std::map<std::pair<int, int>, std::string> modes;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const Rect& m = monitors[i];
        const std::string output = "DUMMY" + std::to_string(i);
        auto& mode = modes[{ m.width, m.height }];
        if (mode.empty()) {
            mode = "kit-" + std::to_string(m.width) + "x" + std::to_string(m.height);
            std::vector<std::string> add { "xrandr", "--newmode" };
            for (auto& part : ModeLine(mode, m.width, m.height))
                add.push_back(part);
            Run(add, "xrandr --newmode");
        }
        Run({ "xrandr", "--addmode", output, mode }, "xrandr --addmode");
        for (const std::string& a : { std::string("--output"), output, std::string("--mode"), mode,
                 std::string("--pos"), std::to_string(m.x) + "x" + std::to_string(m.y) })
            layout.push_back(a);
        if (i == 0)
            layout.push_back("--primary");
    }
    Run(layout, "xrandr --fb");
    // The server answers GetScreenResourcesCurrent from its last probe, which GDK reads.
    Run({ "xrandr", "--query" }, "xrandr --query");
    if (x_->ScreenRect() != Rect { 0, 0, options_.width, options_.height })
        throw std::runtime_error("the screen is not the size asked for");
}

void XServer::StartSessionBus()
{
    // The bus hands its environment to the services it activates, as a desktop session's
    // bus has the display and folders in its activation environment.
    bus_ = std::make_unique<SessionBus>(
        sandbox_.Path("bus"), SessionEnvironment(), sandbox_.Path("dbus.log"));
}

void XServer::StartWindowManager()
{
    const desktops::Launch launch = desktops::Prepare(options_.windowManager, sandbox_);
    auto env = SessionEnvironment();
    for (const auto& [k, v] : launch.env)
        env[k] = v;
    wm_ = std::make_unique<Process>(launch.argv, env, sandbox_.Path(launch.logName));
    WaitWindowManagerReady(desktops::Command(options_.windowManager));
    // What happens on the root window (maps, reparenting, focus, the window manager's
    // properties with their times), for a race being looked into; a listener changes the
    // timing less than a window manager's or a client's own log.
    if (std::getenv("KIT_X_EVENTS"))
        rootEvents_ = std::make_unique<Process>(
            std::vector<std::string> {
                "xev", "-root", "-event", "focus", "-event", "property", "-event", "substructure" },
            env, sandbox_.Path("root-events.log"));
}

void XServer::WaitWindowManagerReady(const std::string& name)
{
    // A window manager names itself with a check window that names itself in turn.
    const auto checkWindow = [this]() -> WindowId {
        const auto check = x_->CardinalProperty(x_->Root(), "_NET_SUPPORTING_WM_CHECK");
        if (check.empty())
            return 0;
        const auto self = x_->CardinalProperty(WindowId(check[0]), "_NET_SUPPORTING_WM_CHECK");
        return !self.empty() && self[0] == check[0] ? WindowId(check[0]) : 0;
    };
    const bool openbox = options_.windowManager == WindowManager::Openbox;
    // Openbox's last step is to focus that check window, there being no window of a user yet.
    const bool named = WaitUntil(
        [&] {
            const WindowId check = checkWindow();
            return check
                && (!openbox
                    || (!x_->CardinalProperty(x_->Root(), "_NET_WORKAREA").empty()
                        && x_->FocusedWindow() == check));
        },
        20s);
    if (!named)
        throw std::runtime_error(name + " did not start: " + wm_->Output());

    // But windows mapped while it finishes starting can stay unmanaged for good: map a probe
    // until the window manager lists it. Once it has managed a window of ours, it manages the
    // program's.
    Display* dpy = x_->Raw();
    const WindowId probe = x_->NewSimpleWindow({ 0, 0, 10, 10 }, {});
    x_->NameWindow(probe, "probe", { 0, 0, 10, 10 });
    const auto listed = [&] {
        const auto clients = x_->ClientList();
        return std::find(clients.begin(), clients.end(), probe) != clients.end();
    };
    const auto end = Clock::now() + 20s;
    bool managed = false;
    while (!managed && Clock::now() < end) {
        XUnmapWindow(dpy, probe);
        XMapWindow(dpy, probe);
        XSync(dpy, False);
        managed = WaitUntil(listed, 500ms);
    }
    if (!managed)
        throw std::runtime_error(name + " does not manage windows: " + wm_->Output());
    x_->DestroyWindow(probe);
    const WindowId check = checkWindow();
    if (!WaitUntil([&] { return !listed() && (!openbox || x_->FocusedWindow() == check); }))
        throw std::runtime_error(name + " did not let go of a closed window: " + wm_->Output());

    desktops::WaitServicesReady(options_.windowManager, bus_ ? bus_->Address() : "");
}

std::vector<Rect> XServer::Monitors() const
{
    if (!options_.monitors.empty())
        return options_.monitors;
    return { x_->ScreenRect() };
}

std::string XServer::Logs() const
{
    std::string out;
    if (server_)
        out += LogSection(options_.server == ServerKind::XorgDummy ? "Xorg" : "Xvfb", *server_);
    if (bus_)
        out += LogSection("session bus", bus_->Daemon().Output());
    if (wm_)
        out += LogSection(desktops::Command(options_.windowManager), *wm_);
    if (rootEvents_)
        out += LogSection("the root window's events", *rootEvents_);
    return out;
}

std::string XServer::NextProgramLog() const
{
    // One count for every session, so that no two programs of a test share a log.
    static int n = 0;
    return TempDir() + "/program-" + std::to_string(++n) + ".log";
}

std::unique_ptr<Process> XServer::Spawn(
    const std::vector<std::string>& argv, const Environment& env) const
{
    Environment all = SessionEnvironment();
    for (const auto& [k, v] : env)
        all[k] = v;
    return std::make_unique<Process>(argv, all, NextProgramLog());
}

} // namespace kit
