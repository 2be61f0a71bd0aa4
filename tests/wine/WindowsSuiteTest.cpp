// The behaviours as the Windows API sees them (../behaviour, its Win32 backend): the Windows
// build's behaviour_tests.exe, run under Wine in a prefix and on a desktop of each test's own,
// one behaviour a test, with the Windows program to drive. What it checks it checks through the
// Windows API alone, as it would on Windows itself; this side only gives it a desktop and reads
// its exit status and output.

#include "Behaviours.h"
#include "WineSession.h"

#include <cstdlib>
#include <filesystem>

namespace wine {
namespace {

    // The suite program: DEADPIXELS_BEHAVIOUR_TESTS from the environment, else the Windows
    // build's.
    std::string SuitePath()
    {
        const char* env = std::getenv("DEADPIXELS_BEHAVIOUR_TESTS");
        return env && *env ? env : DEADPIXELS_BEHAVIOUR_TESTS_BUILT;
    }

    // A path as Wine's Z: drive, which is the Linux root, names it.
    std::string WindowsPath(const std::string& path)
    {
        std::string out = "Z:" + std::filesystem::absolute(path).string();
        for (char& c : out)
            if (c == '/')
                c = '\\';
        return out;
    }

    struct SuiteCase {
        Desktop desktop;
        std::string behaviour;
        // On Xorg's dummy driver with two 1920x1080 outputs side by side: Wine reads monitors
        // from RandR outputs, which Xvfb has one of.
        bool twoMonitors = false;
    };

    void PrintTo(const SuiteCase& c, std::ostream* os)
    {
        *os << c.desktop.name << (c.twoMonitors ? "_TwoMonitors/" : "/") << c.behaviour;
    }

    class WindowsApi : public ::testing::TestWithParam<SuiteCase> { };

    TEST_P(WindowsApi, Behaviour)
    {
        const SuiteCase& c = GetParam();
        const std::string suite = SuitePath();
        const std::string program = ExePath();
        ASSERT_TRUE(std::filesystem::exists(suite)) << "no behaviour tests program at " << suite;
        ASSERT_TRUE(std::filesystem::exists(program)) << "no program at " << program;
        XServerOptions options;
        options.panel = true;
        options.windowManager = c.desktop.wm;
        if (c.twoMonitors) {
            const XServerOptions two = XServerOptions::TwoMonitors();
            options.width = two.width;
            options.height = two.height;
            options.monitors = two.monitors;
            options.server = ServerKind::XorgDummy;
        }
        XServer server(options);
        ASSERT_NO_THROW(EnsureTemplate(server.TempDir() + "/wine-template.log"));
        WineProgram run(server, suite, {},
            { "--program", WindowsPath(program), "--gtest_filter=*/Behaviour.Holds/" + c.behaviour,
                "--gtest_color=no" });
        const auto status = run.WaitExit(180s);
        const std::string output = run.Output();
        ASSERT_TRUE(status.has_value()) << "behaviour_tests.exe did not end within 3 minutes:\n"
                                        << output;
        EXPECT_EQ(*status, 0) << output;
        // A filter that matched nothing would pass as well.
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
        EXPECT_EQ(run.EndPrefix(), std::vector<std::string> {}) << "left running in the prefix";
    }

    std::vector<SuiteCase> Cases()
    {
        std::vector<SuiteCase> cases;
        for (const Desktop& desktop : { kOpenbox, kXfwm4 })
            for (const behaviour::Behaviour& b : behaviour::Behaviours())
                cases.push_back({ desktop, b.name, b.monitors > 1 });
        return cases;
    }

    INSTANTIATE_TEST_SUITE_P(Wine, WindowsApi, ::testing::ValuesIn(Cases()),
        [](const ::testing::TestParamInfo<SuiteCase>& info) {
            return std::string(info.param.desktop.name)
                + (info.param.twoMonitors ? "_TwoMonitors_" : "_") + info.param.behaviour;
        });

} // namespace
} // namespace wine
