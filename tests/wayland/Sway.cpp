/*
 * Runs a private session bus and a headless sway, and lets a test command, inspect and photograph
 * that sway. Construction writes a configuration, starts sway as an unprivileged user where
 * needed, waits until its sockets and outputs are there, and then opens the keyboard and, if
 * asked, admits X clients. Commands and queries share one lazily opened IPC connection, whose JSON
 * answers become outputs and a flat list of views. Pictures come from grim, run as a Wayland
 * client of its own. Sockets, logs and pictures live in one temporary folder, which has to outlast
 * the processes using it.
 */
#include "Sway.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <pwd.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace wayland {

namespace fs = std::filesystem;
using json = nlohmann::json;
using xharness::WaitUntil;

std::ostream& operator<<(std::ostream& os, const View& v)
{
    return os << "[con " << v.id << " pid " << v.pid << " " << v.shell << " app '" << v.appId
              << "' title '" << v.title << "' at " << v.rect << " content " << v.content << " on "
              << v.output << "/" << v.workspace << (v.fullscreen ? " fullscreen" : "")
              << (v.floating ? " floating" : " tiled") << (v.focused ? " focused" : "")
              << (v.visible ? "" : " hidden") << "]";
}

namespace {

    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, hence the writable
    // string, and creates the folder for its owner alone; mode 0711 then lets other users pass
    // through without listing it.
    std::string MakeTempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/swayharness-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        // sway, running as another user, must reach its own folder inside.
        chmod(pattern.c_str(), 0711);
        return pattern;
    }

    // A file that cannot be opened gives an empty string, not an exception. Descendants relies on
    // this when a process ends between the listing of /proc and the read.
    std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    void WriteFile(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out)
            throw std::runtime_error("cannot write " + path);
    }

    // Who runs sway: nobody when we are root (sway will not run as root), else ourselves.
    struct SwayUser {
        // The ids below count only when this is true; otherwise they stay 0 and nothing reads
        // them.
        bool other = false;
        uid_t uid = 0;
        gid_t gid = 0;
    };

    SwayUser UserForSway()
    {
        SwayUser u;
        if (geteuid() != 0)
            return u;
        const passwd* pw = getpwnam("nobody");
        const group* gr = getgrnam("nogroup");
        if (!pw || !gr)
            throw std::runtime_error("no user nobody or group nogroup to run sway as");
        u.other = true;
        u.uid = pw->pw_uid;
        u.gid = gr->gr_gid;
        return u;
    }

    // argv run as that user.
    std::vector<std::string> AsSwayUser(const SwayUser& u, std::vector<std::string> argv)
    {
        if (!u.other)
            return argv;
        // setpriv execs the command in its own place, so no wrapper stays between the caller and
        // sway. Root's supplementary groups are dropped too, and \"--\" ends setpriv's own
        // options.
        std::vector<std::string> out { "setpriv", "--reuid=" + std::to_string(u.uid),
            "--regid=" + std::to_string(u.gid), "--clear-groups", "--" };
        out.insert(out.end(), argv.begin(), argv.end());
        return out;
    }

    // Has to run after the folder's files are written and before sway starts, or sway could not
    // read its configuration. lchown changes a symbolic link itself and not its target.
    void ChownTree(const std::string& dir, const SwayUser& u)
    {
        if (!u.other)
            return;
        if (chown(dir.c_str(), u.uid, u.gid) != 0)
            throw std::runtime_error("cannot hand " + dir + " to sway's user");
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (lchown(e.path().c_str(), u.uid, u.gid) != 0)
                throw std::runtime_error("cannot hand " + e.path().string() + " to sway's user");
    }

    Rect RectOf(const json& j)
    {
        return { j.value("x", 0), j.value("y", 0), j.value("width", 0), j.value("height", 0) };
    }

    // A stream drops trailing zeros: 1.25 gives \"1.25\" and 2.0 gives \"2\", where std::to_string
    // would give six decimals.
    std::string Format(double v)
    {
        std::ostringstream s;
        s << v;
        return s.str();
    }

    // Rounds to the nearest whole pixel: 1920 at 1.25 is 1536, and 1366 at 1.25 is 1092.8, so
    // 1093.
    int LogicalSize(int physical, double scale)
    {
        return int(physical / scale + 0.5);
    }

    // An uncompressed PPM (P6, 8 bits a channel), as grim writes it.
    Image ReadPpm(const std::string& bytes)
    {
        std::istringstream in(bytes);
        std::string magic;
        int width = 0, height = 0, max = 0;
        in >> magic >> width >> height >> max;
        in.get(); // the one whitespace before the pixels
        if (magic != "P6" || width <= 0 || height <= 0 || max != 255)
            throw std::runtime_error("grim wrote no 8-bit PPM picture");
        // The pixels start right after that single whitespace. With the header \"P6\\n1920
        // 1080\\n255\\n\" the offset is 3 + 10 + 4 = 17, and 6220800 pixel bytes must follow.
        // Skipping more whitespace would eat pixels whose bytes happen to look like it.
        const std::size_t offset = std::size_t(in.tellg());
        if (bytes.size() < offset + std::size_t(width) * std::size_t(height) * 3)
            throw std::runtime_error("grim's picture is cut short");
        Image image(width, height);
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, p += 3)
                image.Set(x, y, { p[0], p[1], p[2] });
        return image;
    }

    // Goes depth first and appends each window to `out`. A window's node does not name its output
    // or workspace, so the names met on the way down are handed to the children; `floating`, once
    // true, holds for the whole subtree.
    void Walk(const json& node, const std::string& output, const std::string& workspace,
        bool floating, std::vector<View>& out)
    {
        const std::string type = node.value("type", "");
        std::string nodeOutput = output;
        std::string nodeWorkspace = workspace;
        if (type == "output")
            nodeOutput = node.value("name", "");
        else if (type == "workspace")
            nodeWorkspace = node.value("name", "");
        // In sway's tree a window has a shell, while outputs, workspaces and split containers have
        // none.
        if (node.contains("shell")) {
            View v;
            v.id = node.value("id", 0L);
            v.pid = node.value("pid", 0);
            v.shell = node.value("shell", "");
            // An X11 window has a null app_id, so its WM_CLASS class stands in and tests can
            // compare one field on both platforms.
            if (node.contains("app_id") && node["app_id"].is_string())
                v.appId = node["app_id"].get<std::string>();
            else if (node.contains("window_properties"))
                v.appId = node["window_properties"].value("class", "");
            if (node.contains("name") && node["name"].is_string())
                v.title = node["name"].get<std::string>();
            v.rect = RectOf(node["rect"]);
            // window_rect is relative to the container: a container at 100,50 with a window_rect
            // at 2,0 puts the content at 102,50. Missing numbers count as 0.
            const Rect w = RectOf(node["window_rect"]);
            v.content = { v.rect.x + w.x, v.rect.y + w.y, w.width, w.height };
            v.output = nodeOutput;
            v.workspace = nodeWorkspace;
            v.fullscreen = node.value("fullscreen_mode", 0) != 0;
            v.floating = floating || type == "floating_con";
            v.focused = node.value("focused", false);
            v.visible = node.value("visible", false);
            // The X11 window id, which is null for a Wayland window; the field then keeps its
            // default.
            if (node.contains("window") && node["window"].is_number())
                v.window = node["window"].get<unsigned long>();
            out.push_back(v);
        }
        for (const auto& child : node.value("nodes", json::array()))
            Walk(child, nodeOutput, nodeWorkspace, floating, out);
        for (const auto& child : node.value("floating_nodes", json::array()))
            Walk(child, nodeOutput, nodeWorkspace, true, out);
    }

    // Reads the parent of every process in /proc once, then walks down from `root`. The result
    // leaves out `root` itself and whatever starts after the scan.
    std::vector<pid_t> Descendants(pid_t root)
    {
        std::multimap<pid_t, pid_t> children;
        for (const auto& e : fs::directory_iterator("/proc")) {
            const std::string name = e.path().filename().string();
            // Process folders have purely numeric names; entries such as \"self\" or \"meminfo\"
            // are passed over.
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const std::string stat = ReadFile(e.path().string() + "/stat");
            // The command name stands in parentheses and may itself hold spaces and parentheses,
            // so parsing starts after the last one: \"812 (a) b) S 640\" leaves \"S 640\", state
            // and parent.
            const auto close = stat.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(stat.substr(close + 1));
            std::string state;
            pid_t ppid = 0;
            rest >> state >> ppid;
            children.emplace(ppid, pid_t(std::stoi(name)));
        }
        std::vector<pid_t> out;
        std::vector<pid_t> todo { root };
        while (!todo.empty()) {
            const pid_t p = todo.back();
            todo.pop_back();
            const auto [from, to] = children.equal_range(p);
            for (auto it = from; it != to; ++it) {
                out.push_back(it->second);
                todo.push_back(it->second);
            }
        }
        return out;
    }

    // Message types of the i3 IPC. An answer repeats the type of its request, which Request
    // checks.
    constexpr std::uint32_t kRunCommand = 0;
    constexpr std::uint32_t kGetOutputs = 3;
    constexpr std::uint32_t kGetTree = 4;

} // namespace

