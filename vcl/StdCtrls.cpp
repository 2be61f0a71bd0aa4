/*
 * Ties the label and the button to the widgetset: the controls keep the values, DefineProperties
 * offers them by name, and the overrides pass them to the native object.
 */
#include "vcl/StdCtrls.h"

#include "vcl/DesignProperties.h"
#include "vcl/Forms.h"
#include "vcl/Widgetset.h"

TLabel::TLabel(TComponent* AOwner)
    : TControl(AOwner)
{
}

void TLabel::SetWordWrap(bool wordWrap)
{
    m_wordWrap = wordWrap;
    // Without a native object the value is only kept; ApplyAll hands it over later.
    if (HandleAllocated())
        TWSLabel::SetWordWrap(*this, m_wordWrap);
}

void TLabel::DefineProperties(TPropertyList& list)
{
    TControl::DefineProperties(list);
    list.Boolean("WordWrap", [this](bool v) { SetWordWrap(v); });
}

TWSHandle* TLabel::NewHandle(TWSHandle* parent)
{
    return TWSLabel::CreateHandle(*this, parent);
}

void TLabel::ApplyAll()
{
    TControl::ApplyAll();
    TWSLabel::SetWordWrap(*this, m_wordWrap);
}

void TLabel::ApplyCaption()
{
    TWSControl::SetText(*this, m_caption);
}

TButton::TButton(TComponent* AOwner)
    : TControl(AOwner)
{
}

void TButton::Click()
{
    if (OnClick)
        OnClick(this);
}

void TButton::Clicked()
{
    // An exception from OnClick ends in Guard here, whereas a direct call of Click lets it through
    // to the caller.
    Application->Guard(this, [this] { Click(); });
}

void TButton::DefineProperties(TPropertyList& list)
{
    TControl::DefineProperties(list);
    list.Integer("TabOrder", [this](int v) { TabOrder = v; });
    list.NotifyEvent("OnClick", OnClick);
}

TWSHandle* TButton::NewHandle(TWSHandle* parent)
{
    return TWSButton::CreateHandle(*this, parent);
}

void TButton::ApplyCaption()
{
    TWSControl::SetText(*this, m_caption);
}
