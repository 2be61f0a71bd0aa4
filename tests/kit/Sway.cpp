/*
 * Starts a headless sway in a folder of its own and lets a test question and drive it. The
 * constructor's order matters: the configuration is written before the process starts, and
 * WaitReady finds the Wayland socket that the virtual keyboard, the pointer and the programs'
 * environment then use. Questions and commands share one IPC connection, which Request opens at
 * first use and keeps in ipc_; the public readers turn its JSON answers into outputs and views.
 * Clicks combine the outputs' layout with the virtual pointer, and pictures come from grim, run as
 * an ordinary client of the session.
 */
#include "Sway.h"

#include <algorithm>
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

namespace kit {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::ostream& operator<<(std::ostream& os, const View& v)
{
    return os << "[con " << v.id << " pid " << v.pid << " " << v.shell << " app '" << v.appId
              << "' title '" << v.title << "' at " << v.rect << " content " << v.content << " on "
              << v.output << "/" << v.workspace << (v.fullscreen ? " fullscreen" : "")
              << (v.floating ? " floating" : " tiled") << (v.focused ? " focused" : "")
              << (v.visible ? "" : " hidden") << "]";
}

namespace {

    // A missing member counts as 0; a value that is not a JSON object makes value() throw.
    Rect RectOf(const json& j)
    {
        return { j.value("x", 0), j.value("y", 0), j.value("width", 0), j.value("height", 0) };
    }

    // Writes a scale without trailing zeros, 1.5 as "1.5" and 1 as "1", where std::to_string would
    // give "1.500000".
    std::string Format(double v)
    {
        std::ostringstream s;
        s << v;
        return s.str();
    }

    // Rounds to the nearest whole pixel: 1920 at scale 1.5 gives 1280, and 1366 at 1.5 gives 911
    // (from 910.67).
    int LogicalSize(int physical, double scale)
    {
        return int(physical / scale + 0.5);
    }

    // Goes through the tree depth first and adds a View for every node with a "shell", which marks
    // a window. Windows do not name their output or workspace here, so both names are handed down
    // from the ancestors, as is the floating flag: a window tiled inside a floating container
    // still counts as floating.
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
        if (node.contains("shell")) {
            View v;
            v.id = node.value("id", 0L);
            v.pid = node.value("pid", 0);
            v.shell = node.value("shell", "");
            // The app_id of an Xwayland window is null, and value() with a string default would
            // throw on null; hence the type check before the class is taken instead.
            if (node.contains("app_id") && node["app_id"].is_string())
                v.appId = node["app_id"].get<std::string>();
            else if (node.contains("window_properties"))
                v.appId = node["window_properties"].value("class", "");
            if (node.contains("name") && node["name"].is_string())
                v.title = node["name"].get<std::string>();
            v.rect = RectOf(node["rect"]);
            const Rect w = RectOf(node["window_rect"]);
            // window_rect is relative to rect: a container at 100,50 with a window_rect at 2,0
            // puts the content at 102,50.
            v.content = { v.rect.x + w.x, v.rect.y + w.y, w.width, w.height };
            v.output = nodeOutput;
            v.workspace = nodeWorkspace;
            v.fullscreen = node.value("fullscreen_mode", 0) != 0;
            v.floating = floating || type == "floating_con";
            v.focused = node.value("focused", false);
            v.visible = node.value("visible", false);
            if (node.contains("window") && node["window"].is_number())
                v.window = node["window"].get<unsigned long>();
            out.push_back(v);
        }
        for (const auto& child : node.value("nodes", json::array()))
            Walk(child, nodeOutput, nodeWorkspace, floating, out);
        for (const auto& child : node.value("floating_nodes", json::array()))
            Walk(child, nodeOutput, nodeWorkspace, true, out);
    }

    // Message types of the i3 IPC. Request expects the answer to carry the same number as the
    // question.
    constexpr std::uint32_t kRunCommand = 0;
    constexpr std::uint32_t kGetOutputs = 3;
    constexpr std::uint32_t kGetTree = 4;

} // namespace

