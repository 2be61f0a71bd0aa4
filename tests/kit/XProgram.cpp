// kit::Program: the environment the program under test gets in a server's session.

#include "XProgram.h"

namespace kit {

namespace {

    // Later layers win: the session's variables, then the Qt settings fixed here, then the
    // caller's. A test that passes QT_SCALE_FACTOR=2 in extra therefore gets 2, although the loop
    // below blanks it.
    std::map<std::string, std::string> ProgramEnv(
        const XServer& server, const std::map<std::string, std::string>& extra)
    {
        std::map<std::string, std::string> env = server.SessionEnvironment();
        env["QT_QPA_PLATFORM"] = "xcb";
        // An empty value removes the variable, so scaling or styling set outside the session
        // cannot change the program's size or look.
        for (const char* name : { "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR",
                 "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                 "QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_FONT_DPI",
                 "QT_DEVICE_PIXEL_RATIO" })
            env[name] = "";
        for (const auto& [k, v] : extra)
            env[k] = v;
        return env;
    }

} // namespace

Program::Program(const XServer& server, const std::string& path,
    const std::vector<std::string>& args, const std::map<std::string, std::string>& extraEnv)
    : process_(
        [&] {
            // The path goes first, as argv[0]: "/bin/app" with { "-x" } gives { "/bin/app", "-x"
            // }.
            std::vector<std::string> argv { path };
            argv.insert(argv.end(), args.begin(), args.end());
            return argv;
        }(),
        ProgramEnv(server, extraEnv), server.NextProgramLog())
{
}

} // namespace kit
