/*
 * Runs helper programs as child processes for tests and sees to their end. Process forks and
 * executes a command in a group of its own, with its output in a log file. WaitExit polls the
 * child through WaitUntil and is the one place that reaps it and stores its status, so Running,
 * Kill and Ending all go through it. Sandbox makes a temporary folder and, with Base(), an
 * environment that points into it and carries a mark; handed to Process or SessionBus, that mark
 * lets EndMarked find stragglers under /proc. A Sandbox should outlive the processes that use its
 * folder.
 */
#include "Process.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kit {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

    // Marks every process a sandbox starts, and through inheritance whatever those start.
    constexpr const char* kMark = "KIT_SANDBOX";

} // namespace

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // Read to the end rather than by file size: files under /proc, which Stacks and EndMarked
    // read, report a size of 0.
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    const fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open leaves the stream failed too, so this test covers it.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool WaitUntil(const std::function<bool()>& condition, Duration timeout, Duration poll)
{
    const auto end = Clock::now() + timeout;
    for (;;) {
        // Tested before the clock, so the condition runs at least once: with a timeout of 0, as
        // Running uses, it is one look without a sleep.
        if (condition())
            return true;
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(poll);
    }
}

// Process

Process::Process(const std::vector<std::string>& argv,
    const std::map<std::string, std::string>& env, const std::string& logPath, int keepFd)
    : logPath_(logPath)
{
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Split at the first '=', so a value may hold more of them: "A=b=c" gives A the value
        // "b=c".
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
        if (v.empty())
            vars.erase(k);
        else
            vars[k] = v;
    }
    // Filled completely before any pointer is taken: a push_back that moves the strings would
    // leave earlier pointers dangling.
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : vars)
        envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& s : args)
        argp.push_back(s.data());
    argp.push_back(nullptr);

    // Close-on-exec applies to these two descriptors only. The copies dup2 makes in the child do
    // not inherit the flag, so 0, 1 and 2 stay open in the new program.
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log < 0 || null < 0)
        throw std::runtime_error("cannot open " + logPath);

    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        // A signal mask survives exec. Without this reset, a SIGTERM blocked in the test would be
        // blocked in the child, and Kill would have to wait out its grace.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        dup2(null, 0);
        dup2(log, 1);
        dup2(log, 2);
        // Clears close-on-exec in the child's copy alone; the flag on our own descriptor is
        // unchanged.
        if (keepFd >= 0)
            fcntl(keepFd, F_SETFD, 0);
        // Looks the program up in this process's PATH, not the one in envp, and returns only on
        // failure. The constructor does not report that failure: it shows as status 127, with the
        // message in the log.
        execvpe(argp[0], argp.data(), envp.data());
        const std::string msg = "cannot run " + argv[0] + ": " + std::strerror(errno) + "\n";
        (void)!write(2, msg.data(), msg.size());
        // Not exit(), which would run the exit handlers and flush the stream buffers copied from
        // the test.
        _exit(127);
    }
    close(log);
    close(null);
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    setpgid(pid_, pid_); // also from here, so the group exists before any kill
}

Process::~Process()
{
    Kill();
}

std::optional<int> Process::WaitExit(Duration timeout)
{
    WaitUntil(
        [this] {
            if (status_)
                return true;
            // Looked at without reaping: while the process is a zombie its id cannot be
            // reused, so its group can be cleared of anything it left running. Once reaped,
            // the id may belong to another test's process.
            siginfo_t info {};
            if (waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
                status_ = -1; // not our child any more: nothing to wait for
                return true;
            }
            // waitid also returns 0 while the child still runs; info was zeroed, so si_pid is then
            // 0.
            if (info.si_pid != pid_)
                return false;
            kill(-pid_, SIGKILL);
            int st = 0;
            waitpid(pid_, &st, 0);
            // Exit status 3 is stored as 3, death by SIGKILL (9) as 137. signal_ tells the latter
            // from a program that itself exits with 137.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            if (WIFSIGNALED(st))
                signal_ = WTERMSIG(st);
            return true;
        },
        timeout, 5ms);
    return status_;
}

bool Process::Running()
{
    // More than a query: when the process has ended, this call reaps it and clears its group.
    return !WaitExit(0ms).has_value();
}