// Sway

Sway::Sway(SwayOptions options)
    : options_(std::move(options))
    , sandbox_("kit-sway")
    , swayDir_(sandbox_.Path("sway"))
    , ipcSocket_(swayDir_ + "/ipc")
{
    // What has started ends, in reverse order, if a later step throws: the members go as
    // they go at the end, the sandbox last with whatever still carries its mark.
    const ServerUser user = ServerUser::ForServers();
    fs::create_directory(swayDir_);
    // The folder also serves as XDG_RUNTIME_DIR, which has to be open to its owner alone.
    chmod(swayDir_.c_str(), 0700);
    const std::string config = swayDir_ + "/config";
    WriteConfig(config);
    user.Own(swayDir_);
    Environment env = sandbox_.Base();
    // With the runtime folder set here, sway makes its Wayland socket in swayDir_, where WaitReady
    // looks for it.
    for (const char* name : { "HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
             "XDG_CACHE_HOME", "XDG_STATE_HOME" })
        env[name] = swayDir_;
    // Fixes the IPC socket's path in advance, so that WaitReady and Request know it without asking
    // sway.
    env["SWAYSOCK"] = ipcSocket_;
    env["WLR_BACKENDS"] = "headless";
    // Software rendering, which needs no graphics device; the next variable lets sway start
    // without input devices as well.
    env["WLR_RENDERER"] = "pixman";
    env["WLR_LIBINPUT_NO_DEVICES"] = "1";
    // The backend numbers its outputs from HEADLESS-1, the names that WriteConfig and WaitReady
    // build from the index.
    env["WLR_HEADLESS_OUTPUTS"] = std::to_string(options_.outputs.size());
    sway_ = std::make_unique<Process>(
        user.Wrap({ "sway", "-c", config }), env, sandbox_.Path("sway.log"));
    WaitReady();
    keyboard_ = std::make_unique<VirtualKeyboard>(socket_);
    // Before any program: a client binds a wl_pointer only if the seat has one when it starts.
    pointer_ = std::make_unique<VirtualPointer>(socket_);
    if (options_.xwayland)
        AllowXClients();
    // bus_ is still null while SessionEnvironment runs here, so the daemon's own environment
    // carries the address where nothing listens.
    if (options_.sessionBus)
        bus_ = std::make_unique<SessionBus>(
            sandbox_.Path("bus"), SessionEnvironment(), sandbox_.Path("dbus.log"));
}

Sway::~Sway()
{
    // The devices and the IPC connection close while sway still runs. The members then go in
    // reverse order of declaration: the bus, sway and at last the sandbox.
    pointer_.reset();
    keyboard_.reset();
    if (ipc_ >= 0)
        close(ipc_);
}

Environment Sway::SessionEnvironment() const
{
    Environment env = sandbox_.Base();
    env["WAYLAND_DISPLAY"] = socket_;
    env["XDG_SESSION_TYPE"] = "wayland";
    // An address without a listener makes a program's connection fail; with the variable unset,
    // D-Bus libraries would look for a bus elsewhere.
    env["DBUS_SESSION_BUS_ADDRESS"]
        = bus_ ? bus_->Address() : "unix:path=" + sandbox_.Path("no-bus");
    return env;
}

