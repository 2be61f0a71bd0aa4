// What a screen reader is told of the instruction window under Wine: asked from another process
// in the program's own prefix, through oleacc's AccessibleObjectFromWindow, as Narrator and NVDA
// ask on Windows (accessibility-probe.exe, built with the Windows unit tests). Wine's oleacc
// carries the program's own answer for the client area across (the dialog's role, the label's
// text as its description) and makes the window object and the children itself.
//
// What Wine cannot show: its window object has no role (get_accRole: E_NOTIMPL, where Windows
// says ROLE_SYSTEM_WINDOW), and its client object hands out no child object and answers for no
// child by its id (E_INVALIDARG), so the button's and the label's roles and names are not seen
// here, where Windows gives "push button" and "static text" with their captions. Nor is there a
// Narrator or UI Automation to read any of it aloud. The children are counted, not judged.

#include "WineSession.h"

#include <filesystem>
#include <map>
#include <sstream>

namespace wine {
namespace {

    constexpr const char* kInstructionText
        = "Стрелочками влево и вправо меняйте цвет экрана, Для выхода нажмите ESC";
    // Active Accessibility's role of a dialog (oleacc.h: ROLE_SYSTEM_DIALOG).
    constexpr const char* kRoleDialog = "18";

    // The probe: ACCESSIBILITY_PROBE from the environment, else the one the Windows build made.
    std::string ProbePath()
    {
        const char* env = std::getenv("ACCESSIBILITY_PROBE");
        return env && *env ? env : ACCESSIBILITY_PROBE_BUILT;
    }

    class ScreenReader : public WineSession {
    protected:
        // The probe's lines as name and value; empty (and a failure) if it did not answer.
        std::map<std::string, std::string> Ask()
        {
            auto probe
                = Server().Spawn(kit::WineCommand({ ProbePath() }), App().WinePrefix().Variables());
            const auto status = probe->WaitExit(kStartTimeout);
            const std::string output = probe->Output();
            EXPECT_EQ(status, 0) << "the probe: " << probe->Ending() << "\n" << output;
            std::map<std::string, std::string> answers;
            std::istringstream lines(output);
            for (std::string line; std::getline(lines, line);)
                if (const auto eq = line.find('='); eq != std::string::npos)
                    answers[line.substr(0, eq)] = line.substr(eq + 1);
            return answers;
        }
    };

    TEST_F(ScreenReader, TheInstructionWindowsClientAreaIsADialogDescribedByTheLabel)
    {
        ASSERT_TRUE(std::filesystem::exists(ProbePath())) << "no probe at " << ProbePath();
        ASSERT_NO_FATAL_FAILURE(Start(Options(WindowManager::Openbox)));
        auto answers = Ask();
        ASSERT_FALSE(answers.empty());
        std::ostringstream all;
        for (const auto& [name, value] : answers)
            all << name << "=" << value << "\n";

        // The window object is there: a window's role, or Wine's E_NOTIMPL for it (see above).
        EXPECT_TRUE(answers["window.role"] == "9" || answers["window.role"] == "error 0x80004001")
            << all.str();
        EXPECT_EQ(answers["client.role"], kRoleDialog) << all.str();
        EXPECT_EQ(answers["client.description"], kInstructionText) << all.str();
        // Its name is its caption, which stays empty, as its title bar does.
        EXPECT_EQ(answers["client.name"], "") << all.str();
        EXPECT_EQ(answers["client.children"], "2") << all.str();
        EXPECT_EQ(X().TextProperty(Instruction(), "_NET_WM_NAME").value_or("(none)"), "");

        // A screen reader's question changes nothing for the user: the program goes on and ends
        // as it does without one.
        ASSERT_NE(Continue(ContinueBy::Space), 0u);
        X().PressKey("Escape");
        EXPECT_TRUE(EndsCleanly());
    }

} // namespace
} // namespace wine
