#include "vcl/Desktop.h"
#include "vcl/Forms.h"
#include "vcl/Properties.h"
#include "vcl/QtSide.h"
#include "vcl/StdCtrls.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <functional>
#include <future>
#include <map>
#include <set>

namespace {

// The program's own name, for messages, WM_CLASS and the Wayland app id.
std::string ProgramName()
{
    std::string name = program_invocation_short_name;
    return name.empty() ? "program" : name;
}

void PrintError(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), message.c_str());
}

// Where nobody can see a window, a message box would only wait for a click that never comes.
bool CanShowMessageBox()
{
    const QString platform = QGuiApplication::platformName();
    return qApp && platform != "offscreen" && platform != "minimal";
}

void ShowError(const std::string& title, const std::string& message)
{
    PrintError(message);
    if (CanShowMessageBox())
        QMessageBox::critical(QApplication::activeWindow(), ToQString(title), ToQString(message));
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
        PrintError("cannot open display"
            + (name.isEmpty() ? std::string() : " '" + name.toStdString() + "'"));
        std::_Exit(1);
    }
    if (context.category && std::string_view(context.category).starts_with("qt.qpa"))
        return; // the fatal message that follows says it all
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

using ControlFactory = std::function<TControl*(TComponent* owner)>;

const std::map<std::string, ControlFactory>& ControlClasses()
{
    static const std::map<std::string, ControlFactory> classes {
        { "TLabel", [](TComponent* owner) { return new TLabel(owner); } },
        { "TButton", [](TComponent* owner) { return new TButton(owner); } },
    };
    return classes;
}

// Applies one design description to a form and its new controls.
class FormLoader {
public:
    FormLoader(TForm& form, std::string file)
        : m_form(form)
        , m_file(std::move(file))
    {
        form.Publish(m_published);
    }

    void Load(const TDesignNode& node)
    {
        m_form.SetName(node.name);
        m_names.insert(node.name);
        ApplyProperties(m_form, node);
        for (const TDesignNode& child : node.children)
            AddControl(child, m_form);
        for (const auto& [name, field] : m_published.Fields())
            if (!m_filled.contains(name))
                Fail(node.line,
                    "published field '" + name + "' (" + field.className + ") of "
                        + m_form.ClassName() + " has no object in the description");
    }

private:
    [[noreturn]] void Fail(int line, const std::string& message) const
    {
        throw EDesignError(m_file, line, message);
    }

    static std::string Describe(const TDesignNode& node)
    {
        return "'" + node.name + "' (" + node.className + ")";
    }

    void AddControl(const TDesignNode& node, TControl& parent)
    {
        if (!m_names.insert(node.name).second)
            Fail(node.line, "the name '" + node.name + "' is used by another object");
        if (&parent != &m_form)
            Fail(node.line, "'" + parent.Name() + "' cannot hold other objects");
        const auto cls = ControlClasses().find(node.className);
        if (cls == ControlClasses().end())
            Fail(node.line, "unknown class '" + node.className + "' of object '" + node.name + "'");
        const auto field = m_published.Fields().find(node.name);
        if (field == m_published.Fields().end())
            Fail(node.line, Describe(node) + " has no published field in " + m_form.ClassName());

        TControl* control = cls->second(&m_form);
        control->SetName(node.name);
        if (!field->second.bind(control))
            Fail(node.line,
                "field '" + node.name + "' of " + m_form.ClassName() + " is a "
                    + field->second.className + ", not a " + node.className);
        m_filled.insert(node.name);
        control->SetParent(&parent);
        ApplyProperties(*control, node);
        for (const TDesignNode& child : node.children)
            AddControl(child, *control);
    }

    void ApplyProperties(TControl& control, const TDesignNode& node)
    {
        TPropertyList list;
        control.DefineProperties(list);
        for (const TDesignProperty& p : node.properties) {
            const TPropertyList::Apply* apply = list.Find(p.name);
            if (!apply)
                Fail(p.line, Describe(node) + " has no property '" + p.name + "'");
            if (const std::string error = (*apply)(p.value, m_published); !error.empty())
                Fail(p.line, Describe(node) + ": '" + p.name + "' " + error);
        }
    }

