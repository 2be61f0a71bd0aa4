/*
 * Starts a private sway process in a temporary folder and talks to it over its IPC socket. The
 * constructor does the whole bring-up in order: folders and configuration, process, sockets, IPC
 * connection, output name, output size. It returns only once sway reports the requested size.
 * Commands and window queries then all go through one blocking request-and-answer exchange on a
 * single connection, whose JSON replies are turned into results or exceptions. Failure at any step
 * inside the constructor's try block undoes what was set up and rethrows with sway's log attached.
 */
#include "sway.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace bench {

namespace {

    // Every window floats, so that each keeps the size it asks for, as on a desktop whose
    // window manager does not tile; sway draws no border, so a window's rectangle is its
    // surface.
    const char* const kConfig = R"(xwayland disable
default_border none
default_floating_border none
for_window [shell="xdg_shell"] floating enable
focus_on_window_activation focus
)";

    // Listed character by character so that there is no terminating zero: sizeof is 6, exactly
    // what goes on the wire.
    constexpr char kMagic[] = { 'i', '3', '-', 'i', 'p', 'c' };

    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the trailing X's inside the
    // string's own buffer, so the pattern becomes the real path.
    std::string MakeTempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern
            = std::string(base && *base ? base : "/tmp") + "/deadpixels-bench-sway-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        return pattern;
    }

    // A stream socket may take only part of the data, so this loops until all n bytes are gone,
    // and retries when a signal interrupts it.
    void WriteAll(int fd, const void* data, std::size_t n)
    {
        const char* p = static_cast<const char*>(data);
        while (n > 0) {
            const ssize_t w = write(fd, p, n);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                throw std::runtime_error("sway's IPC socket: write failed");
            p += w;
            n -= std::size_t(w);
        }
    }

    // Blocks until exactly n bytes have arrived. The ten-second limit applies to each wait for
    // more data, not to the whole read; n of zero returns at once.
    void ReadAll(int fd, void* data, std::size_t n)
    {
        char* p = static_cast<char*>(data);
        while (n > 0) {
            pollfd pfd { fd, POLLIN, 0 };
            if (poll(&pfd, 1, 10000) <= 0)
                throw std::runtime_error("sway's IPC socket: no answer");
            const ssize_t r = read(fd, p, n);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                throw std::runtime_error("sway's IPC socket: closed");
            p += r;
            n -= std::size_t(r);
        }
    }

    xharness::Rect RectOf(const Json& r)
    {
        return { r["x"].Int(), r["y"].Int(), r["width"].Int(), r["height"].Int() };
    }

    // Walks the tree depth first, a node before its children and tiled children before floating
    // ones. A node counts as a window if it has a pid and is not an output; the walk goes below it
    // either way.
    void CollectViews(const Json& node, std::vector<View>& out)
    {
        if (!node["pid"].IsNull() && node["type"].String() != "output") {
            View v;
            v.pid = node["pid"].Int();
            v.appId = node["app_id"].String();
            v.name = node["name"].String();
            v.rect = RectOf(node["rect"]);
            v.focused = node["focused"].Bool();
            v.visible = node["visible"].Bool();
            v.fullScreen = node["fullscreen_mode"].Int() != 0;
            out.push_back(std::move(v));
        }
        for (const char* list : { "nodes", "floating_nodes" })
            for (const Json& child : node[list].Items())
                CollectViews(child, out);
    }

} // namespace