void Process::Kill(Duration grace)
{
    // Once the child is reaped its id may be reused, so nothing may be signalled after that.
    // WaitExit has already killed the rest of the group by then.
    if (pid_ <= 0 || !Running())
        return;
    kill(-pid_, SIGTERM);
    if (WaitExit(grace))
        return;
    kill(-pid_, SIGKILL);
    WaitExit(5s);
}

std::string Process::Ending()
{
    // Must come first: when it returns false, status_ is set and can be dereferenced below.
    if (Running())
        return "still running";
    if (signal_)
        return "killed by signal " + std::to_string(*signal_) + " (" + strsignal(*signal_) + ")";
    if (*status_ < 0)
        return "ended, with a status that was not ours to read";
    return "ended with status " + std::to_string(*status_);
}

std::string Process::Output() const
{
    return ReadFile(logPath_);
}

std::string Process::Stacks() const
{
    const std::string proc = "/proc/" + std::to_string(pid_);
    std::ostringstream out;
    std::error_code error;
    // With an error code, a missing folder gives an empty loop instead of an exception; error is
    // looked at afterwards.
    for (const auto& task : fs::directory_iterator(proc + "/task", error)) {
        const std::string t = task.path().string();
        // stat: "tid (name) state ..."; the name may hold spaces, the state follows its ')'.
        const std::string stat = ReadFile(t + "/stat");
        // The last ')', since the name may contain one too. In "12 (a b) S" it is at 7, so the
        // state is at 9.
        const auto close = stat.rfind(')');
        std::string comm = ReadFile(t + "/comm");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        out << "thread " << task.path().filename().string() << " (" << comm << "): state "
            << (close != std::string::npos && close + 2 < stat.size() ? stat.substr(close + 2, 1)
                                                                      : "?")
            << ", waits in " << ReadFile(t + "/wchan") << "\n";
    }
    if (error)
        return "no threads to show: " + proc + " is gone\n";
    if (access("/usr/bin/gdb", X_OK) == 0) {
        const std::string log = logPath_ + ".stacks";
        Process gdb({ "/usr/bin/gdb", "-batch", "-nx", "-p", std::to_string(pid_), "-ex",
                        "thread apply all bt 30" },
            {}, log);
        // On a timeout, whatever gdb has written so far is still read below, and its destructor
        // then ends it.
        if (!gdb.WaitExit(30s))
            out << "gdb did not finish in 30 s\n";
        out << ReadFile(log);
    }
    return out.str();
}

std::string ProgramUnderTest(const std::string& built)
{
    const char* env = std::getenv("DEADPIXELS");
    // An empty DEADPIXELS counts as unset.
    return env && *env ? env : built;
}

std::vector<std::string> WineCommand(std::vector<std::string> args)
{
    args.insert(args.begin(), { "setarch", "-R", "wine" });
    return args;
}

std::string LogSection(const std::string& name, const std::string& text)
{
    // Text "ok" under the name "bus" gives "--- bus\nok\n"; empty text gives "--- bus
    // (nothing)\n".
    std::string out = "--- " + name + (text.empty() ? " (nothing)\n" : "\n" + text);
    if (!text.empty() && text.back() != '\n')
        out += "\n";
    return out;
}

std::string LogSection(const std::string& name, Process& process)
{
    // A helper that died mid-test is often the whole story: say so before its last words.
    return LogSection(name + ", " + process.Ending(), process.Output());
}

// ServerUser

ServerUser ServerUser::ForServers()
{
    ServerUser u;
    // uid and gid stay 0 here, which are not our ids: they mean something only when other is true,
    // so Wrap and Own test that first.
    if (geteuid() != 0)
        return u;
    const passwd* pw = getpwnam("nobody");
    const group* gr = getgrnam("nogroup");
    if (!pw)
        throw std::runtime_error("no user nobody to run the server as");
    u.other = true;
    u.uid = pw->pw_uid;
    u.gid = gr ? gr->gr_gid : pw->pw_gid;
    return u;
}

