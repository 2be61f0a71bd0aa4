// The behaviours every backend runs (../behaviour), here on X11 under openbox: the whole table,
// one test a behaviour, the two-monitor one on two monitors side by side.

#include "X11Backend.h"

namespace display {
namespace {

    class Behaviour : public X11Backend,
                      public ::testing::WithParamInterface<behaviour::Behaviour> { };

    TEST_P(Behaviour, Holds)
    {
        XServerOptions options = Desktop();
        if (GetParam().monitors > 1) {
            const XServerOptions two = XServerOptions::TwoMonitors();
            options.width = two.width;
            options.height = two.height;
            options.monitors = two.monitors;
        }
        Run(GetParam(), options);
    }

    INSTANTIATE_TEST_SUITE_P(
        Openbox, Behaviour, ::testing::ValuesIn(behaviour::Behaviours()), behaviour::TestName);

} // namespace
} // namespace display
