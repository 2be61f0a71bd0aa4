// kit::WaylandDesktop: what GNOME Shell and KWin share: the sandbox, the buses, the processes a
// desktop starts and the logs they leave, and a key pressed with its modifiers held.

#include "WaylandDesktop.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace kit {

std::ostream& operator<<(std::ostream& os, const Toplevel& w)
{
    return os << "[" << w.handle << " pid " << w.pid << " app id '" << w.appId << "' title '"
              << w.title << "' frame " << w.frame << " surface " << w.surface
              << (w.fullScreen ? " full screen" : "") << (w.focused ? " focused" : "") << " output "
              << w.output << "]";
}

WaylandDesktop::WaylandDesktop(DesktopOptions options)
    : options_(options)
    , sandbox_("kit-desktop")
{
}

WaylandDesktop::~WaylandDesktop()
{
    // Called here because the order matters: processes first, then buses, and the sandbox's
    // folders only when the members are destroyed.
    StopAll();
}

std::map<std::string, std::string> WaylandDesktop::BaseEnvironment() const
{
    std::map<std::string, std::string> env = sandbox_.Base();
    env["LANG"] = "C.UTF-8";
    // No bus is listed while the first one is being started, so its daemon gets no address from
    // here. Later buses and processes get the first one's.
    if (!buses_.empty())
        env["DBUS_SESSION_BUS_ADDRESS"] = buses_.front().second->Address();
    // Nothing of the session the tests run in: no desktop settings of Qt's.
    for (const char* name :
        { "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR",
            "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING",
            "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_FONT_DPI", "QT_DEVICE_PIXEL_RATIO",
            "QT_WAYLAND_DECORATION", "QT_WAYLAND_DISABLE_WINDOWDECORATION",
            "QT_WAYLAND_SHELL_INTEGRATION", "QT_PLUGIN_PATH", "LC_ALL" })
        env[name] = "";
    return env;
}

Environment WaylandDesktop::ClientEnvironment() const
{
    auto env = BaseEnvironment();
    env["WAYLAND_DISPLAY"] = kSocket;
    env["XDG_SESSION_TYPE"] = "wayland";
    env["XDG_CURRENT_DESKTOP"] = Name();
    return env;
}

void WaylandDesktop::WriteFile(const std::string& relative, const std::string& text) const
{
    sandbox_.Write(relative, text);
}

Process& WaylandDesktop::Spawn(const std::string& name, const std::vector<std::string>& argv,
    const std::map<std::string, std::string>& extraEnv)
{
    auto env = BaseEnvironment();
    // Applied after the base entries, so an extra one wins over a base one of the same name.
    for (const auto& [k, v] : extraEnv)
        env[k] = v;
    processes_.emplace_back(name, std::make_unique<Process>(argv, env, Path(name + ".log")));
    // The reference survives later growth of the vector, since the Process sits behind a pointer.
    // It dangles after StopAll.
    return *processes_.back().second;
}

void WaylandDesktop::StopAll()
{
    // Killed while the buses still run, so that no process loses its bus before its own end. Logs
    // has nothing left to show once the entries are gone, so a failure message must be built
    // before this.
    while (!processes_.empty()) {
        processes_.back().second->Kill();
        processes_.pop_back();
    }
    while (!buses_.empty())
        buses_.pop_back();
}

void WaylandDesktop::WaitUp(Process& compositor, const std::string& name,
    const std::function<bool(std::string& why)>& ready, Duration timeout)
{
    // Stays the reason given if ready returns false without setting one.
    std::string why = "it did not answer";
    const bool up = WaitUntil(
        [&] {
            // An ended compositor also yields true, only to stop the wait at once instead of
            // running into the timeout. That is why the code below asks Running again before it
            // looks at up.
            if (!compositor.Running())
                return true;
            try {
                return ready(why);
            } catch (const std::exception& e) {
                why = e.what();
                return false;
            }
        },
        timeout, 20ms);
    if (!compositor.Running())
        throw std::runtime_error(name + " ended while starting:\n" + Logs());
    if (!up)
        throw std::runtime_error(name + " did not come up (" + why + "):\n" + Logs());
}

std::string WaylandDesktop::StartBus(const std::string& name)
{
    auto bus = std::make_unique<SessionBus>(
        Path("runtime/" + name), BaseEnvironment(), Path(name + ".log"));
    // Read before the move below, which leaves bus null.
    const std::string address = bus->Address();
    buses_.emplace_back(name, std::move(bus));
    return address;
}

