#include "vcl/BuiltInDesigns.h"
#include "vcl/DesignProperties.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/Widgetset.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

// Ends the process if the teardown it watches has not finished in time. Once the program is to
// end, the windows go and the platform lets go of the display: well under a second, even with
// sanitizers on a loaded machine. A toolkit that waits on its display connection for an answer
// that never comes would keep a process without windows alive for good; the user asked the
// program to end, and it does.
class ShutdownWatch {
public:
    static constexpr std::chrono::seconds kLimit { 5 };

    ShutdownWatch()
        : m_thread([this] { Watch(); })
    {
    }

    ~ShutdownWatch()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_finished.notify_one();
        m_thread.join();
    }

    ShutdownWatch(const ShutdownWatch&) = delete;
    ShutdownWatch& operator=(const ShutdownWatch&) = delete;

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_finished.wait_for(lock, kLimit, [this] { return m_done; }))
            return;
        TWSApplication::PrintError("the windowing system did not let the program end within "
            + std::to_string(kLimit.count()) + " seconds; it ends without waiting further");
        std::fflush(stderr);
        std::_Exit(0);
    }

    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    std::thread m_thread; // last: it starts once the rest is ready
};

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

} // namespace

// Never destroyed: Run tears the forms and the platform's side down while the platform is still
// whole. A program that ends without Run leaves them to the process's end, as the platform's
// own globals may be gone by the time static objects are destroyed.
TApplication* const Application = new TApplication;

TApplication::TApplication()
    : TComponent(nullptr)
{
}

TApplication::~TApplication() = default;

void TApplication::Initialize()
{
    if (m_initialized)
        return;
    m_terminated = false;
    TWSApplication::Initialize();
    m_initialized = true;
    for (const auto& [file, text] : vcl::BuiltInDesigns())
        AddDesign(file, text);
}
void TApplication::SetTitle(std::string title)
{
    m_title = std::move(title);
    if (m_initialized)
        TWSApplication::SetTitle(m_title);
    for (TComponent* c : Components())
        if (auto* form = dynamic_cast<TForm*>(c); form && form->HandleAllocated())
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
    TWSApplication::ShowError(m_title, e.what());
    // Straight out: the half-made forms and the platform's side are not worth tearing down.
    std::fflush(stderr);
    std::_Exit(1);
}

void TApplication::Run()
{
    if (m_mainForm && !m_terminated) {
        Guard(m_mainForm, [this] { m_mainForm->Show(); });
        if (!m_terminated)
            TWSApplication::Run();
    }
    const ShutdownWatch watch;
    DestroyForms();
    if (m_initialized)
        TWSApplication::Done();
    m_initialized = false;
}

void TApplication::Terminate()
{
    m_terminated = true;
    if (m_initialized)
        TWSApplication::Terminate();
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
                TWSApplication::ShowError(m_title, e.what());
        } catch (...) {
            const std::runtime_error unknown("an exception of unknown type");
            if (OnException)
                OnException(Sender, unknown);
            else
                TWSApplication::ShowError(m_title, unknown.what());
        }
    } catch (...) {
        // A failing report must not take the event loop down with it.
        TWSApplication::PrintError("an exception was raised while reporting another one");
    }
}