    TForm& m_form;
    std::string m_file;
    TPublished m_published;
    std::set<std::string> m_names;
    std::set<std::string> m_filled;
};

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

} // namespace

// Never destroyed: Run tears the forms and the toolkit down while Qt is still whole. A program
// that ends without Run leaves them to the process's end, as Qt's own globals may be gone by
// the time static objects are destroyed.
TApplication* const Application = new TApplication;

struct TApplication::Toolkit {
    int argc = 1;
    char* argv[2] = { program_invocation_name, nullptr };
    QApplication app { argc, argv };
};

TApplication::TApplication()
    : TComponent(nullptr)
{
}

TApplication::~TApplication() = default;

void TApplication::Initialize()
{
    if (m_toolkit)
        return;
    m_terminated = false;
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
    m_toolkit = std::make_unique<Toolkit>();
    qInstallMessageHandler(previous);

    // The desktop settles what it needs before the first window is made.
    TDesktop::Current();

    // The layer decides when the program ends: when the main form closes.
    QApplication::setQuitOnLastWindowClosed(false);
    // Designs name the classic Windows face; a sans-serif face with Cyrillic stands in for it.
    QFont::insertSubstitutions("MS Sans Serif", { "Liberation Sans", "Arimo", "DejaVu Sans" });

    QDirIterator designs(":/designs", { "*.dfm" }, QDir::Files);
    while (designs.hasNext()) {
        QFile file(designs.next());
        if (file.open(QIODevice::ReadOnly))
            AddDesign(file.fileName().section('/', -1).toStdString(), file.readAll().toStdString());
    }
}

void TApplication::SetTitle(std::string title)
{
    m_title = std::move(title);
    for (TComponent* c : Components())
        if (auto* form = dynamic_cast<TForm*>(c); form && form->Widget())
            form->ApplyCaption();
}

void TApplication::AddDesign(std::string fileName, std::string text)
{
    m_designs.emplace_back(std::move(fileName), std::move(text));
}

void TApplication::FormCreated(TForm* form)
{
    if (!m_mainForm)
        m_mainForm = form;
}

void TApplication::LoadForm(TForm& form)
{
    const std::string cls = form.ClassName();
    std::string looked;
    for (const auto& [file, text] : m_designs) {
        const TDesignNode node = ReadDesign(text, file);
        if (node.className == cls) {
            FormLoader(form, file).Load(node);
            if (&form == m_mainForm) {
                form.CreateHandle(); // the main form gets its window at once
                Fonts().HandOver();
            }
            if (form.OnCreate)
                form.OnCreate(&form);
            return;
        }
        looked += (looked.empty() ? "" : ", ") + file;
    }
    throw std::runtime_error("no design description for class " + cls
        + " (looked in: " + (looked.empty() ? "none built in" : looked) + ")");
}

void TApplication::StartupError(const std::exception& e)
{
    ShowError(m_title, e.what());
    // Straight out: the half-made forms and the toolkit are not worth tearing down.
    std::fflush(stderr);
    std::_Exit(1);
}

void TApplication::Run()
{
    if (m_mainForm && !m_terminated) {
        Guard(m_mainForm, [this] { m_mainForm->Show(); });
        // Decoding the icon loads image plugins: after the first picture, not before it.
        QTimer::singleShot(
            0, qApp, [] { QApplication::setWindowIcon(QIcon(":/application/icon.png")); });
        if (!m_terminated)
            QApplication::exec();
    }
    DestroyForms();
    TDesktop::Reset();
    m_toolkit.reset();
}

void TApplication::Terminate()
{
    m_terminated = true;
    QCoreApplication::exit(0);
}

void TApplication::DestroyForms()
{
    m_mainForm = nullptr;
    DestroyComponents();
}

void TApplication::HandleException(TObject* Sender)
{
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            if (OnException)
                OnException(Sender, e);
            else
                ShowError(m_title, e.what());
        } catch (...) {
            const std::runtime_error unknown("an exception of unknown type");
            if (OnException)
                OnException(Sender, unknown);
            else
                ShowError(m_title, unknown.what());
        }
    } catch (...) {
        // A failing report must not take the event loop down with it.
        PrintError("an exception was raised while reporting another one");
    }
}
