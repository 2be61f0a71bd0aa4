#include "WindowManagers.h"

#include "DBus.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kit::desktops {

namespace {

    // Openbox as it comes, minus the parts that depend on the machine: the theme the
    // decorations are measured with, one desktop, new windows focused, Alt+F4 closing.
    const char* const kOpenboxRc = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus>
    <focusNew>yes</focusNew>
    <followMouse>no</followMouse>
  </focus>
  <placement>
    <policy>Smart</policy>
    <center>yes</center>
    <monitor>Primary</monitor>
    <primaryMonitor>1</primaryMonitor>
  </placement>
  <theme>
    <name>Clearlooks</name>
    <titleLayout>NLIMC</titleLayout>
    <keepBorder>yes</keepBorder>
    <animateIconify>no</animateIconify>
  </theme>
  <desktops>
    <number>1</number>
    <popupTime>0</popupTime>
  </desktops>
  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
  <mouse>
    <dragThreshold>1</dragThreshold>
    <context name="Frame">
      <mousebind button="A-Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Titlebar Top Right Bottom Left TLCorner TRCorner BRCorner BLCorner">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Close">
      <mousebind button="Left" action="Click"><action name="Close"/></mousebind>
    </context>
  </mouse>
  <applications/>
</openbox_config>
)";

    // Xfce keeps its key bindings in xfconf, which xfconfd (activated on the session bus)
    // serves from these files. With "override" the custom set replaces the defaults.
    const char* const kXfceShortcuts = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-keyboard-shortcuts" version="1.0">
  <property name="xfwm4" type="empty">
    <property name="custom" type="empty">
      <property name="override" type="bool" value="true"/>
      <property name="&lt;Alt&gt;F4" type="string" value="close_window_key"/>
      <property name="Escape" type="string" value="cancel_key"/>
    </property>
  </property>
</channel>
)";

    // GSettings for the GNOME-family window managers, read through the keyfile backend: no
    // dconf service, nothing of the machine's user. The key repeat is the X server's own
    // (the kit starts it with -ardelay 660 -arinterval 40): mutter would otherwise impose
    // GNOME's 500 ms and 30 ms on the server.
    const char* const kGnomeSettings = R"([org/gnome/desktop/wm/keybindings]
close=['<Alt>F4']

[org/gnome/desktop/wm/preferences]
num-workspaces=1

[org/gnome/mutter]
dynamic-workspaces=false

[org/gnome/desktop/peripherals/keyboard]
repeat=true
delay=uint32 660
repeat-interval=uint32 40

[org/gnome/desktop/interface]
enable-animations=false

[org/mate/marco/window-keybindings]
close='<Alt>F4'

[org/mate/marco/general]
num-workspaces=1
compositing-manager=false
)";

    // KWin's shortcuts belong to kglobalaccel, which KWin starts on the session bus.
    const char* const kKWinShortcuts = R"([kwin]
Window Close=Alt+F4,Alt+F4,Close Window
)";

    const char* const kKWinRc = R"([Compositing]
Enabled=false

[Desktops]
Number=1
Rows=1
)";

} // namespace

bool NeedsSessionBus(WindowManager wm)
{
    return wm == WindowManager::Xfwm4 || wm == WindowManager::Mutter || wm == WindowManager::KWin;
}

void WaitServicesReady(WindowManager wm, const std::string& busAddress)
{
    if (wm != WindowManager::KWin)
        return;
    DBusClient bus(busAddress);
    std::string why = "no answer";
    // KWin hands kglobalaccel its shortcuts one by one after it starts, and the component is
    // active from the first. The tests' own, Alt+F4, must be among them, with its key: the
    // action is named first and given its key after, and kglobalaccel takes the key from the
    // X server then.
    const auto hasClose = [&] {
        constexpr std::int32_t kAltF4 = 0x08000000 | 0x01000033; // Qt::ALT | Qt::Key_F4
        const auto reply = bus.Call(
            DBusCall("org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel", "action")
                .Int32(kAltF4),
            2s);
        if (reply.empty())
            return false;
        const auto& id = reply[0].items; // component, action, and their friendly names
        return id.size() >= 2 && id[0].text == "kwin" && id[1].text == "Window Close";
    };
    const bool ready = WaitUntil(
        [&] {
            try {
                const auto reply = bus.Call(DBusCall("org.kde.kglobalaccel", "/component/kwin",
                                                "org.kde.kglobalaccel.Component", "isActive"),
                    2s);
                why = "KWin's shortcuts are not active";
                if (reply.empty() || reply[0].kind != DBusValue::Kind::Bool || !reply[0].flag)
                    return false;
                why = "kglobalaccel does not have Alt+F4 for KWin's Window Close";
                return hasClose();
            } catch (const DBusError& e) {
                why = e.what();
                return false;
            }
        },
        20s, 50ms);
    if (!ready)
        throw std::runtime_error("kglobalaccel did not take KWin's shortcuts (" + why + ")");
}

std::string Command(WindowManager wm)
{
    switch (wm) {
    case WindowManager::Bare:
        return "";
    case WindowManager::Openbox:
        return "openbox";
    case WindowManager::Xfwm4:
        return "xfwm4";
    case WindowManager::Mutter:
        return "mutter";
    case WindowManager::KWin:
        return "kwin_x11";
    case WindowManager::Fluxbox:
        return "fluxbox";
    case WindowManager::Metacity:
        return "metacity";
    case WindowManager::Marco:
        return "marco";
    case WindowManager::IceWM:
        return "icewm";
    }
    return "";
}

