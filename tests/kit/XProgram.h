#pragma once

// The program under test on an X server of the kit (kit::Program), started as a desktop
// session starts it. What the program is (its title, its design, its keys) is in Program.h.

#include "Process.h"
#include "XServer.h"

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kit {

// The program under test on a server, in the server's desktop session: its display, folders,
// session bus and desktop name, with Wayland and the outer desktop's Qt settings cleared, so it
// runs the same under any outer session.
class Program {
public:
    Program(const XServer& server, const std::string& path,
        const std::vector<std::string>& args = {},
        const std::map<std::string, std::string>& extraEnv = {});

    pid_t Pid() const { return process_.Pid(); }
    std::optional<int> WaitExit(Duration timeout = kDefaultTimeout)
    {
        return process_.WaitExit(timeout);
    }
    bool Running() { return process_.Running(); }
    std::string Output() const { return process_.Output(); }
    const kit::Process& Process() const { return process_; }

private:
    kit::Process process_;
};

} // namespace kit
