// The kit's virtual keyboard as sway itself reads it, with no program: sway matches its key
// bindings against the modifier state a keyboard sends, the state it passes on to the focused
// client as well, and it announces the key repeat its configuration sets for keyboards.

#include "Process.h"
#include "Sway.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace wayland {
namespace {

    using kit::Sway;
    using kit::SwayOptions;

    TEST(SwayInputTest, BindingsSeeTheModifiersHeldAndNoneLeftAfterAndTheRepeatIsSways)
    {
        // Each binding shows on the output's scale, which sway's IPC reports.
        SwayOptions options;
        options.config = "bindsym Next output HEADLESS-1 scale 1.25\n"
                         "bindsym Shift+Next output HEADLESS-1 scale 1.5\n"
                         "bindsym Ctrl+Next output HEADLESS-1 scale 1.75\n"
                         "bindsym Mod1+Next output HEADLESS-1 scale 2\n"
                         "bindsym Shift+Ctrl+Mod1+Next output HEADLESS-1 scale 3\n"
                         "input type:keyboard {\n"
                         "    repeat_delay 300\n"
                         "    repeat_rate 40\n"
                         "}\n";
        Sway sway(options);
        const auto repeat = sway.Keyboard().RepeatInfo();
        EXPECT_EQ(repeat.delay, 300);
        EXPECT_EQ(repeat.rate, 40);

        const struct {
            std::vector<std::string> modifiers;
            double scale;
            const char* what;
        } presses[] = {
            { { "Shift_L" }, 1.5, "Shift+Next" },
            // A modifier left down would make this Shift+Next again.
            { {}, 1.25, "Next after Shift+Next" },
            { { "Control_L" }, 1.75, "Ctrl+Next" },
            { { "Alt_L" }, 2, "Alt+Next" },
            { { "Shift_L", "Control_L", "Alt_L" }, 3, "Shift+Ctrl+Alt+Next" },
            { {}, 1.25, "Next after Shift+Ctrl+Alt+Next" },
        };
        for (const auto& press : presses) {
            sway.Keyboard().Press("Next", press.modifiers);
            EXPECT_TRUE(kit::WaitUntil([&] {
                return sway.OutputNamed("HEADLESS-1").scale == press.scale;
            })) << press.what
                << ": HEADLESS-1 is at scale " << sway.OutputNamed("HEADLESS-1").scale << ", not "
                << press.scale;
        }
        EXPECT_THROW(sway.Keyboard().Press("Next", { "NoSuchKey" }), std::invalid_argument);
        // The bad name sent nothing: the plain key still finds no modifier down.
        sway.Command("output HEADLESS-1 scale 1");
        sway.Keyboard().Press("Next");
        EXPECT_TRUE(kit::WaitUntil([&] { return sway.OutputNamed("HEADLESS-1").scale == 1.25; }));
    }

} // namespace
} // namespace wayland
