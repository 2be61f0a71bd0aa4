#pragma once

#include "measure.h"

#include <string>

namespace bench {

// The Windows program and the plain Win32 reference, both run by Wine.
struct WindowsOptions {
    std::string program; // deadpixels.exe
    std::string reference; // deadpixels-win32-reference.exe
    std::string brushReference; // deadpixels-win32-brush-reference.exe: window classes alone
    std::string programName = "deadpixels.exe";
};

// Every monitor size on its own Xvfb with openbox, as on X11, with one Wine prefix for the run
// (Wine draws the Windows frames itself) and Wine's desktop process kept up on each desktop: the
// Windows program against both Win32 references in the same sessions.
std::vector<SizeRows> RunWindows(
    const Options& options, const WindowsOptions& windows, ExitLog& exits);

} // namespace bench