// SessionBus

SessionBus::SessionBus(const std::string& dir)
    : address_("unix:path=" + dir + "/bus")
{
    // --nofork keeps the daemon in the process started here, so Running and Pid speak of the
    // daemon and not of a parent that has already left.
    daemon_
        = std::make_unique<Process>(std::vector<std::string> { "dbus-daemon", "--session",
                                        "--nofork", "--address=" + address_, "--print-address=1" },
            std::map<std::string, std::string> {}, dir + "/dbus.log");
    // The daemon's end also stops the wait, so a failed start is reported at once; the second
    // Running check tells the two outcomes apart.
    if (!WaitUntil([&] { return fs::exists(dir + "/bus") || !daemon_->Running(); })
        || !daemon_->Running())
        throw std::runtime_error("dbus-daemon did not start: " + daemon_->Output());
}

SessionBus::~SessionBus()
{
    // What the bus started on demand (an accessibility bus, for instance) goes with it.
    const auto started = Descendants(daemon_->Pid());
    // The descendants have to be collected before this: once the daemon is gone its children get
    // another parent and can no longer be found through it.
    daemon_.reset();
    for (pid_t p : started)
        kill(p, SIGKILL);
}

// Sway

Sway::Sway(SwayOptions options)
    : options_(std::move(options))
    , tempDir_(MakeTempDir())
    , swayDir_(tempDir_ + "/sway")
    , ipcSocket_(swayDir_ + "/ipc")
{
    // A constructor that throws gets no destructor call, so the handler below must end the
    // processes and remove the folder itself.
    try {
        const SwayUser user = UserForSway();
        fs::create_directory(swayDir_);
        // The folder doubles as XDG_RUNTIME_DIR, which must be open to its own user alone.
        chmod(swayDir_.c_str(), 0700);
        const std::string config = swayDir_ + "/config";
        WriteConfig(config);
        ChownTree(swayDir_, user);
        // The headless backend and the pixman renderer need neither monitor nor GPU. wlroots names
        // its outputs HEADLESS-1, HEADLESS-2 and so on, the names WriteConfig uses.
        sway_ = std::make_unique<Process>(AsSwayUser(user, { "sway", "-c", config }),
            std::map<std::string, std::string> {
                { "HOME", swayDir_ },
                { "XDG_RUNTIME_DIR", swayDir_ },
                { "XDG_CONFIG_HOME", swayDir_ },
                { "XDG_DATA_HOME", swayDir_ },
                { "XDG_CACHE_HOME", swayDir_ },
                { "SWAYSOCK", ipcSocket_ },
                { "WLR_BACKENDS", "headless" },
                { "WLR_RENDERER", "pixman" },
                { "WLR_LIBINPUT_NO_DEVICES", "1" },
                { "WLR_HEADLESS_OUTPUTS", std::to_string(options_.outputs.size()) },
                // Nothing of an outer session.
                { "WAYLAND_DISPLAY", "" },
                { "WAYLAND_SOCKET", "" },
                { "DISPLAY", "" },
                { "I3SOCK", "" },
                { "DBUS_SESSION_BUS_ADDRESS", "" },
                { "XDG_SESSION_TYPE", "" },
                { "XDG_CURRENT_DESKTOP", "" },
            },
            tempDir_ + "/sway.log");
        WaitReady();
        // Needs socket_, which WaitReady has just filled in.
        keyboard_ = std::make_unique<VirtualKeyboard>(socket_);
        if (options_.xwayland)
            AllowXClients();
    } catch (...) {
        keyboard_.reset();
        sway_.reset();
        // With an error code, a failed removal does not throw and so cannot replace the exception
        // being passed on.
        std::error_code ec;
        fs::remove_all(tempDir_, ec);
        throw;
    }
}

