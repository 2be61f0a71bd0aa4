/*
 * Links property names to functions that check a parsed value and store it in a component.
 * Integer, Boolean, String, Color, EnumImpl, Set and Event each wrap a setter or a slot in a
 * closure and register it through Add; Find gives it back by name. A closure returns an empty
 * string on success and otherwise a message without file or line, and on an error it has stored
 * nothing. Font is built from the others, one entry for each sub-property. The closures may refer
 * to the component's own fields, so a list must not be used after its component is gone.
 */
#include "vcl/DesignProperties.h"

#include <array>
#include <limits>
#include <utility>

namespace {

// Builds the message for a value of the wrong kind, such as "expects an integer, found a string".
std::string Expects(const char* what, const TDesignValue& v)
{
    return std::string("expects ") + what + ", found " + DescribeKind(v.kind);
}

struct NamedColor {
    const char* name;
    TColor color;
};

constexpr std::array<NamedColor, 18> NamedColors { {
    { "clBlack", clBlack },
    { "clMaroon", clMaroon },
    { "clGreen", clGreen },
    { "clNavy", clNavy },
    { "clGray", clGray },
    { "clSilver", clSilver },
    { "clRed", clRed },
    { "clLime", clLime },
    { "clBlue", clBlue },
    { "clYellow", clYellow },
    { "clFuchsia", clFuchsia },
    { "clAqua", clAqua },
    { "clWhite", clWhite },
    { "clSkyBlue", clSkyBlue },
    { "clBtnFace", clBtnFace },
    { "clWindowText", clWindowText },
    { "clWindow", clWindow },
    { "clBtnText", clBtnText },
} };

} // namespace

// The comparison is exact, so "clred" is not found. On failure color keeps its former value.
bool ColorFromIdent(const std::string& ident, TColor& color)
{
    for (const auto& c : NamedColors)
        if (ident == c.name) {
            color = c.color;
            return true;
        }
    return false;
}

void TPropertyList::Add(const std::string& name, Apply apply)
{
    // A later entry replaces an earlier one of the same name, so a class that calls its base's
    // DefineProperties first can then redefine a property.
    m_entries.insert_or_assign(name, std::move(apply));
}

const TPropertyList::Apply* TPropertyList::Find(const std::string& name) const
{
    const auto it = m_entries.find(name);
    // Null means that the name was never registered; reporting that is left to the caller.
    return it == m_entries.end() ? nullptr : &it->second;
}

void TPropertyList::Integer(const std::string& name, std::function<void(int)> set)
{
    Add(name, [set = std::move(set)](const TDesignValue& v, const TPublished&) -> std::string {
        if (v.kind != TDesignValue::Kind::Integer)
            return Expects("an integer", v);
        // The parsed value has 64 bits, so the range is checked before the cast to int: 2147483647
        // passes, while 2147483648 is reported instead of being cut off.
        if (v.integer < std::numeric_limits<int>::min()
            || v.integer > std::numeric_limits<int>::max())
            return "value " + std::to_string(v.integer) + " is out of range";
        set(int(v.integer));
        return {};
    });
}

void TPropertyList::Boolean(const std::string& name, std::function<void(bool)> set)
{
    Add(name, [set = std::move(set)](const TDesignValue& v, const TPublished&) -> std::string {
        if (v.kind != TDesignValue::Kind::Boolean)
            return Expects("True or False", v);
        set(v.boolean);
        return {};
    });
}

void TPropertyList::String(const std::string& name, std::function<void(std::string)> set)
{
    Add(name, [set = std::move(set)](const TDesignValue& v, const TPublished&) -> std::string {
        if (v.kind != TDesignValue::Kind::String)
            return Expects("a string", v);
        set(v.text);
        return {};
    });
}

void TPropertyList::Color(const std::string& name, std::function<void(TColor)> set)
{
    Add(name, [set = std::move(set)](const TDesignValue& v, const TPublished&) -> std::string {
        // A colour comes either as a name from the table or as a number with blue in the high byte
        // and red in the low one: 255 is pure red.
        if (v.kind == TDesignValue::Kind::Identifier) {
            TColor c {};
            if (!ColorFromIdent(v.text, c))
                return "unknown colour '" + v.text + "'";
            set(c);
            return {};
        }
        if (v.kind == TDesignValue::Kind::Integer) {
            // Only the low 24 bits may be used, so 16777215 ($00FFFFFF) is the largest number
            // accepted.
            if (v.integer < 0 || v.integer > 0xFFFFFF)
                return "colour value " + std::to_string(v.integer)
                    + " is not of the form $00BBGGRR";
            set(TColor(v.integer));
            return {};
        }
        return Expects("a colour name or $00BBGGRR value", v);
    });
}

