#pragma once

#include "measure.h"

namespace bench {

// What a platform on top of X11 needs on each desktop (Wine's desktop process): made once the
// server is up, with the environment the contenders get there; ended before the server ends.
using DesktopSetUp = std::function<std::shared_ptr<void>(
    const xharness::XServer& server, std::map<std::string, std::string>& desktopEnv)>;

// Every monitor size on its own Xvfb with openbox: the program against the Xlib reference.
// platform names the runs in the progress log and the exit log.
std::vector<SizeRows> RunX11(const Options& options, ExitLog& exits, const DesktopSetUp& setUp = {},
    const std::string& platform = "X11");

} // namespace bench
