// What a screen reader finds of one program through AT-SPI, as JSON on stdout: the program's
// application and every object below it, each with its role, name, description and children,
// read from the accessibility bus of the session it runs in (the session bus's org.a11y.Bus), as
// Orca reads them.
//
//   atspi-tree PID
//
// Status 0 with the tree printed (with "error": the first reading that failed, if one did);
// nothing else goes to stdout. 1 when no application of that process is on the bus (the
// applications it found instead on stderr) or the bus cannot be reached; 2 for a wrong command
// line.

#include <atspi/atspi.h>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// Deeper than any window of ours goes: a loop in the tree stops here.
constexpr int kMaxDepth = 8;

// A string libatspi hands over, taken and freed; empty where it gave none.
std::string Take(gchar* text)
{
    std::string s = text ? text : "";
    g_free(text);
    return s;
}

// The first error of a reading, kept for the message.
struct Errors {
    std::string first;
    void Note(GError*& error, const char* what)
    {
        if (!error)
            return;
        if (first.empty())
            first = std::string(what) + ": " + error->message;
        g_clear_error(&error);
    }
};

nlohmann::json Read(AtspiAccessible* object, int depth, Errors& errors)
{
    GError* error = nullptr;
    nlohmann::json node;
    node["role"] = Take(atspi_accessible_get_role_name(object, &error));
    errors.Note(error, "role");
    node["name"] = Take(atspi_accessible_get_name(object, &error));
    errors.Note(error, "name");
    node["description"] = Take(atspi_accessible_get_description(object, &error));
    errors.Note(error, "description");
    node["children"] = nlohmann::json::array();
    if (depth >= kMaxDepth)
        return node;
    const gint count = atspi_accessible_get_child_count(object, &error);
    errors.Note(error, "child count");
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &error);
        errors.Note(error, "child");
        if (!child)
            continue;
        node["children"].push_back(Read(child, depth + 1, errors));
        g_object_unref(child);
    }
    return node;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || std::atoi(argv[1]) <= 0) {
        std::cerr << "usage: atspi-tree PID\n";
        return 2;
    }
    const guint pid = guint(std::atoi(argv[1]));
    if (atspi_init() < 0) {
        std::cerr << "atspi-tree: cannot reach the accessibility bus\n";
        return 1;
    }
    AtspiAccessible* desktop = atspi_get_desktop(0);
    GError* error = nullptr;
    const gint apps = desktop ? atspi_accessible_get_child_count(desktop, &error) : 0;
    if (error) {
        std::cerr << "atspi-tree: the desktop's applications: " << error->message << "\n";
        g_clear_error(&error);
    }
    std::string seen;
    int status = 1;
    for (gint i = 0; i < apps && status != 0; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        g_clear_error(&error);
        if (!app)
            continue;
        const guint appPid = atspi_accessible_get_process_id(app, &error);
        g_clear_error(&error);
        if (appPid == pid) {
            Errors errors;
            nlohmann::json tree = Read(app, 0, errors);
            if (!errors.first.empty())
                tree["error"] = errors.first;
            std::cout << tree.dump(2) << std::endl;
            status = 0;
        } else {
            seen += " " + std::to_string(appPid) + " ("
                + Take(atspi_accessible_get_name(app, &error)) + ")";
            g_clear_error(&error);
        }
        g_object_unref(app);
    }
    if (status != 0)
        std::cerr << "atspi-tree: no application of process " << pid << " on the bus; "
                  << (seen.empty() ? std::string(" none at all") : seen) << "\n";
    if (desktop)
        g_object_unref(desktop);
    atspi_exit();
    return status;
}