Sway::Sway(int width, int height, int refreshHz)
    : tempDir_(MakeTempDir())
{
    try {
        runtimeDir_ = tempDir_ + "/runtime";
        std::filesystem::create_directory(runtimeDir_);
        std::filesystem::permissions(runtimeDir_, std::filesystem::perms::owner_all);
        const std::string config = tempDir_ + "/config";
        std::ofstream(config) << kConfig;
        // mkdtemp makes the folder for its owner alone. When sway runs as nobody it must still
        // pass through here to read the configuration and reach its runtime folder.
        std::filesystem::permissions(tempDir_,
            std::filesystem::perms::owner_all | std::filesystem::perms::group_read
                | std::filesystem::perms::group_exec | std::filesystem::perms::others_read
                | std::filesystem::perms::others_exec);

        std::vector<std::string> argv { "sway", "-c", config };
        if (geteuid() == 0) {
            // Its runtime folder is its own; root reaches the sockets in it all the same.
            const passwd* nobody = getpwnam("nobody");
            if (!nobody)
                throw std::runtime_error("no user nobody to run sway as");
            // Sway creates its sockets in this folder after root's rights are dropped, so nobody
            // has to own it.
            if (chown(runtimeDir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
                throw std::runtime_error("cannot hand the runtime folder to nobody");
            // Goes in front of the existing arguments, giving setpriv ... -- sway -c config.
            argv.insert(argv.begin(),
                { "setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                    "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "--" });
        }
        // The headless backend and the pixman renderer need neither a screen nor a GPU.
        sway_ = std::make_unique<xharness::Process>(argv,
            std::map<std::string, std::string> { { "XDG_RUNTIME_DIR", runtimeDir_ },
                { "HOME", runtimeDir_ }, { "XDG_CONFIG_HOME", runtimeDir_ },
                { "WLR_BACKENDS", "headless" }, { "WLR_RENDERER", "pixman" },
                { "WLR_LIBINPUT_NO_DEVICES", "1" }, { "WAYLAND_DISPLAY", "" }, { "DISPLAY", "" },
                { "SWAYSOCK", "" }, { "DBUS_SESSION_BUS_ADDRESS", "" } },
            tempDir_ + "/sway.log");

        // Sway makes its Wayland socket, then its IPC socket, then reads its configuration.
        std::string ipcPath;
        const bool up = xharness::WaitUntil([&] {
            std::error_code ec;
            // With ec, a folder that cannot be opened yields no entries in this round rather than
            // an exception.
            for (const auto& e : std::filesystem::directory_iterator(runtimeDir_, ec)) {
                const std::string name = e.path().filename().string();
                if (name.rfind("sway-ipc.", 0) == 0)
                    ipcPath = e.path().string();
                // The dot test tells the socket from its lock file: wayland-1 is taken,
                // wayland-1.lock is not.
                if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
                    socket_ = e.path().string();
            }
            // An early exit of sway also ends the wait, which is why both paths are checked again
            // below.
            return (!ipcPath.empty() && !socket_.empty()) || !sway_->Running();
        });
        if (!up || ipcPath.empty() || socket_.empty())
            throw std::runtime_error("sway did not start");

        ipc_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, ipcPath.c_str(), sizeof addr.sun_path - 1);
        // The socket file can be seen before sway is ready to accept, so a refused connection is
        // tried again.
        const bool connected = xharness::WaitUntil([&] {
            return connect(ipc_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        });
        if (!connected)
            throw std::runtime_error("cannot reach sway's IPC socket");

        // The headless backend starts with one output.
        const bool hasOutput = xharness::WaitUntil([&] {
            const Json outputs = Ask(3);
            if (outputs.Items().empty())
                return false;
            output_ = outputs.Items()[0]["name"].String();
            return true;
        });
        if (!hasOutput)
            throw std::runtime_error("sway has no output");
        // For 1920, 1080 and 60 the command ends in "mode 1920x1080@60Hz".
        Command("output " + output_ + " mode " + std::to_string(width) + "x"
            + std::to_string(height) + "@" + std::to_string(refreshHz) + "Hz");
        // An accepted command does not prove the mode is in force, so the output is asked until it
        // reports the size. The refresh rate is not compared.
        const bool sized = xharness::WaitUntil([&] {
            const Json o = Ask(3).Items()[0];
            return o["current_mode"]["width"].Int() == width
                && o["current_mode"]["height"].Int() == height;
        });
        if (!sized)
            throw std::runtime_error("sway did not take the output size");
    } catch (const std::exception& e) {
        // The destructor does not run when a constructor throws, so the cleanup is repeated here.
        // The logs are taken first, because Logs() returns nothing once sway_ is reset.
        const std::string logs = Logs();
        if (ipc_ >= 0)
            close(ipc_);
        sway_.reset();
        std::error_code ec;
        std::filesystem::remove_all(tempDir_, ec);
        throw std::runtime_error(std::string(e.what()) + "\n" + logs);
    }
}

// The process goes before the folder that holds its sockets and log. The error code keeps a failed
// removal from throwing out of the destructor.
Sway::~Sway()
{
    if (ipc_ >= 0)
        close(ipc_);
    sway_.reset();
    std::error_code ec;
    std::filesystem::remove_all(tempDir_, ec);
}

std::string Sway::Logs() const
{
    return sway_ ? "--- sway\n" + sway_->Output() : std::string();
}

// Sends the magic, the payload length and the type, then the payload: 14 bytes for a request with
// none. The reply has the same layout, and its first number sizes the body. Replies are matched to
// requests by order alone, so a subscription on this connection would mix events into the answers.
Json Sway::Ask(unsigned type, const std::string& payload)
{
    std::string message(kMagic, sizeof kMagic);
    const std::uint32_t header[2] = { std::uint32_t(payload.size()), type };
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message += payload;
    WriteAll(ipc_, message.data(), message.size());

    char magic[sizeof kMagic];
    std::uint32_t reply[2];
    ReadAll(ipc_, magic, sizeof magic);
    ReadAll(ipc_, reply, sizeof reply);
    std::string body(reply[0], '\0');
    ReadAll(ipc_, body.data(), body.size());
    return Json::Parse(body);
}

// One string can hold several commands, each with its own result. The first refusal throws, but
// commands that succeeded stay in effect.
void Sway::Command(const std::string& command)
{
    const Json answer = Ask(0, command);
    for (const Json& result : answer.Items())
        if (!result["success"].Bool())
            throw std::runtime_error("sway refused '" + command + "': " + result["error"].String());
}

// Each call asks for the current tree, so the list is a snapshot that does not follow later
// changes.
std::vector<View> Sway::Views()
{
    std::vector<View> views;
    CollectViews(Ask(4), views);
    return views;
}

} // namespace bench
