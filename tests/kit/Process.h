#pragma once

// Processes that end with their test, and the private folders and buses they run in. Every
// process a sandbox starts carries the sandbox's mark in its environment, and so does whatever
// those start in turn: services a bus activated, helpers a desktop spawned. When the sandbox
// ends it ends, by their ids, every process that still carries its mark, so a test leaves
// nothing running behind it. Every wait is bounded, so a hung process fails its test instead of
// hanging the run.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace kit {

using namespace std::chrono_literals;
using Duration = std::chrono::milliseconds;
using Environment = std::map<std::string, std::string>;

constexpr Duration kDefaultTimeout = 10s;
// How long a test waits for what a person sees at once: a whole screen repainted, a window
// taking keys. Generous, since a build with sanitizers on a loaded machine of two cores takes
// seconds for what takes milliseconds alone; a wait that is met returns as soon as it is.
constexpr Duration kShowTimeout = 15s;
// How long the program under test may take to show its first window: a second or two with
// sanitizers alone, tens of seconds on a machine loaded several times over.
constexpr Duration kStartTimeout = 60s;

// Polls condition every poll until it holds; false if timeout passes first.
bool WaitUntil(const std::function<bool()>& condition, Duration timeout = kDefaultTimeout,
    Duration poll = 5ms);

// What read gives once it has stopped changing: reads it every poll until a value has stayed the
// same as the last, as same judges them, for quiet, and returns it; nullopt if it does not settle
// within timeout. A window manager places a window again once its frame is known, and a
// compositor paints what a window left behind over several frames, which come far apart on a
// loaded machine.
template <class Read, class Same = std::equal_to<>>
auto Settled(Read read, Same same = {}, Duration quiet = 1s, Duration timeout = kShowTimeout,
    Duration poll = 100ms) -> std::optional<decltype(read())>
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + timeout;
    auto last = read();
    auto since = Clock::now();
    while (Clock::now() < end) {
        std::this_thread::sleep_for(poll);
        auto now = read();
        if (!same(last, now)) {
            last = std::move(now);
            since = Clock::now();
        } else if (Clock::now() - since >= quiet) {
            return last;
        }
    }
    return std::nullopt;
}

// A file's bytes; empty if it cannot be read.
std::string ReadFile(const std::string& path);
// Writes a file, creating its folders; throws if it cannot.
void WriteFile(const std::string& path, const std::string& text);

// A child process in its own process group, with stdout and stderr going to a file. When it
// ends, whatever it left running in its group is killed; on destruction the whole group is.
class Process {
public:
    // env: entries replacing or adding to this process's environment; an empty value removes
    // the variable. keepFd: one descriptor of ours the child keeps (or -1).
    Process(const std::vector<std::string>& argv, const Environment& env,
        const std::string& logPath, int keepFd = -1);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid_; }
    // The exit status, or 128 + the signal if a signal ended it; nullopt if it is still
    // running when timeout passes.
    std::optional<int> WaitExit(Duration timeout = kDefaultTimeout);
    bool Running();
    // Sends SIGTERM to the group, then SIGKILL if it has not ended within grace.
    void Kill(Duration grace = 2s);
    // What the process has written to stdout and stderr so far.
    std::string Output() const;
    // "still running", or how it ended: its status, or the signal that killed it.
    std::string Ending();
    // Where each of its threads is, for a process that should have ended and has not: the
    // kernel's word on each thread, and with gdb installed, their stacks.
    std::string Stacks() const;
    const std::string& LogPath() const { return logPath_; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::optional<int> signal_;
    std::string logPath_;
};

// The program under test: DEADPIXELS from the environment (an installed package, say), else
// built, the one this build made.
std::string ProgramUnderTest(const std::string& built);

// The command that runs args (a Windows program, or one of Wine's own) under Wine, without
// address randomisation. Debian's Wine starts without Wine's preloader, so nothing keeps free
// the address where Wine maps the data it shares with every process (0x7ffe0000). The heap's
// start is randomised over a gigabyte above the loader, and about one start in 3000 finds that
// address taken and ends at once ("failed to map the shared user data"). Without randomisation
// the heap starts right after the loader, far below it.
std::vector<std::string> WineCommand(std::vector<std::string> args);

// One part of the logs a failing test prints: "--- name", then the text, ending in a newline.
std::string LogSection(const std::string& name, const std::string& text);
// The same for a helper process, its name followed by whether it still runs or how it ended.
std::string LogSection(const std::string& name, Process& process);

// Who runs the servers that refuse root (sway) or would take a virtual terminal as root (Xorg):
// nobody when we are root, else ourselves.
struct ServerUser {
    bool other = false; // true: nobody, not us
    uid_t uid = 0;
    gid_t gid = 0;

    static ServerUser ForServers(); // throws if we are root and there is no nobody
    // argv run as this user.
    std::vector<std::string> Wrap(std::vector<std::string> argv) const;
    // Hands a folder and everything in it to this user.
    void Own(const std::string& dir) const;
};

// A temporary folder of a test's own with a home and XDG folders inside (home, config, cache,
// data, state, runtime: the last one private, as toolkits want it), and the mark every process
// started in it carries. The destructor ends whatever still carries the mark and removes the
// folder, unless KIT_KEEP is set in the environment.
class Sandbox {
public:
    explicit Sandbox(const std::string& name); // the folder is $TMPDIR/name-XXXXXX
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& relative) const { return dir_ + "/" + relative; }
    // HOME, XDG_RUNTIME_DIR, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME, XDG_STATE_HOME and
    // the mark. Nothing of the session the tests run in: no display, no bus, no desktop names.
    Environment Base() const;
    // Writes a file under the folder, creating its folders.
    void Write(const std::string& relative, const std::string& text) const;
    // Ends, by their ids, every process that carries this sandbox's mark.
    void EndMarked() const;

private:
    std::string dir_;
};

// A private session bus (dbus-daemon), as a desktop session has. It hands its environment to
// the services it activates, so what it starts stays inside the sandbox and carries its mark.
class SessionBus {
public:
    // socket: the bus's socket path; env: what it and what it activates get.
    SessionBus(const std::string& socket, const Environment& env, const std::string& logPath);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    const std::string& Address() const { return address_; }
    Process& Daemon() const { return *daemon_; }

private:
    std::string address_;
    std::unique_ptr<Process> daemon_;
};

} // namespace kit
