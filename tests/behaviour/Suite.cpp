// The behaviours as GoogleTest tests, one a row, each with a new backend and so a new program:
// Program/Behaviour.Holds/StartUp and so on. The backend's own main sets the backend.

#include "Behaviours.h"

namespace {

class Behaviour : public ::testing::TestWithParam<behaviour::Behaviour> { };

TEST_P(Behaviour, Holds)
{
    const auto backend = behaviour::MakeBackend();
    GetParam().run(*backend);
}

INSTANTIATE_TEST_SUITE_P(
    Program, Behaviour, ::testing::ValuesIn(behaviour::Behaviours()), behaviour::TestName);

} // namespace
