/*
 * Keeps a top-level window's state in fields and passes it to the widgetset. Setters store the new
 * value before they touch the window, because the Apply methods and ShowHow read the stored
 * fields. Each show goes through ShowWindow, which asks for the native handle first, then turns
 * window state and border into one show mode. Keys and close requests come in through
 * Application->Guard, and a close asks CloseQuery before it hides the form or ends the program.
 */
#include "vcl/Forms.h"

#include "vcl/DesignProperties.h"
#include "vcl/StdCtrls.h"
#include "vcl/Widgetset.h"

TForm::TForm(TComponent* AOwner)
    : TControl(AOwner)
{
    m_visible = false;
}

TForm::~TForm()
{
    // Controls first: their native objects live inside this form's window. A form that is going
    // has nothing more to tell a screen reader as they go.
    m_destroying = true;
    // The form's handle may still be allocated while its controls go, so HandleAllocated() alone
    // would not keep ChildrenChanged quiet; m_destroying does.
    DestroyComponents();
    DestroyHandle();
}

void TForm::SetWindowState(TWindowState state)
{
    m_windowState = state;
    if (HandleAllocated() && m_visible)
        ShowWindow();
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    m_borderStyle = style;
    if (!HandleAllocated())
        return;
    TWSForm::SetBorderStyle(*this);
    ApplyCaption(); // a window without a title bar goes by the program's title
    // The border takes part in ShowHow: a visible maximized form that changes from bsSizeable to
    // bsNone goes from Maximized to FullScreen.
    if (m_visible)
        ShowWindow();
}

void TForm::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    ApplyVisible();
}

// The setters for window state and border write the fields directly, so loading a design does not
// show or restyle the window as SetWindowState and SetBorderStyle could. They capture this, so the
// list must not outlive the form.
void TForm::DefineProperties(TPropertyList& list)
{
    TControl::DefineProperties(list);
    list.Enum<TWindowState>("WindowState",
        { { "wsNormal", wsNormal }, { "wsMinimized", wsMinimized },
            { "wsMaximized", wsMaximized } },
        [this](TWindowState v) { m_windowState = v; });
    list.Enum<TFormBorderStyle>("BorderStyle",
        { { "bsNone", bsNone }, { "bsSingle", bsSingle }, { "bsSizeable", bsSizeable },
            { "bsDialog", bsDialog }, { "bsToolWindow", bsToolWindow },
            { "bsSizeToolWin", bsSizeToolWin } },
        [this](TFormBorderStyle v) { m_borderStyle = v; });
    list.Enum<TDefaultMonitor>("DefaultMonitor",
        { { "dmDesktop", dmDesktop }, { "dmPrimary", dmPrimary }, { "dmMainForm", dmMainForm },
            { "dmActiveForm", dmActiveForm } },
        [this](TDefaultMonitor v) { m_defaultMonitor = v; });
    list.Boolean("OldCreateOrder", [this](bool v) { OldCreateOrder = v; });
    list.Integer("PixelsPerInch", [this](int v) { PixelsPerInch = v; });
    list.Integer("TextHeight", [this](int v) { TextHeight = v; });
    list.NotifyEvent("OnCreate", OnCreate);
    list.KeyEvent("OnKeyDown", OnKeyDown);
    list.CloseQueryEvent("OnCloseQuery", OnCloseQuery);
}

std::string TForm::Description() const
{
    std::string text;
    for (const TControl* control : Controls()) {
        if (!dynamic_cast<const TLabel*>(control) || !control->GetVisible()
            || control->GetCaption().empty())
            continue;
        // The separator goes before each caption but the first: labels "Name", an empty one and
        // "Age" give "Name\nAge".
        if (!text.empty())
            text += '\n';
        text += control->GetCaption();
    }
    return text;
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::Close()
{
    if (!CloseQuery())
        return;
    // The main form is not hidden here, only Terminate is called. Another form is hidden but not
    // destroyed, so it can be shown again.
    if (this == Application->MainForm())
        Application->Terminate();
    else
        Hide();
}

void TForm::KeyDown(WORD key, TShiftState shift)
{
    Application->Guard(this, [&] {
        if (OnKeyDown)
            OnKeyDown(this, key, shift);
    });
}

void TForm::CloseRequested()
{
    // If OnCloseQuery throws, Close is left before Terminate or Hide, and the guard hands the
    // exception to HandleException.
    Application->Guard(this, [this] { Close(); });
}

TWSHandle* TForm::NewHandle(TWSHandle*)
{
    return TWSForm::CreateHandle(*this);
}

// A form's bounds reach its window when it is shown, and its visibility is the show itself.
void TForm::ApplyAll()
{
    // Calls the widgetset directly: ApplyBounds would also call ShowWindow, since SetVisible marks
    // the form visible before its handle is made.
    TWSControl::SetBounds(*this);
    ApplyCaption();
    ApplyColor();
    ApplyFont();
    ApplyAccessibility();
}

void TForm::ApplyBounds()
{
    TWSControl::SetBounds(*this);
    if (m_visible && m_windowState == wsNormal)
        ShowWindow();
}

void TForm::ApplyCaption()
{
    TWSForm::SetNames(*this, m_caption, Application->Title());
}

void TForm::ChildrenChanged()
{
    if (HandleAllocated() && !m_destroying)
        ApplyAccessibility();
}

void TForm::ApplyAccessibility()
{
    TWSForm::SetAccessibility(*this, PresentedAsDialog(), Description());
}

void TForm::ApplyColor()
{
    TWSForm::SetColor(*this, m_color);
}

void TForm::ApplyVisible()
{
    if (m_visible)
        ShowWindow();
    else if (HandleAllocated())
        TWSForm::Hide(*this);
}

TWSShow TForm::ShowHow() const
{
    switch (m_windowState) {
    case wsMaximized:
        // A maximized form without a border is the whole monitor, panels included.
        return m_borderStyle == bsNone ? TWSShow::FullScreen : TWSShow::Maximized;
    case wsMinimized:
        return TWSShow::Minimized;
    case wsNormal:
        break;
    }
    return TWSShow::Normal;
}

const TForm* TForm::MonitorReference() const
{
    if (m_defaultMonitor == dmDesktop || m_defaultMonitor == dmPrimary)
        return nullptr;
    const TForm* reference = nullptr;
    if (m_defaultMonitor == dmActiveForm)
        reference = TWSApplication::ActiveForm();
    if (!reference)
        reference = Application->MainForm();
    // With dmActiveForm and no active form, the main form stands in. That can be this form itself,
    // as ShowWindow calls CreateHandle before asking.
    return reference && reference->HandleAllocated() ? reference : nullptr;
}

void TForm::ShowWindow()
{
    CreateHandle();
    const TWSShow how = ShowHow();
    TWSForm::Show(*this, how, how == TWSShow::FullScreen ? MonitorReference() : nullptr);
}