std::vector<std::string> ServerUser::Wrap(std::vector<std::string> argv) const
{
    if (!other)
        return argv;
    // Root's supplementary groups are dropped as well, and "--" keeps options in argv from being
    // read as setpriv's.
    std::vector<std::string> out { "setpriv", "--reuid=" + std::to_string(uid),
        "--regid=" + std::to_string(gid), "--clear-groups", "--" };
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

void ServerUser::Own(const std::string& dir) const
{
    if (!other)
        return;
    // The iterator below does not yield the folder itself, so it is handed over separately.
    if (chown(dir.c_str(), uid, gid) != 0)
        throw std::runtime_error("cannot hand " + dir + " to the server's user");
    // lchown changes a symbolic link itself, so a link pointing outside the folder leaves its
    // target's owner alone.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (lchown(e.path().c_str(), uid, gid) != 0)
            throw std::runtime_error("cannot hand " + e.path().string() + " to the server's user");
}

// Sandbox

Sandbox::Sandbox(const std::string& name)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + name + "-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    dir_ = pattern;
    // A server running as another user must reach its own folder inside.
    chmod(dir_.c_str(), 0711);
    for (const char* sub : { "home", "config", "cache", "data", "state", "runtime" })
        fs::create_directory(Path(sub));
    chmod(Path("runtime").c_str(), 0700);
}

Sandbox::~Sandbox()
{
    // Before the removal, so that no marked process is still writing into the folder. KIT_KEEP
    // spares the folder only, not the processes.
    EndMarked();
    if (!std::getenv("KIT_KEEP")) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

Environment Sandbox::Base() const
{
    Environment env {
        { "HOME", Path("home") },
        { "XDG_RUNTIME_DIR", Path("runtime") },
        { "XDG_CONFIG_HOME", Path("config") },
        { "XDG_CACHE_HOME", Path("cache") },
        { "XDG_DATA_HOME", Path("data") },
        { "XDG_STATE_HOME", Path("state") },
        { kMark, dir_ },
    };
    // Empty values tell the Process constructor to remove these variables. A caller can still set
    // one afterwards, as SessionBus does with its address.
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XAUTHORITY",
             "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS", "SESSION_MANAGER",
             "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "XDG_SESSION_TYPE", "DESKTOP_SESSION",
             "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID",
             "XDG_CONFIG_DIRS", "XDG_DATA_DIRS", "SWAYSOCK", "I3SOCK" })
        env[name] = "";
    return env;
}

void Sandbox::Write(const std::string& relative, const std::string& text) const
{
    WriteFile(Path(relative), text);
}

void Sandbox::EndMarked() const
{
    // Services a bus activated, helpers a desktop spawned: whatever still carries this
    // sandbox's mark. Each is one of ours, found by its id.
    const std::string mark = std::string(kMark) + "=" + dir_;
    // Scans again after each round of kills, since a process may have started another between the
    // scan and the signal. It stops at the first scan that finds none, or after 20 rounds.
    for (int round = 0; round < 20; ++round) {
        std::vector<pid_t> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
                continue;
            const pid_t pid = pid_t(std::stol(name));
            if (pid == getpid())
                continue;
            // A process that has gone or cannot be read gives an empty string and is passed over.
            const std::string env = ReadFile(entry.path().string() + "/environ");
            std::size_t at = 0;
            // Entries end in NUL and are compared whole, so a longer path that merely begins with
            // this sandbox's folder does not match.
            while (at < env.size()) {
                const std::size_t endOfEntry = env.find('\0', at);
                const std::string_view v(env.data() + at,
                    (endOfEntry == std::string::npos ? env.size() : endOfEntry) - at);
                if (v == mark) {
                    found.push_back(pid);
                    break;
                }
                at = endOfEntry == std::string::npos ? env.size() : endOfEntry + 1;
            }
        }
        if (found.empty())
            return;
        for (pid_t pid : found)
            kill(pid, SIGKILL);
        std::this_thread::sleep_for(20ms);
    }
}

// SessionBus

SessionBus::SessionBus(
    const std::string& socket, const Environment& env, const std::string& logPath)
    : address_("unix:path=" + socket)
{
    Environment busEnv = env;
    // Replaces the empty entry from Sandbox::Base, so services the daemon activates find this bus.
    busEnv["DBUS_SESSION_BUS_ADDRESS"] = address_;
    daemon_
        = std::make_unique<Process>(std::vector<std::string> { "dbus-daemon", "--session",
                                        "--nofork", "--address=" + address_, "--print-address=1" },
            busEnv, logPath);
    // It prints its address once it listens.
    const bool up = WaitUntil(
        [&] { return daemon_->Output().find('\n') != std::string::npos || !daemon_->Running(); });
    // The wait also ends when the daemon dies, hence the second look. If this throws, daemon_ is
    // already built and its destructor ends the process.
    if (!up || !daemon_->Running())
        throw std::runtime_error("the session bus did not start: " + daemon_->Output());
}

SessionBus::~SessionBus() = default;

} // namespace kit
