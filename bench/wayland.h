#pragma once

#include "measure.h"

namespace bench {

// Every output size on its own headless sway: the program on Qt's Wayland platform against the
// Wayland reference.
std::vector<SizeRows> RunWayland(const Options& options, ExitLog& exits);

} // namespace bench
