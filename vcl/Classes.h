#pragma once

// The object model under every component: ownership, names, and the published fields and
// handlers through which a design description reaches the code of a form. No platform here.

#include "vcl/Types.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

// Modifier keys held during a key event.
enum TShiftStateFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };

class TShiftState {
public:
    constexpr TShiftState() = default;
    constexpr TShiftState(TShiftStateFlag f)
        : m_bits(f)
    {
    }
    constexpr TShiftState operator|(TShiftState o) const { return Bits(m_bits | o.m_bits); }
    constexpr bool Contains(TShiftStateFlag f) const { return (m_bits & f) != 0; }
    constexpr bool Empty() const { return m_bits == 0; }
    constexpr bool operator==(const TShiftState&) const = default;

private:
    static constexpr TShiftState Bits(unsigned b)
    {
        TShiftState s;
        s.m_bits = b;
        return s;
    }
    unsigned m_bits = 0;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TEventHandler = std::variant<TNotifyEvent, TKeyEvent, TCloseQueryEvent>;

class TComponent;

// What a class offers its design description: the fields that child objects fill and the
// methods that event properties name. Filled by a form's Publish(); read by the form loader.
class TPublished {
public:
    // Returns false when the component is not of the field's class.
    using FieldBinder = std::function<bool(TComponent*)>;

    struct FieldInfo {
        std::string className; // the field's declared class, for messages
        FieldBinder bind;
    };

    template <class T> void Field(std::string name, T*& slot);

    template <class F> void Handler(std::string name, F* self, void (F::*method)(TObject*))
    {
        m_handlers.emplace(std::move(name),
            TNotifyEvent([self, method](TObject* sender) { (self->*method)(sender); }));
    }

    template <class F>
    void Handler(std::string name, F* self, void (F::*method)(TObject*, WORD&, TShiftState))
    {
        m_handlers.emplace(std::move(name),
            TKeyEvent([self, method](TObject* sender, WORD& key, TShiftState shift) {
                (self->*method)(sender, key, shift);
            }));
    }

    template <class F> void Handler(std::string name, F* self, void (F::*method)(TObject*, bool&))
    {
        m_handlers.emplace(
            std::move(name), TCloseQueryEvent([self, method](TObject* sender, bool& canClose) {
                (self->*method)(sender, canClose);
            }));
    }

    const std::map<std::string, FieldInfo>& Fields() const { return m_fields; }
    const std::map<std::string, TEventHandler>& Handlers() const { return m_handlers; }

private:
    std::map<std::string, FieldInfo> m_fields;
    std::map<std::string, TEventHandler> m_handlers;
};

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    TComponent* Owner() const { return m_owner; }
    const std::vector<TComponent*>& Components() const { return m_components; }

    // The class name as a design description writes it: "TButton".
    virtual std::string ClassName() const;

    // Which fields and handlers this class publishes; a form overrides it.
    virtual void Publish(TPublished&) { }

protected:
    // Frees the owned components, newest first.
    void DestroyComponents();

private:
    std::string m_name;
    TComponent* m_owner;
    std::vector<TComponent*> m_components; // owned: freed with the owner, newest first
};

// The C++ class name of an object, without namespaces: "TForm1".
std::string ClassNameOf(const std::type_info& type);

template <class T> void TPublished::Field(std::string name, T*& slot)
{
    m_fields.emplace(std::move(name), FieldInfo { ClassNameOf(typeid(T)), [&slot](TComponent* c) {
                                                     slot = dynamic_cast<T*>(c);
                                                     return slot != nullptr;
                                                 } });
}
