#pragma once

// The program's behaviours, written once for every backend: each is a row of one table, named
// for ctest and for --gtest_filter (*/Behaviour.Holds/NAME), which a backend runs with a new
// program each.

#include "Backend.h"

#include <functional>
#include <string>
#include <vector>

namespace behaviour {

struct Behaviour {
    std::string name;
    std::function<void(Backend& backend)> run;
    // The monitors it needs: a backend runs it only on a desktop with as many.
    int monitors = 1;
};

const std::vector<Behaviour>& Behaviours();

} // namespace behaviour
