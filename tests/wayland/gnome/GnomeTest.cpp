// What is GNOME's own on Wayland: mutter draws no decorations, so the program's toolkit draws
// the instruction window's title bar and borders inside the window, and the window's frame is
// what the program makes it.

#include "DesktopBackend.h"

#include <sstream>
#include <thread>

namespace wldesktop {
namespace {

    class GnomeFrame : public Session { };

    // The toolkit learns how big its decorations are only once the window is up, so the program
    // sizes the frame after the first start-up steps; the frame must come out as designed at
    // every start, not most of them. A dozen starts on one desktop: a fault that shows in one
    // start of six passes all twelve by luck about once in nine runs.
    //
    // Where the window lands is the desktop's choice: no Wayland client can place its window.
    TEST_F(GnomeFrame, IsTheDesignsSizeAtEveryStart)
    {
        constexpr int kStarts = 12;
        ASSERT_NO_FATAL_FAILURE(StartDesktop());
        const Rect design { 0, 0, kInstructionWidth, kInstructionHeight };
        std::vector<std::string> wrong;
        for (int i = 1; i <= kStarts; ++i) {
            ASSERT_NO_FATAL_FAILURE(StartProgram());
            // Once right, it stays right.
            std::optional<Toplevel> w;
            const auto size = [&] {
                w = Window(Instruction().handle);
                return w ? Rect { 0, 0, w->frame.width, w->frame.height } : Rect {};
            };
            // The window has no frame until the shell maps it, which waits for the program's
            // first frame: how long that takes depends on the machine and its load. From the
            // map on, the frame must reach the design's size at once.
            WaitUntil([&] { return size() != Rect {}; }, 20s, 20ms);
            const bool reached = WaitUntil([&] { return size() == design; }, 3s, 20ms);
            std::this_thread::sleep_for(300ms);
            if (!reached || size() != design) {
                std::ostringstream s;
                s << "start " << i << ": frame " << (w ? w->frame : Rect {}) << ", surface "
                  << (w ? w->surface : Rect {});
                wrong.push_back(s.str());
            }
            ASSERT_NO_FATAL_FAILURE(StopProgram());
        }
        std::ostringstream list;
        for (const auto& s : wrong)
            list << "\n  " << s;
        EXPECT_TRUE(wrong.empty())
            << wrong.size() << " of " << kStarts << " starts did not make the frame "
            << kInstructionWidth << "x" << kInstructionHeight << ":" << list.str();
    }

    // The behaviours written once for every backend, on GNOME.
    INSTANTIATE_TEST_SUITE_P(
        GNOME, Behaviour, ::testing::ValuesIn(DesktopBehaviours()), behaviour::TestName);
    INSTANTIATE_TEST_SUITE_P(
        DISABLED_GNOME, Behaviour, ::testing::ValuesIn(OnDemandBehaviours()), behaviour::TestName);

} // namespace

std::unique_ptr<WaylandDesktop> StartDesktop(const DesktopOptions& options)
{
    return StartGnomeShell(options);
}

} // namespace wldesktop