Sway::~Sway()
{
    // The keyboard goes before the sway it was opened on, and the folder last, since the processes
    // write their logs there.
    keyboard_.reset();
    if (ipc_ >= 0)
        close(ipc_);
    sway_.reset();
    // Any value of the variable, even an empty one, keeps the folder with its logs.
    if (!std::getenv("XHARNESS_KEEP")) {
        std::error_code ec;
        fs::remove_all(tempDir_, ec);
    }
}

void Sway::WriteConfig(const std::string& path) const
{
    // sway's own defaults otherwise (title bars, borders, tiling), as a user without a
    // configuration of their own gets them.
    std::ostringstream c;
    c << "xwayland " << (options_.xwayland ? "enable" : "disable") << "\n";
    // Outputs stand side by side in logical pixels: after one of 1920 at scale 1.25 the next
    // starts at x = 1536. Advancing by 1920 would leave a gap of 384 between them.
    int x = 0;
    for (std::size_t i = 0; i < options_.outputs.size(); ++i) {
        const auto& o = options_.outputs[i];
        c << "output HEADLESS-" << i + 1 << " mode " << o.width << "x" << o.height << " position "
          << x << " 0 scale " << Format(o.scale) << "\n";
        x += LogicalSize(o.width, o.scale);
    }
    // The name is written to a second file and then renamed, so AllowXClients, which waits for
    // `display` to exist, cannot read half of it. printf adds no newline, so the content serves as
    // DISPLAY unchanged.
    if (options_.xwayland) {
        // sway hands the Xwayland display it chose to what it starts.
        c << "exec sh -c 'printf %s \"$DISPLAY\" >" << swayDir_ << "/display.new && mv " << swayDir_
          << "/display.new " << swayDir_ << "/display'\n";
    }
    WriteFile(path, c.str());
}

