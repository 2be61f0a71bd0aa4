#pragma once

// The Windows program under Wine, in a desktop session of the test kit. Each program gets a
// Wine prefix of its own, copied from the run's template as hard links with the registry files
// as real copies (a few hundredths of a second, where making a prefix takes ten seconds), and
// its own wineserver, which is ended with it. Nothing of the machine's user is read or written:
// the session's home is Wine's home.

#include "XServer.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace wine {

using kit::Duration;
using kit::Environment;

// The template every prefix is copied from: made once (by ctest's setup test, or by the first
// test that finds none) with wine-template.
std::string TemplateDir();
// Makes the template unless a finished one is there, logging to log; throws with
// wine-template's output if it cannot be made.
void EnsureTemplate(const std::string& log);

struct PrefixOptions {
    int dpi = 96; // the screen resolution Wine reports (LogPixels)
};

// A prefix of one test's own, inside dir (which must not exist yet).
class Prefix {
public:
    Prefix(const std::string& dir, const PrefixOptions& options);
    const std::string& Dir() const { return dir_; }
    // What every Wine process of this prefix gets: the prefix, only Wine's errors (unless
    // WINEDEBUG is set), no Mono, no Gecko, no menu entries written into the home.
    Environment Variables() const;
    // Ends the prefix's wineserver and with it every Wine process of the prefix, and waits
    // for it.
    void Kill(const kit::XServer& server) const;
    // The processes that still run in this prefix (by WINEPREFIX in their environment), as
    // "pid name" for messages.
    std::vector<std::string> Leftovers() const;

private:
    std::string dir_;
};

// `wine EXE ARGS...` in the server's desktop session and a prefix of its own, with env on top of
// the prefix's variables. Its exit status is the program's. The destructor ends the prefix's
// wineserver.
class WineProgram {
public:
    WineProgram(const kit::XServer& server, const std::string& exe,
        const PrefixOptions& options = {}, const std::vector<std::string>& args = {},
        const Environment& env = {});
    ~WineProgram();
    WineProgram(const WineProgram&) = delete;
    WineProgram& operator=(const WineProgram&) = delete;

    pid_t Pid() const { return process_->Pid(); }
    std::optional<int> WaitExit(Duration timeout = kit::kDefaultTimeout)
    {
        return process_->WaitExit(timeout);
    }
    bool Running() { return process_->Running(); }
    std::string Output() const { return process_->Output(); }
    const kit::Process& Process() const { return *process_; }
    const Prefix& WinePrefix() const { return prefix_; }
    // Ends the wineserver now and says what is still running in the prefix (nothing, if all
    // is well).
    std::vector<std::string> EndPrefix();

private:
    const kit::XServer& server_;
    Prefix prefix_;
    std::unique_ptr<kit::Process> process_;
    bool ended_ = false;
};

} // namespace wine