std::string WaylandDesktop::Logs() const
{
    std::string out;
    for (const auto& [name, bus] : buses_)
        out += LogSection(name, bus->Daemon().Output());
    for (const auto& [name, p] : processes_)
        out += LogSection(name, *p);
    return out;
}

void WaylandDesktop::PressKey(const std::string& key, const std::vector<std::string>& modifiers)
{
    // All names are looked up before the first key goes out, so that an unknown one throws with no
    // modifier left held down.
    std::vector<unsigned> held;
    for (const auto& m : modifiers)
        held.push_back(KeyCode(m));
    const unsigned code = KeyCode(key);
    for (unsigned m : held)
        Key(m, true);
    Key(code, true);
    Key(code, false);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        Key(*it, false);
}

void WaylandDesktop::HoldKey(const std::string& key, int keyDowns)
{
    const unsigned code = KeyCode(key);
    const KeyRepeat repeat = Repeat();
    // The client's repeat timer runs late on a loaded machine, never early, and a repeat it
    // misses is not made up: twice the time the client needs, and a margin, gives it its
    // key-downs. More repeats than asked only step on as far as the end of the walk.
    const Duration needed = repeat.delay + repeat.interval * std::max(keyDowns - 1, 0);
    // For 3 key-downs with a delay of 500 ms and an interval of 40 ms, needed is 580 ms and the
    // key stays down for 1460 ms. For 1 or fewer, needed is the delay alone.
    Key(code, true);
    std::this_thread::sleep_for(needed * 2 + 300ms);
    Key(code, false);
}

void WaylandDesktop::Click(double x, double y)
{
    // The button events carry no position, so the pointer has to be in place first.
    PointerTo(x, y);
    LeftButton(true);
    LeftButton(false);
}

unsigned KeyCode(const std::string& keysym)
{
    // linux/input-event-codes.h
    static const std::map<std::string, unsigned> codes {
        { "Escape", 1 },
        { "Tab", 15 },
        { "Return", 28 },
        { "Control_L", 29 },
        { "a", 30 },
        { "Shift_L", 42 },
        { "z", 44 },
        { "Alt_L", 56 },
        { "space", 57 },
        { "F4", 62 },
        { "KP_Enter", 96 },
        { "Up", 103 },
        { "Left", 105 },
        { "Right", 106 },
        { "Down", 108 },
        { "Super_L", 125 },
    };
    const auto it = codes.find(keysym);
    if (it == codes.end())
        throw std::invalid_argument("no key code for '" + keysym + "'");
    return it->second;
}

std::string DecodeField(const std::string& field)
{
    // The leading '=' keeps an empty string visible in a line split at spaces, where it would
    // otherwise vanish and shift the fields after it.
    if (field.empty() || field[0] != '=')
        throw std::runtime_error("not a string field: '" + field + "'");
    const std::string text = field.substr(1);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each escape gives one byte: "a%20b" becomes "a b", and "%C3%A9" becomes the two UTF-8
        // bytes of one letter. A '%' with fewer than two characters after it is copied as it
        // stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(char(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

Rect ReadRect(std::istream& in)
{
    Rect r;
    in >> r.x >> r.y >> r.width >> r.height;
    // A missing or malformed number is not reported here; it leaves the stream failed, which the
    // caller has to check.
    return r;
}

std::vector<Toplevel> ReadToplevels(const std::string& list, const std::string& what)
{
    std::vector<Toplevel> out;
    // An empty list means no windows. Split would turn it into one empty line, which would throw
    // below.
    if (list.empty())
        return out;
    for (const auto& line : Split(list, ';')) {
        std::istringstream s(line);
        Toplevel w;
        std::string handle, appId, title;
        int full = 0, focused = 0;
        s >> handle >> w.pid >> appId >> title;
        w.frame = ReadRect(s);
        w.surface = ReadRect(s);
        s >> full >> focused >> w.output;
        // Reads from a failed stream do nothing, so this one check covers the whole line, both
        // rectangles included. Reaching the end right after the output's index is no failure. An
        // empty line, such as a trailing ';' leaves, does fail, and one bad line rejects the whole
        // list.
        if (!s)
            throw std::runtime_error("cannot read " + what + ": " + list);
        w.handle = DecodeField(handle);
        w.appId = DecodeField(appId);
        w.title = DecodeField(title);
        w.fullScreen = full != 0;
        w.focused = focused != 0;
        out.push_back(w);
    }
    return out;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        // After the last separator, at is npos and the length exceeds what is left, so substr
        // stops at the end of the text. "a;;b" gives "a", "" and "b"; "a;" gives "a" and ""; an
        // empty text gives one empty field.
        out.push_back(text.substr(start, at - start));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
}

} // namespace kit
