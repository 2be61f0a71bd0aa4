#pragma once

// The base of everything visible: bounds, caption, font and colour kept as state, reaching the
// platform's native object only once the control has one, through the widgetset
// (vcl/Widgetset.h).

#include "vcl/Classes.h"
#include "vcl/Graphics.h"
#include "vcl/PropertyAccessor.h"

#include <string>

class TPropertyList;
struct TWSHandle;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    int GetLeft() const { return m_left; }
    int GetTop() const { return m_top; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    void SetLeft(int value) { SetBounds(value, m_top, m_width, m_height); }
    void SetTop(int value) { SetBounds(m_left, value, m_width, m_height); }
    void SetWidth(int value) { SetBounds(m_left, m_top, value, m_height); }
    void SetHeight(int value) { SetBounds(m_left, m_top, m_width, value); }
    void SetBounds(int left, int top, int width, int height);

    std::string GetCaption() const { return m_caption; }
    void SetCaption(std::string caption);
    TColor GetColor() const { return m_color; }
    void SetColor(TColor color);
    bool GetVisible() const { return m_visible; }
    virtual void SetVisible(bool visible);
    bool GetParentFont() const { return m_parentFont; }
    void SetParentFont(bool parentFont);

    TProperty<TControl, int, &TControl::GetLeft, &TControl::SetLeft> Left { this };
    TProperty<TControl, int, &TControl::GetTop, &TControl::SetTop> Top { this };
    TProperty<TControl, int, &TControl::GetWidth, &TControl::SetWidth> Width { this };
    TProperty<TControl, int, &TControl::GetHeight, &TControl::SetHeight> Height { this };
    TProperty<TControl, std::string, &TControl::GetCaption, &TControl::SetCaption> Caption { this };
    TProperty<TControl, TColor, &TControl::GetColor, &TControl::SetColor> Color { this };
    TProperty<TControl, bool, &TControl::GetVisible, &TControl::SetVisible> Visible { this };
    TProperty<TControl, bool, &TControl::GetParentFont, &TControl::SetParentFont> ParentFont {
        this
    };

    const TFont& GetFont() const { return m_font; }
    void SetFont(const TFont& font);
    // The font the control draws with: its own, or its parent's while ParentFont is set.
    const TFont& EffectiveFont() const;

    TControl* GetParent() const { return m_parent; }
    void SetParent(TControl* parent);
    const std::vector<TControl*>& Controls() const { return m_controls; }

    // The properties a design description may set on this class.
    virtual void DefineProperties(TPropertyList& list);

    // The widgetset's side: null until the control has a native object.
    TWSHandle* Handle() const { return m_handle; }
    bool HandleAllocated() const { return m_handle != nullptr; }

protected:
    // Makes the native object of this control and then of its children, where they have none
    // yet.
    void CreateHandle();
    // Asks the widgetset for this control's native object inside its parent's.
    virtual TWSHandle* NewHandle(TWSHandle* parent) = 0;
    // Pushes the whole state to the native object; each Apply* pushes one part of it.
    virtual void ApplyAll();
    virtual void ApplyBounds();
    virtual void ApplyCaption() { }
    virtual void ApplyColor() { }
    virtual void ApplyFont();
    virtual void ApplyVisible();
    // Frees the native object; a form's goes after its controls'.
    void DestroyHandle();
    // A child control came or went, or changed its text or visibility: what a form tells a
    // screen reader of itself is made from its controls.
    virtual void ChildrenChanged() { }

    int m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    std::string m_caption;
    TColor m_color = clBtnFace;
    TFont m_font;
    bool m_parentFont = true;
    bool m_visible = true;

private:
    void FontChanged();

    TControl* m_parent = nullptr;
    std::vector<TControl*> m_controls;
    TWSHandle* m_handle = nullptr;
};