void Sway::WaitReady()
{
    // An IPC answer alone is not enough, as the outputs may not have their modes yet. Scales
    // compare exactly, which suits values such as 1.25 and 2 that a double holds without rounding.
    const auto outputsAsAsked = [this] {
        const auto outputs = Outputs();
        if (outputs.size() != options_.outputs.size())
            return false;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const auto& want = options_.outputs[i];
            const Output got = OutputNamed("HEADLESS-" + std::to_string(i + 1));
            if (got.width != want.width || got.height != want.height || got.scale != want.scale)
                return false;
        }
        return true;
    };
    // Holds the step the last poll got stuck on, for the error message if time runs out.
    std::string why = "sway ended";
    const bool up = WaitUntil(
        [&] {
            // True here only ends the wait; the Running check after it turns this into an error.
            if (!sway_->Running())
                return true;
            // sway picks the number in the socket's name, so the folder is searched. is_socket
            // passes over the lock file beside it, such as wayland-1.lock. Once found, the path is
            // kept for later polls.
            if (socket_.empty()) {
                for (const auto& e : fs::directory_iterator(swayDir_)) {
                    const std::string name = e.path().filename().string();
                    if (name.rfind("wayland-", 0) == 0 && e.is_socket())
                        socket_ = e.path().string();
                }
                why = "no Wayland socket";
                if (socket_.empty())
                    return false;
            }
            if (!fs::exists(ipcSocket_)) {
                why = "no IPC socket";
                return false;
            }
            why = "the outputs are not as asked";
            // A request may fail while sway is still starting. Request drops its connection then,
            // so the next poll connects afresh.
            try {
                return outputsAsAsked();
            } catch (const std::exception& e) {
                why = e.what();
                return false;
            }
        },
        10s, 10ms);
    if (!up || !sway_->Running())
        throw std::runtime_error("sway did not come up (" + why + "): " + sway_->Output());
}

void Sway::AllowXClients()
{
    const std::string file = swayDir_ + "/display";
    if (!WaitUntil([&] { return fs::exists(file) || !sway_->Running(); }) || !sway_->Running())
        throw std::runtime_error("sway named no Xwayland display: " + sway_->Output());
    xDisplay_ = ReadFile(file);
    // Without a change of user, Xwayland runs as the same user as its clients and needs no xhost.
    const SwayUser user = UserForSway();
    if (!user.other)
        return;
    // Xwayland lets in only its own user's clients; the program and the test are root. This
    // first client also makes sway start Xwayland.
    Process xhost(AsSwayUser(user, { "xhost", "+si:localuser:root" }), { { "DISPLAY", xDisplay_ } },
        tempDir_ + "/xhost.log");
    const auto status = xhost.WaitExit(15s);
    if (status != 0)
        throw std::runtime_error("xhost on Xwayland " + xDisplay_ + " failed: " + xhost.Output()
            + "\n" + sway_->Output());
}