void Sway::WriteConfig(const std::string& path) const
{
    std::ostringstream c;
    c << "xwayland " << (options_.xwayland ? "enable" : "disable") << "\n";
    int x = 0;
    for (std::size_t i = 0; i < options_.outputs.size(); ++i) {
        const auto& o = options_.outputs[i];
        c << "output HEADLESS-" << i + 1 << " mode " << o.width << "x" << o.height;
        if (options_.refreshHz > 0)
            c << "@" << options_.refreshHz << "Hz";
        c << " position " << x << " 0 scale " << Format(o.scale) << "\n";
        // Positions are in logical pixels, so the next output starts where this one ends after
        // scaling: behind a 1920 pixel wide output at scale 1.5 it stands at 1280.
        x += LogicalSize(o.width, o.scale);
    }
    if (options_.xwayland) {
        // sway hands the Xwayland display it chose to what it starts.
        c << "exec sh -c 'printf %s \"$DISPLAY\" >" << swayDir_ << "/display.new && mv " << swayDir_
          << "/display.new " << swayDir_ << "/display'\n";
    }
    // The virtual pointer's cursor is drawn into the outputs' pictures, since a headless
    // output has no cursor plane to keep it apart: sway hides it a moment after the pointer
    // last moved, as it can for a user who keeps the mouse still, so that every pixel of an
    // output is the program's again.
    c << "seat * hide_cursor 100\n";
    // Comes last, so that the test's lines can override the ones above.
    c << options_.config;
    WriteFile(path, c.str());
}

