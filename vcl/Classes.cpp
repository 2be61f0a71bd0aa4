/*
 * Keeps the ownership tree of components and derives their class names. A component joins its
 * owner's list when constructed and leaves it when destroyed, so deleting an owner frees
 * everything below it.
 */
#include "vcl/Classes.h"

#include <cxxabi.h>
#include <typeinfo>

TComponent::TComponent(TComponent* AOwner)
    : m_owner(AOwner)
{
    if (m_owner)
        m_owner->m_components.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (m_owner) {
        auto& siblings = m_owner->m_components;
        std::erase(siblings, this);
    }
}

void TComponent::DestroyComponents()
{
    while (!m_components.empty()) {
        TComponent* last = m_components.back();
        m_components.pop_back();
        // With the owner cleared, the child's destructor skips searching a list it has already
        // left.
        last->m_owner = nullptr;
        delete last;
    }
}

std::string TComponent::ClassName() const
{
    return ClassNameOf(typeid(*this));
}

std::string ClassNameOf(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    if (const auto colons = name.rfind("::"); colons != std::string::npos)
        name.erase(0, colons + 2);
    return name;
}
