#pragma once

// The properties a class lets its design description set, each with the kind of value it takes.
// Classes register them in DefineProperties(); the form loader looks them up by name and reports
// every mismatch with its file and line.

#include "vcl/Classes.h"
#include "vcl/Design.h"
#include "vcl/Graphics.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

class TPropertyList {
public:
    // Applies a value; returns an empty string on success, otherwise what is wrong with it.
    using Apply = std::function<std::string(const TDesignValue&, const TPublished&)>;

    void Integer(const std::string& name, std::function<void(int)> set);
    void Boolean(const std::string& name, std::function<void(bool)> set);
    void String(const std::string& name, std::function<void(std::string)> set);
    void Color(const std::string& name, std::function<void(TColor)> set);
    void Font(const std::string& name, TFont& font, std::function<void()> changed);
    void Set(const std::string& name, std::initializer_list<std::pair<const char*, unsigned>> flags,
        std::function<void(unsigned)> set);

    template <class E>
    void Enum(const std::string& name, std::initializer_list<std::pair<const char*, E>> values,
        std::function<void(E)> set)
    {
        std::map<std::string, int> table;
        for (const auto& [id, value] : values)
            table.emplace(id, int(value));
        EnumImpl(name, std::move(table), [set = std::move(set)](int v) { set(E(v)); });
    }

    void NotifyEvent(const std::string& name, TNotifyEvent& slot);
    void KeyEvent(const std::string& name, TKeyEvent& slot);
    void CloseQueryEvent(const std::string& name, TCloseQueryEvent& slot);

    // Null when the class has no such property.
    const Apply* Find(const std::string& name) const;

private:
    void Add(const std::string& name, Apply apply);
    void EnumImpl(
        const std::string& name, std::map<std::string, int> table, std::function<void(int)> set);
    template <class Handler> void Event(const std::string& name, Handler& slot);

    std::map<std::string, Apply> m_entries;
};

// The named colours a design description may use, and the name of a colour for messages.
bool ColorFromIdent(const std::string& ident, TColor& color);