// Works on plain int values so that one body serves every enumeration. The table moves into the
// closure and lives as long as the entry.
void TPropertyList::EnumImpl(
    const std::string& name, std::map<std::string, int> table, std::function<void(int)> set)
{
    Add(name,
        [table = std::move(table), set = std::move(set)](
            const TDesignValue& v, const TPublished&) -> std::string {
            if (v.kind != TDesignValue::Kind::Identifier)
                return Expects("a name", v);
            const auto it = table.find(v.text);
            if (it == table.end()) {
                std::string known;
                // The map is sorted by key, so the message lists the names alphabetically, not in
                // the order they were registered.
                for (const auto& [id, value] : table)
                    known += (known.empty() ? "" : ", ") + id;
                return "unknown value '" + v.text + "' (one of " + known + ")";
            }
            set(it->second);
            return {};
        });
}

void TPropertyList::Set(const std::string& name,
    std::initializer_list<std::pair<const char*, unsigned>> flags,
    std::function<void(unsigned)> set)
{
    // Copied into a map because the closure runs later, when the array behind the initializer list
    // no longer exists.
    std::map<std::string, unsigned> table(flags.begin(), flags.end());
    Add(name,
        [table = std::move(table), set = std::move(set)](
            const TDesignValue& v, const TPublished&) -> std::string {
            if (v.kind != TDesignValue::Kind::Set)
                return Expects("a set like [fsBold]", v);
            // Starts from zero, so the result replaces the earlier flags: [] clears them all, and
            // [fsBold, fsItalic] gives fsBold | fsItalic. A repeated name changes nothing.
            unsigned bits = 0;
            for (const auto& item : v.items) {
                const auto it = table.find(item);
                // Leaves before the setter is called, so one unknown name rejects the whole set
                // and the names before it have no effect.
                if (it == table.end())
                    return "unknown set member '" + item + "'";
                bits |= it->second;
            }
            set(bits);
            return {};
        });
}

void TPropertyList::Font(const std::string& name, TFont& font, std::function<void()> changed)
{
    // Each sub-property marks the font as changed after it is stored.
    auto then = [changed](auto store) {
        // The generic parameter lets one wrapper serve strings, integers, colours, flags and
        // charsets. Each wrapper holds its own copy of changed, but the stores refer to the
        // caller's font, which must outlive the list.
        return [store, changed](auto v) {
            store(v);
            changed();
        };
    };
    // The registered names are dotted, such as "Font.Name", in the form in which the design reader
    // joins them.
    String(name + ".Name", then([&font](std::string v) { font.Name = std::move(v); }));
    Integer(name + ".Height", then([&font](int v) { font.Height = v; }));
    Color(name + ".Color", then([&font](TColor v) { font.Color = v; }));
    Set(name + ".Style",
        { { "fsBold", fsBold }, { "fsItalic", fsItalic }, { "fsUnderline", fsUnderline },
            { "fsStrikeOut", fsStrikeOut } },
        then([&font](unsigned v) { font.Style = v; }));
    Enum<TFontCharset>(name + ".Charset",
        { { "ANSI_CHARSET", ANSI_CHARSET }, { "DEFAULT_CHARSET", DEFAULT_CHARSET },
            { "SYMBOL_CHARSET", SYMBOL_CHARSET }, { "RUSSIAN_CHARSET", RUSSIAN_CHARSET },
            { "EASTEUROPE_CHARSET", EASTEUROPE_CHARSET }, { "OEM_CHARSET", OEM_CHARSET } },
        then([&font](TFontCharset v) { font.Charset = v; }));
}

// Handler is one of the function types in TEventHandler, deduced from the slot. The slot is
// captured by reference and filled when the property is applied, not when it is registered.
template <class Handler> void TPropertyList::Event(const std::string& name, Handler& slot)
{
    Add(name, [&slot](const TDesignValue& v, const TPublished& published) -> std::string {
        if (v.kind != TDesignValue::Kind::Identifier)
            return Expects("the name of a handler", v);
        const auto& handlers = published.Handlers();
        const auto it = handlers.find(v.text);
        if (it == handlers.end())
            return "names handler '" + v.text + "', which the form does not publish";
        // The variant remembers the signature a method was published with. A method taking just
        // the sender, named for a key event, gives null here and so the message below.
        const Handler* h = std::get_if<Handler>(&it->second);
        if (!h)
            return "handler '" + v.text + "' has the wrong parameters for this event";
        // Copies the function, so the slot does not depend on the TPublished table afterwards. The
        // copy still holds a pointer to the form whose method it calls.
        slot = *h;
        return {};
    });
}

void TPropertyList::NotifyEvent(const std::string& name, TNotifyEvent& slot)
{
    Event(name, slot);
}
void TPropertyList::KeyEvent(const std::string& name, TKeyEvent& slot)
{
    Event(name, slot);
}
void TPropertyList::CloseQueryEvent(const std::string& name, TCloseQueryEvent& slot)
{
    Event(name, slot);
}
