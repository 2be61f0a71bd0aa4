#include "Wine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace wine {

namespace {

    using namespace std::chrono_literals;

    // Runs a command with nothing of a display, for what is done to a prefix on disk.
    void Run(const std::vector<std::string>& argv, const std::string& log)
    {
        kit::Process p(argv, { { "DISPLAY", "" } }, log);
        const auto status = p.WaitExit(60s);
        if (status != 0) {
            std::string command;
            for (const auto& a : argv)
                command += (command.empty() ? "" : " ") + a;
            throw std::runtime_error("'" + command + "' "
                + (status ? "failed with status " + std::to_string(*status) : "did not end") + ": "
                + p.Output());
        }
    }

    // The value as Wine writes a REG_DWORD into its registry files.
    std::string Dword(int value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%08x", unsigned(value));
        return std::string("\"LogPixels\"=dword:") + text;
    }

} // namespace

std::string TemplateDir()
{
    return WINE_TEMPLATE_DIR;
}

void EnsureTemplate(const std::string& log)
{
    Run({ WINE_TEMPLATE_SCRIPT, TemplateDir() }, log);
}

Prefix::Prefix(const std::string& dir, const PrefixOptions& options)
    : dir_(dir)
{
    const std::string source = TemplateDir() + "/template";
    if (!fs::exists(source + "/.made"))
        throw std::runtime_error(
            "no finished Wine prefix template at " + source + " (wine-template makes it)");
    fs::create_directories(fs::path(dir).parent_path());
    Run({ "cp", "-al", source, dir }, dir + ".copy.log");
    // What Wine rewrites must not be shared with the template: the registry, which the
    // wineserver writes back when it ends, and the wineserver's own file.
    for (const char* name : { "system.reg", "user.reg", "userdef.reg", "wineserver" }) {
        const std::string path = dir + "/" + name;
        if (!fs::exists(path))
            continue;
        std::string text = kit::ReadFile(path);
        if (options.dpi != 96 && std::string(name).ends_with(".reg")) {
            const std::string from = Dword(96), to = Dword(options.dpi);
            for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos;
                 at += to.size())
                text.replace(at, from.size(), to);
        }
        const auto perms = fs::status(path).permissions();
        fs::remove(path);
        kit::WriteFile(path, text);
        fs::permissions(path, perms);
    }
    if (options.dpi != 96
        && kit::ReadFile(dir + "/user.reg").find(Dword(options.dpi)) == std::string::npos)
        throw std::runtime_error("the template's user.reg has no LogPixels of 96 to change");
}

Environment Prefix::Variables() const
{
    // WINEDEBUG from the test's own environment, to look into a race (+event, say).
    const char* debug = std::getenv("WINEDEBUG");
    return {
        { "WINEPREFIX", dir_ },
        { "WINEARCH", "win64" },
        { "WINEDEBUG", debug && *debug ? debug : "-all,err+all" },
        { "WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d" },
        // Whatever the outer session had would point Wine at another server or loader.
        { "WINESERVER", "" },
        { "WINELOADER", "" },
    };
}

void Prefix::Kill(const kit::XServer& server) const
{
    auto killer = server.Spawn({ "wineserver", "-k" }, Variables());
    // Its status says only whether a server was running.
    killer->WaitExit(15s);
    kit::WaitUntil([this] { return Leftovers().empty(); }, 5s, 20ms);
}

std::vector<std::string> Prefix::Leftovers() const
{
    const std::string mark = "WINEPREFIX=" + dir_;
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        const std::string env = kit::ReadFile(entry.path().string() + "/environ");
        std::istringstream entries(env);
        std::string v;
        while (std::getline(entries, v, '\0'))
            if (v == mark) {
                std::string comm = kit::ReadFile(entry.path().string() + "/comm");
                if (!comm.empty() && comm.back() == '\n')
                    comm.pop_back();
                // A process that has ended but is not yet reaped runs no more.
                const std::string stat = kit::ReadFile(entry.path().string() + "/stat");
                const auto close = stat.rfind(')');
                if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')
                    break;
                out.push_back(name + " " + comm);
                break;
            }
    }
    return out;
}

WineProgram::WineProgram(const kit::XServer& server, const std::string& exe,
    const PrefixOptions& options, const std::vector<std::string>& args, const Environment& env)
    : server_(server)
    , prefix_(server.TempDir() + "/wine/prefix", options)
{
    std::vector<std::string> command { exe };
    command.insert(command.end(), args.begin(), args.end());
    Environment variables = prefix_.Variables();
    for (const auto& [name, value] : env)
        variables[name] = value;
    process_ = server.Spawn(kit::WineCommand(command), variables);
}

WineProgram::~WineProgram()
{
    if (!ended_)
        EndPrefix();
}

std::vector<std::string> WineProgram::EndPrefix()
{
    ended_ = true;
    prefix_.Kill(server_);
    process_->WaitExit(2s);
    return prefix_.Leftovers();
}

} // namespace wine