std::map<std::string, std::string> DesktopEnvironment(WindowManager wm)
{
    switch (wm) {
    case WindowManager::Xfwm4:
        return { { "XDG_CURRENT_DESKTOP", "XFCE" }, { "XDG_SESSION_DESKTOP", "xfce" },
            { "DESKTOP_SESSION", "xfce" } };
    case WindowManager::Mutter:
        return { { "XDG_CURRENT_DESKTOP", "GNOME" }, { "XDG_SESSION_DESKTOP", "gnome-xorg" },
            { "DESKTOP_SESSION", "gnome-xorg" } };
    case WindowManager::KWin:
        return { { "XDG_CURRENT_DESKTOP", "KDE" }, { "XDG_SESSION_DESKTOP", "KDE" },
            { "DESKTOP_SESSION", "plasma" }, { "KDE_FULL_SESSION", "true" },
            { "KDE_SESSION_VERSION", "5" } };
    case WindowManager::Metacity:
        return { { "XDG_CURRENT_DESKTOP", "GNOME-Flashback:GNOME" },
            { "XDG_SESSION_DESKTOP", "gnome-flashback-metacity" },
            { "DESKTOP_SESSION", "gnome-flashback-metacity" } };
    case WindowManager::Marco:
        return { { "XDG_CURRENT_DESKTOP", "MATE" }, { "XDG_SESSION_DESKTOP", "mate" },
            { "DESKTOP_SESSION", "mate" } };
    case WindowManager::Bare:
    case WindowManager::Openbox:
    case WindowManager::Fluxbox:
    case WindowManager::IceWM:
        return {};
    }
    return {};
}

Launch Prepare(WindowManager wm, const Sandbox& sandbox)
{
    namespace fs = std::filesystem;
    const fs::path config = sandbox.Path("config");
    Launch l;
    l.logName = Command(wm) + ".log";
    switch (wm) {
    case WindowManager::Bare:
        throw std::logic_error("no window manager to prepare");

    case WindowManager::Openbox: {
        const fs::path rc = config / "openbox" / "rc.xml";
        WriteFile(rc, kOpenboxRc);
        l.argv = { "openbox", "--sm-disable", "--config-file", rc.string() };
        // Openbox says why it focuses a window or not, for a race being looked into.
        if (std::getenv("KIT_WM_DEBUG"))
            l.argv.insert(l.argv.end(), { "--debug", "--debug-focus" });
        break;
    }

    case WindowManager::Xfwm4:
        WriteFile(
            config / "xfce4" / "xfconf" / "xfce-perchannel-xml" / "xfce4-keyboard-shortcuts.xml",
            kXfceShortcuts);
        l.argv = { "xfwm4", "--compositor=off" };
        break;

    case WindowManager::Mutter:
    case WindowManager::Metacity:
    case WindowManager::Marco:
        WriteFile(config / "glib-2.0" / "settings" / "keyfile", kGnomeSettings);
        l.env = { { "GSETTINGS_BACKEND", "keyfile" } };
        if (wm == WindowManager::Mutter) {
            // mutter always composites, through OpenGL: there is no GPU here.
            l.env["LIBGL_ALWAYS_SOFTWARE"] = "1";
            l.argv = { "mutter", "--x11", "--sm-disable" };
        } else {
            l.argv = { Command(wm), "--sm-disable", "--no-composite" };
        }
        break;

    case WindowManager::KWin:
        WriteFile(config / "kglobalshortcutsrc", kKWinShortcuts);
        WriteFile(config / "kwinrc", kKWinRc);
        l.env = { { "KWIN_COMPOSE", "N" }, { "QT_QPA_PLATFORM", "xcb" } };
        l.argv = { "kwin_x11" };
        break;

    case WindowManager::Fluxbox: {
        // Fluxbox rewrites a settings file it does not find complete in its own folder, and
        // runs an update script on one without a current configVersion. Its style's
        // wallpaper would go through fbsetbg, which opens an error window here: the overlay
        // keeps the root as the kit paints it. The kit's panel stands for the
        // toolbar.
        const fs::path dir = fs::path(sandbox.Path("home")) / ".fluxbox";
        WriteFile(dir / "keys", "Mod1 F4 :Close\n");
        WriteFile(dir / "overlay", "background: none\n");
        WriteFile(dir / "init",
            "session.configVersion: 13\n"
            "session.keyFile: "
                + (dir / "keys").string()
                + "\n"
                  "session.styleOverlay: "
                + (dir / "overlay").string()
                + "\n"
                  "session.screen0.toolbar.visible: false\n"
                  "session.screen0.workspaces: 1\n");
        l.argv = { "fluxbox", "-rc", (dir / "init").string() };
        break;
    }

    case WindowManager::IceWM: {
        const fs::path dir = config / "icewm";
        // No task bar (the kit has its panel), and no popup naming the workspace at start.
        WriteFile(
            dir / "preferences", "ShowTaskBar=0\nShowWorkspaceStatus=0\nWorkspaceNames=\" 1 \"\n");
        l.env = { { "ICEWM_PRIVCFG", dir.string() } };
        l.argv = { "icewm", "-c", (dir / "preferences").string() };
        break;
    }
    }
    return l;
}

} // namespace kit::desktops
