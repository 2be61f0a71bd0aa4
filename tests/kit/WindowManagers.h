#pragma once

// How each desktop's window manager starts headless: its command, its environment and the
// settings files it reads, written into the session's own folders so that nothing of the
// machine's user leaks in. Only the X server of the kit uses this.

#include "XServer.h"

#include <map>
#include <string>
#include <vector>

namespace kit::desktops {

struct Launch {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env; // on top of the session's environment
    std::string logName; // the log file's name in the session's folder
};

// Writes the window manager's settings into the session's folders and says how to start it.
Launch Prepare(WindowManager wm, const Sandbox& sandbox);

// Those that cannot start, or cannot read their settings, without a session bus.
bool NeedsSessionBus(WindowManager wm);

// What a desktop session of this window manager tells its programs about itself, as its
// session manager does: XDG_CURRENT_DESKTOP and the like. Empty for the bare window managers.
std::map<std::string, std::string> DesktopEnvironment(WindowManager wm);

// Waits for what the window manager needs besides itself before its settings hold: KWin's
// shortcuts work once kglobalaccel, which KWin starts on the session bus, has taken them, on a
// loaded machine well after KWin manages windows. Throws if that does not come.
void WaitServicesReady(WindowManager wm, const std::string& busAddress);

// The window manager's process name, for messages.
std::string Command(WindowManager wm);

} // namespace kit::desktops
