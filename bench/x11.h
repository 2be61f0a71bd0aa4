#pragma once

#include "XServer.h"
#include "measure.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace bench {

// What a platform on top of X11 changes (Wine's): its name in the progress and exit logs; what
// each desktop needs beyond the X server and its session bus (made once the server is up, with
// the environment the contenders get there, and ended before the server ends); and whether the
// instruction window counts as painted only once its whole picture has stopped changing, rather
// than at its first background pixel, for windows whose controls paint after their face.
struct X11Variant {
    std::string name = "X11";
    std::function<std::shared_ptr<void>(
        const kit::XServer& server, std::map<std::string, std::string>& desktopEnv)>
        setUp;
    bool wholePicture = false;
};

// Every monitor size on its own Xvfb with openbox: the program against the Xlib reference.
std::vector<SizeRows> RunX11(
    const Options& options, ExitLog& exits, const X11Variant& variant = {});

} // namespace bench