// Sends one message and waits for its answer. The connection opens on first use and stays in ipc_,
// even across these const calls.
std::string Sway::Request(std::uint32_t type, const std::string& payload) const
{
    // Closing on any failure keeps a late or half-read answer from being taken for the reply to
    // the next request.
    const auto fail = [this](const std::string& what) {
        if (ipc_ >= 0)
            close(ipc_);
        ipc_ = -1;
        throw std::runtime_error("sway's IPC: " + what);
    };
    if (ipc_ < 0) {
        ipc_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        // The zeroed address and the limit of one byte less than the array keep the path
        // terminated.
        std::strncpy(addr.sun_path, ipcSocket_.c_str(), sizeof addr.sun_path - 1);
        // Bounds each send and receive, so a sway that hangs gives an error instead of blocking
        // the test for good.
        const timeval limit { 5, 0 };
        setsockopt(ipc_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(ipc_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if (connect(ipc_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            fail(std::string("cannot connect: ") + std::strerror(errno));
    }
    // The i3 IPC framing: magic, payload length, message type, payload.
    std::string message = "i3-ipc";
    // Two 32-bit numbers in the machine's byte order. \"focus\" makes a message of 6 + 8 + 5 = 19
    // bytes.
    const std::uint32_t header[2] { std::uint32_t(payload.size()), type };
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message += payload;
    for (std::size_t done = 0; done < message.size();) {
        // A stream socket may take just a part, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return; SIGPIPE would end the test program.
        const ssize_t n = send(ipc_, message.data() + done, message.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            fail("cannot send");
        done += std::size_t(n);
    }
    // Collects exactly `size` bytes, however the stream splits them; a size of 0 gives an empty
    // string without reading.
    const auto receive = [&](std::size_t size) {
        std::string out(size, '\0');
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = recv(ipc_, out.data() + done, size - done, 0);
            if (n <= 0)
                fail(n == 0 ? "sway closed the connection" : "no answer within 5 s");
            done += std::size_t(n);
        }
        return out;
    };
    // The fixed part of an answer: 6 bytes of magic, 4 of length, 4 of type.
    const std::string head = receive(14);
    std::uint32_t reply[2];
    // Copied out because the numbers start at byte 6, which need not be aligned for a 32-bit read.
    std::memcpy(reply, head.data() + 6, sizeof reply);
    if (head.compare(0, 6, "i3-ipc") != 0 || reply[1] != type)
        fail("an answer that is not to the question");
    return receive(reply[0]);
}

// sway answers with one result for each command in the string. A refusal throws, but commands that
// succeeded beside it stay in effect.
void Sway::Command(const std::string& command) const
{
    const json answer = json::parse(Request(kRunCommand, command));
    for (const auto& result : answer)
        if (!result.value("success", false))
            throw std::runtime_error("sway refused '" + command + "': " + result.dump());
}

// Disabled outputs are left out. `rect` is in logical pixels and width and height are the mode's
// physical ones: 1920x1080 at scale 1.25 has a rect of 1536x864.
std::vector<Output> Sway::Outputs() const
{
    std::vector<Output> out;
    for (const auto& o : json::parse(Request(kGetOutputs, ""))) {
        if (!o.value("active", false))
            continue;
        Output output;
        output.name = o.value("name", "");
        output.rect = RectOf(o["rect"]);
        if (o.contains("current_mode")) {
            output.width = o["current_mode"].value("width", 0);
            output.height = o["current_mode"].value("height", 0);
        }
        output.scale = o.value("scale", 1.0);
        output.focused = o.value("focused", false);
        out.push_back(output);
    }
    return out;
}

// Asks sway anew on each call, so the result is current, and throws for a name that is absent or
// inactive.
Output Sway::OutputNamed(const std::string& name) const
{
    for (const auto& o : Outputs())
        if (o.name == name)
            return o;
    throw std::runtime_error("sway has no output " + name);
}

std::vector<View> Sway::Views() const
{
    std::vector<View> out;
    // The root belongs to no output or workspace, so the walk starts with empty names and not
    // floating.
    Walk(json::parse(Request(kGetTree, "")), "", "", false, out);
    return out;
}

std::string Sway::Tree() const
{
    return json::parse(Request(kGetTree, "")).dump(1);
}

Image Sway::Grab(const std::string& output) const
{
    // Shared by all Sway objects of the process, so a picture's file name does not repeat.
    static int n = 0;
    const std::string file = tempDir_ + "/grab-" + std::to_string(++n) + ".ppm";
    // socket_ is a path and not a bare name; libwayland opens an absolute path as it stands,
    // without looking under XDG_RUNTIME_DIR.
    Process grim({ "grim", "-t", "ppm", "-o", output, file },
        { { "WAYLAND_DISPLAY", socket_ }, { "XDG_RUNTIME_DIR", tempDir_ } },
        tempDir_ + "/grim.log");
    const auto status = grim.WaitExit(10s);
    if (status != 0)
        throw std::runtime_error("grim -o " + output + " failed: " + grim.Output());
    Image image = ReadPpm(ReadFile(file));
    // The pixels are in memory by now. When grim or the parsing fails, this is not reached and the
    // file stays until the folder goes.
    fs::remove(file);
    return image;
}

std::string Sway::Logs() const
{
    // Empty when there is no sway process to ask.
    return sway_ ? "--- sway (and Xwayland)\n" + sway_->Output() : "";
}

} // namespace wayland
