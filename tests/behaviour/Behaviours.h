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

// The rows named, in the order named, for a backend that runs some of them; throws
// std::logic_error for a name that is no behaviour, which would otherwise leave its row out
// without a word.
std::vector<Behaviour> Named(const std::vector<std::string>& names);
// Whether name is among names.
bool Listed(const std::vector<std::string>& names, const std::string& name);

// A row's name as its test's name, and a failure naming the row, not its bytes.
std::string TestName(const ::testing::TestParamInfo<Behaviour>& info);
void PrintTo(const Behaviour& behaviour, std::ostream* os);

} // namespace behaviour
