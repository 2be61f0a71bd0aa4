#pragma once

// A published property: reads through its owner's getter and writes through its setter, so
// handlers can write `Form2->Color = clRed;` and the setter still tells the widgetset.

#include <utility>

template <class Owner, class T, T (Owner::*Get)() const, void (Owner::*Set)(T)> class TProperty {
public:
    explicit TProperty(Owner* owner)
        : m_owner(owner)
    {
    }
    TProperty(const TProperty&) = delete;
    TProperty& operator=(const TProperty&) = delete;

    operator T() const { return (m_owner->*Get)(); }
    T operator()() const { return (m_owner->*Get)(); }
    TProperty& operator=(T value)
    {
        (m_owner->*Set)(std::move(value));
        return *this;
    }

private:
    Owner* m_owner;
};
