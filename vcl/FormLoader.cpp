// The design loader and the classes a design may create (FormLoader.h).

#include "vcl/FormLoader.h"

#include "vcl/DesignProperties.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <functional>
#include <map>
#include <set>

namespace {

// The classes a design may name, and how each is made.
using ControlFactory = std::function<TControl*(TComponent* owner)>;

// Built on the first call and kept for later loads. The lookup is an exact match, so "tlabel"
// would not find TLabel.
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
        // The form's name is recorded first, so no child can take it, and its own properties are
        // applied before this load creates a control.
        m_form.SetName(node.name);
        m_names.insert(node.name);
        ApplyProperties(m_form, node);
        for (const TDesignNode& child : node.children)
            AddControl(child, m_form);
        // AddControl refuses an object without a field; this loop refuses a field without an
        // object. There is no child node to blame, so the error carries the form's own line.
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

    // Name, nesting and class are checked before the control is made, so a failure there creates
    // nothing. The bind check needs the real object and comes after, when the control already has
    // the form as its owner.
    void AddControl(const TDesignNode& node, TControl& parent)
    {
        if (!m_names.insert(node.name).second)
            Fail(node.line, "the name '" + node.name + "' is used by another object");
        // Only the form may be a parent, so the recursion below goes one level deep: an object
        // nested in a TLabel stops here.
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
        // Built anew for each object, because the setters act on that one control. Values are
        // applied in the description's order, and those before a failing one stay applied.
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
    // Kept apart from m_names, which also holds the form's name: a field of that name still counts
    // as unfilled.
    std::set<std::string> m_filled;
};

} // namespace

void LoadDesign(TForm& form, const TDesignNode& node, const std::string& file)
{
    FormLoader(form, file).Load(node);
}
