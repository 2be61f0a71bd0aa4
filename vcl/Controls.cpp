/*
 * Keeps a control's bounds, caption, colour, font and visibility as plain state, and passes
 * changes on to the native object. The setters store the new value first and push it only if a
 * handle exists. CreateHandle makes the missing handles from a parent down to its children, and
 * ApplyAll then delivers what was set before. Parent links are kept on both sides, and a parent
 * hears of changes through ChildrenChanged.
 */
#include "vcl/Controls.h"

#include "vcl/DesignProperties.h"
#include "vcl/Widgetset.h"

#include <algorithm>

TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner)
{
}

TControl::~TControl()
{
    // Leaves the parent's list first, so that the parent keeps no pointer to a dead control. The
    // children are only unlinked here, since freeing components is the owner's task.
    SetParent(nullptr);
    for (TControl* child : m_controls)
        child->m_parent = nullptr;
    // A form frees its native window itself, after its controls'; a control that dies on its
    // own takes its native object with it.
    DestroyHandle();
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    if (m_handle)
        ApplyBounds();
}

void TControl::SetCaption(std::string caption)
{
    m_caption = std::move(caption);
    if (m_handle)
        ApplyCaption();
    if (m_parent)
        m_parent->ChildrenChanged();
}

void TControl::SetColor(TColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    if (m_handle)
        ApplyColor();
}

void TControl::SetVisible(bool visible)
{
    m_visible = visible;
    if (m_handle)
        ApplyVisible();
    if (m_parent)
        m_parent->ChildrenChanged();
}

void TControl::SetFont(const TFont& font)
{
    m_font = font;
    m_parentFont = false;
    FontChanged();
}

void TControl::SetParentFont(bool parentFont)
{
    m_parentFont = parentFont;
    FontChanged();
}

const TFont& TControl::EffectiveFont() const
{
    // Climbs while ParentFont is set and a parent exists. A control without a parent uses its own
    // font even with ParentFont set.
    return m_parentFont && m_parent ? m_parent->EffectiveFont() : m_font;
}

void TControl::FontChanged()
{
    if (m_handle)
        ApplyFont();
    // A child with a font of its own stops the walk, so nothing beneath it is touched.
    for (TControl* child : m_controls)
        if (child->m_parentFont)
            child->FontChanged();
}

void TControl::SetParent(TControl* parent)
{
    if (parent == m_parent)
        return;
    if (m_parent) {
        std::erase(m_parent->m_controls, this);
        m_parent->ChildrenChanged();
    }
    m_parent = parent;
    if (m_parent) {
        m_parent->m_controls.push_back(this);
        // Under a parent without a handle, creation waits until the parent's own CreateHandle
        // reaches this control.
        if (m_parent->m_handle)
            CreateHandle();
        m_parent->ChildrenChanged();
    }
}

void TControl::DefineProperties(TPropertyList& list)
{
    // The setters capture this, so the list must not be used after the control is gone.
    list.Integer("Left", [this](int v) { SetLeft(v); });
    list.Integer("Top", [this](int v) { SetTop(v); });
    list.Integer("Width", [this](int v) { SetWidth(v); });
    list.Integer("Height", [this](int v) { SetHeight(v); });
    list.String("Caption", [this](std::string v) { SetCaption(std::move(v)); });
    list.Color("Color", [this](TColor v) { SetColor(v); });
    list.Boolean("Visible", [this](bool v) { SetVisible(v); });
    list.Boolean("ParentFont", [this](bool v) { SetParentFont(v); });
    // Setting any part of Font makes it the control's own, as in the designer.
    list.Font("Font", m_font, [this] {
        m_parentFont = false;
        FontChanged();
    });
}

void TControl::CreateHandle()
{
    // Existing handles are kept, so a repeated call fills in only the missing ones. The parent
    // comes first because NewHandle needs its handle.
    if (!m_handle) {
        m_handle = NewHandle(m_parent ? m_parent->m_handle : nullptr);
        ApplyAll();
    }
    for (TControl* child : m_controls)
        child->CreateHandle();
}

void TControl::ApplyAll()
{
    ApplyBounds();
    ApplyCaption();
    ApplyColor();
    ApplyFont();
    ApplyVisible();
}

void TControl::ApplyBounds()
{
    TWSControl::SetBounds(*this);
}

void TControl::ApplyFont()
{
    TWSControl::SetFont(*this, EffectiveFont());
}

void TControl::ApplyVisible()
{
    TWSControl::ShowHide(*this, m_visible);
}

void TControl::DestroyHandle()
{
    if (m_handle)
        TWSControl::DestroyHandle(*this);
    m_handle = nullptr;
}
