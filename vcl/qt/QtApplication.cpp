// The Qt widgetset's side of the application: Qt's own application object, the start-up
// settings it reads only once, fontconfig's configuration loaded beside it, the built-in design
// descriptions and the reports of errors.

#include "vcl/Forms.h"
#include "vcl/Widgetset.h"
#include "vcl/qt/Desktop.h"
#include "vcl/qt/QtWidgetset.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <future>
#include <memory>

namespace {

// The program's own name, for messages, WM_CLASS and the Wayland app id.
std::string ProgramName()
{
    std::string name = program_invocation_short_name;
    return name.empty() ? "program" : name;
}

// Where nobody can see a window, a message box would only wait for a click that never comes.
bool CanShowMessageBox()
{
    const QString platform = QGuiApplication::platformName();
    return qApp && platform != "offscreen" && platform != "minimal";
}

// Before the display is open Qt only knows to abort; this says what went wrong in one line.
void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        // Qt's own advice here (reinstall the application) does not fit: the display is the
        // problem.
        const QByteArray x11 = qgetenv("DISPLAY");
        const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
        const QByteArray name = x11.isEmpty() ? wayland : x11;
        TWSApplication::PrintError("cannot open display"
            + (name.isEmpty() ? std::string() : " '" + name.toStdString() + "'"));
        std::_Exit(1);
    }
    if (context.category && std::string_view(context.category).starts_with("qt.qpa"))
        return; // the fatal message that follows says it all
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Fontconfig reads its whole configuration, some sixty XML files, and its caches the first time
// a text is measured: in Qt that is the first paint, on the main thread, where it costs more CPU
// than loading Qt itself. Loaded on a thread of its own as the program starts, it is ready by the
// time the forms are made, while Qt connects to the display meanwhile. The loaded configuration
// becomes fontconfig's own once the main form has its window, before anything can be painted; a
// program that ends before that frees it.
class FontConfiguration {
public:
    void Load()
    {
        m_loaded = std::async(std::launch::async, [] { return FcInitLoadConfigAndFonts(); });
    }

    void HandOver()
    {
        if (!m_loaded.valid())
            return;
        if (FcConfig* config = m_loaded.get()) {
            FcConfigSetCurrent(config); // fontconfig keeps a reference of its own
            FcConfigDestroy(config);
        }
    }

    ~FontConfiguration()
    {
        if (m_loaded.valid())
            if (FcConfig* config = m_loaded.get())
                FcConfigDestroy(config);
    }

private:
    std::future<FcConfig*> m_loaded;
};

FontConfiguration& Fonts()
{
    static FontConfiguration fonts;
    return fonts;
}

// What a screen reader hears of the program: on AT-SPI the application's name, by which Orca
// and the accessibility tree list it. Qt gives the program's name for WM_CLASS there
// (applicationName, "deadpixels"); the user knows the program by its title, as the desktop's
// menus and task bars show it.
class ProgramAccessible final : public QAccessibleApplication {
public:
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && !Application->Title().empty())
            return ToQString(Application->Title());
        return QAccessibleApplication::text(t);
    }
};

QAccessibleInterface* AccessibleOf(const QString&, QObject* object)
{
    if (object == qApp)
        return new ProgramAccessible;
    return FormAccessibleOf(object);
}

// Qt's application object, made by Initialize and gone after Done.
struct Toolkit {
    int argc = 1;
    char* argv[2] = { program_invocation_name, nullptr };
    QApplication app { argc, argv };
};

std::unique_ptr<Toolkit>& TheToolkit()
{
    static std::unique_ptr<Toolkit> toolkit;
    return toolkit;
}

} // namespace

void HandOverFonts()
{
    Fonts().HandOver();
}

void TWSApplication::Initialize()
{
    const bool platformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!platformChosen && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        PrintError("cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set");
        std::exit(1);
    }

    // WM_CLASS on X11 and the app id on Wayland: the name under which desktops match the windows
    // to the program's desktop entry.
    const QString name = ToQString(ProgramName());
    QCoreApplication::setApplicationName(name);
    QGuiApplication::setDesktopFileName(name);

    // The program has no text input: no input method to load.
    if (qEnvironmentVariableIsEmpty("QT_IM_MODULE"))
        qputenv("QT_IM_MODULE", "none");

    // What the desktop has Qt read from the environment, once, as it starts.
    TDesktop::BeforeToolkit();

    // After the last change to the environment: fontconfig reads it on its thread, and a
    // variable set meanwhile may move the environment under that reading.
    Fonts().Load();

    const QtMessageHandler previous = qInstallMessageHandler(StartupMessages);
    TheToolkit() = std::make_unique<Toolkit>();
    qInstallMessageHandler(previous);

    // The desktop settles what it needs before the first window is made.
    TDesktop::Current();

    // Before anything asks: Qt keeps the first interface it makes for an object.
    QAccessible::installFactory(AccessibleOf);

    // The layer decides when the program ends: when the main form closes.
    QApplication::setQuitOnLastWindowClosed(false);
    // Designs name the classic Windows face; a sans-serif face with Cyrillic stands in for it.
    QFont::insertSubstitutions("MS Sans Serif", { "Liberation Sans", "Arimo", "DejaVu Sans" });
}

// Each form's window carries the title itself (TWSForm::SetNames); a screen reader that listens
// hears the program's new name.
void TWSApplication::SetTitle(const std::string&)
{
    if (qApp && QAccessible::isActive()) {
        QAccessibleEvent changed(qApp, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void TWSApplication::Run()
{
    // Decoding the icon loads image plugins: after the first picture, not before it.
    QTimer::singleShot(
        0, qApp, [] { QApplication::setWindowIcon(QIcon(":/application/icon.png")); });
    QApplication::exec();
}

void TWSApplication::Terminate()
{
    QCoreApplication::exit(0);
}

void TWSApplication::Done()
{
    QAccessible::removeFactory(AccessibleOf);
    TDesktop::Reset();
    TheToolkit().reset();
}

void TWSApplication::ShowError(const std::string& title, const std::string& message)
{
    PrintError(message);
    if (CanShowMessageBox())
        QMessageBox::critical(QApplication::activeWindow(), ToQString(title), ToQString(message));
}

void TWSApplication::PrintError(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), message.c_str());
}
