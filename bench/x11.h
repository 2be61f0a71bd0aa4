#pragma once

#include "measure.h"

namespace bench {

// Every monitor size on its own Xvfb with openbox: the program against the Xlib reference.
std::vector<SizeRows> RunX11(const Options& options, ExitLog& exits);

} // namespace bench