void Sway::WaitReady()
{
    // Compares by name, since the order of sway's list need not be that of the options. The count
    // is checked first, so an additional active output also means not ready.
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
    std::string why = "sway ended";
    const bool up = WaitUntil(
        [&] {
            // Ends the wait at once when sway has died; the check after the wait tells this from
            // success.
            if (!sway_->Running())
                return true;
            if (socket_.empty()) {
                for (const auto& e : fs::directory_iterator(swayDir_)) {
                    const std::string name = e.path().filename().string();
                    // The lock file beside the socket starts with the same prefix but is no
                    // socket.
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
            // An IPC failure is only a reason to try again: Request has closed its connection by
            // then, so the next round opens a new one.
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
    // The file may exist although sway has ended since, hence the second look at the process.
    if (!WaitUntil([&] { return fs::exists(file) || !sway_->Running(); }) || !sway_->Running())
        throw std::runtime_error("sway named no Xwayland display: " + sway_->Output());
    xDisplay_ = ReadFile(file);
    const ServerUser user = ServerUser::ForServers();
    if (!user.other)
        return;
    // Xwayland lets in only its own user's clients; the program and the test are root. This
    // first client also makes sway start Xwayland.
    Environment env = sandbox_.Base();
    env["DISPLAY"] = xDisplay_;
    Process xhost(user.Wrap({ "xhost", "+si:localuser:root" }), env, sandbox_.Path("xhost.log"));
    const auto status = xhost.WaitExit(15s);
    if (status != 0)
        throw std::runtime_error("xhost on Xwayland " + xDisplay_ + " failed: " + xhost.Output()
            + "\n" + sway_->Output());
}

std::string Sway::Request(std::uint32_t type, const std::string& payload) const
{
    // Closes the connection before throwing, so that the next request starts on a new one and
    // cannot read the rest of a broken exchange.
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
        std::strncpy(addr.sun_path, ipcSocket_.c_str(), sizeof addr.sun_path - 1);
        // Limits each single send and recv, so a sway that hangs gives an error instead of
        // blocking the test.
        const timeval limit { 5, 0 };
        setsockopt(ipc_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(ipc_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if (connect(ipc_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            fail(std::string("cannot connect: ") + std::strerror(errno));
    }
    // The i3 IPC framing: magic, payload length, message type, payload.
    std::string message = "i3-ipc";
    const std::uint32_t header[2] { std::uint32_t(payload.size()), type };
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message += payload;
    // A stream socket may take only part of the message at a time. MSG_NOSIGNAL turns a connection
    // closed by sway into an error here, where SIGPIPE would end the test program.
    for (std::size_t done = 0; done < message.size();) {
        const ssize_t n = send(ipc_, message.data() + done, message.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            fail("cannot send");
        done += std::size_t(n);
    }
    // Collects exactly `size` bytes, however the stream splits them; for 0 it returns an empty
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
    // The header's 14 bytes are 6 of magic, 4 of payload length and 4 of message type.
    const std::string head = receive(14);
    std::uint32_t reply[2];
    std::memcpy(reply, head.data() + 6, sizeof reply);
    if (head.compare(0, 6, "i3-ipc") != 0 || reply[1] != type)
        fail("an answer that is not to the question");
    return receive(reply[0]);
}

void Sway::Click(int x, int y) const
{
    // Without a mapping of its own, sway spreads the pointer's absolute motion over the
    // layout's bounding box.
    const auto outputs = Outputs();
    if (outputs.empty())
        throw std::runtime_error("sway has no output to click on");
    // The box starts as a point at the first output's corner and grows over all outputs.
    int left = outputs[0].rect.x, top = outputs[0].rect.y, right = left, bottom = top;
    bool on = false;
    for (const Output& o : outputs) {
        left = std::min(left, o.rect.x);
        top = std::min(top, o.rect.y);
        right = std::max(right, o.rect.x + o.rect.width);
        bottom = std::max(bottom, o.rect.y + o.rect.height);
        // Right and bottom edges are exclusive: with two 1920 pixel wide outputs at scale 1, x
        // 1919 is on the first, 1920 on the second and 3840 on none.
        on = on
            || (x >= o.rect.x && y >= o.rect.y && x < o.rect.x + o.rect.width
                && y < o.rect.y + o.rect.height);
    }
    if (!on)
        throw std::invalid_argument(
            "a click at " + std::to_string(x) + "," + std::to_string(y) + " is on no output");
    // The pointer takes a position within an extent: on those two outputs, 1080 high, a click at
    // 2000,300 is sent as 2000,300 of 3840 by 1080.
    pointer_->Click(x - left, y - top, right - left, bottom - top);
}

void Sway::Command(const std::string& command) const
{
    // One string may hold several commands, and the answer has a result for each. Those that
    // succeeded stay in effect when another is refused.
    const json answer = json::parse(Request(kRunCommand, command));
    for (const auto& result : answer)
        if (!result.value("success", false))
            throw std::runtime_error("sway refused '" + command + "': " + result.dump());
}

std::vector<Output> Sway::Outputs() const
{
    std::vector<Output> out;
    for (const auto& o : json::parse(Request(kGetOutputs, ""))) {
        if (!o.value("active", false))
            continue;
        Output output;
        output.name = o.value("name", "");
        output.rect = RectOf(o["rect"]);
        // Without a current mode the size stays 0 by 0, which WaitReady takes as not yet ready.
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

Output Sway::OutputNamed(const std::string& name) const
{
    // Asks sway anew at each call, so the result is the state of this moment.
    for (const auto& o : Outputs())
        if (o.name == name)
            return o;
    throw std::runtime_error("sway has no output " + name);
}

std::vector<View> Sway::Views() const
{
    std::vector<View> out;
    Walk(json::parse(Request(kGetTree, "")), "", "", false, out);
    return out;
}

std::string Sway::Tree() const
{
    return json::parse(Request(kGetTree, "")).dump(1);
}

Image Sway::Grab(const std::string& output) const
{
    static int n = 0;
    // The counter gives each picture a file of its own, so grim never writes over an earlier one.
    const std::string file = sandbox_.Path("grab-" + std::to_string(++n) + ".ppm");
    Process grim({ "grim", "-t", "ppm", "-o", output, file }, SessionEnvironment(),
        sandbox_.Path("grim.log"));
    const auto status = grim.WaitExit(10s);
    if (status != 0)
        throw std::runtime_error("grim -o " + output + " failed: " + grim.Output());
    Image image;
    try {
        image = ReadPpm(ReadFile(file));
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("grim's picture: ") + e.what());
    }
    // Reached only after a good read; a picture that cannot be read stays in the sandbox's folder.
    fs::remove(file);
    return image;
}

std::string Sway::Logs() const
{
    std::string out;
    if (sway_)
        out += LogSection("sway (and Xwayland)", *sway_);
    if (bus_)
        out += LogSection("session bus", bus_->Daemon().Output());
    return out;
}

} // namespace kit
