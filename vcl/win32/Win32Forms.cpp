// Forms on Win32: one top-level window each, owned by the application's window, painted from
// the form's colour, its keys and close requests handed to the form.

#include "vcl/Placement.h"
#include "vcl/win32/Win32Widgetset.h"

#include <stdexcept>

namespace {

struct Styles {
    DWORD style;
    DWORD exStyle;
};

Styles StylesOf(TFormBorderStyle border)
{
    // WS_CLIPCHILDREN: the form's background is never painted over its controls.
    constexpr DWORD common = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    switch (border) {
    case bsNone:
        return { common | WS_POPUP, 0 };
    case bsSingle:
        return { common | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0 };
    case bsDialog:
        return { common | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME };
    case bsToolWindow:
        return { common | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW };
    case bsSizeToolWin:
        return { common | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, WS_EX_TOOLWINDOW };
    case bsSizeable:
        break;
    }
    return { common | WS_OVERLAPPEDWINDOW, 0 };
}

TShiftState ShiftOf(UINT message, LPARAM lParam)
{
    // The three keys' states at this message, in one call: under Wine each GetKeyState is a
    // question to its server.
    BYTE keys[256] {};
    GetKeyboardState(keys);
    const auto held = [&](int key) { return (keys[key] & 0x80) != 0; };
    TShiftState shift;
    if (held(VK_SHIFT))
        shift = shift | ssShift;
    if (held(VK_CONTROL))
        shift = shift | ssCtrl;
    // Bit 29: the context code, Alt held, which WM_SYSKEYDOWN reports even when the key state
    // has not caught up.
    if (held(VK_MENU) || (message == WM_SYSKEYDOWN && (lParam & (1 << 29))))
        shift = shift | ssAlt;
    return shift;
}

// The control that takes the focus when the form becomes active: its first button.
HWND FocusOf(const TForm& form)
{
    for (TControl* control : form.Controls())
        if (dynamic_cast<TButton*>(control) && control->HandleAllocated()
            && IsWindowVisible(control->Handle()->window))
            return control->Handle()->window;
    return nullptr;
}

} // namespace

void win32::FocusForm(HWND window)
{
    auto* form = dynamic_cast<TForm*>(ControlOf(window));
    HWND focus = form ? FocusOf(*form) : nullptr;
    SetFocus(focus ? focus : window);
}

namespace {

void CoverMonitor(TWSHandle& handle, HMONITOR monitor)
{
    MONITORINFO info {};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info))
        return;
    const RECT& r = info.rcMonitor;
    SetWindowPos(
        handle.window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE);
}

// The frame moved onto the work area of the monitor that holds the design's place (or of the
// nearest one), as it is where no monitor answers.
TRect OnWorkArea(const TRect& design, const TRect& frame)
{
    const RECT r { design.Left, design.Top, design.Right(), design.Bottom() };
    MONITORINFO info {};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info))
        return frame;
    const RECT& work = info.rcWork;
    return FitOnWorkArea(
        frame, { work.left, work.top, work.right - work.left, work.bottom - work.top });
}

void PlaceChildren(TForm& form)
{
    for (TControl* control : form.Controls())
        if (control->HandleAllocated())
            win32::PlaceChild(*control);
}

} // namespace

void win32::PlaceForm(TForm& form)
{
    TWSHandle& handle = *form.Handle();
    HWND window = handle.window;
    if (IsZoomed(window) || IsIconic(window))
        ShowWindow(window, IsWindowVisible(window) ? SW_RESTORE : SW_HIDE);
    // Unscaled first, so that the window is on the monitor of the design's position and knows
    // that monitor's resolution; then scaled by it, and moved onto that monitor's work area
    // where the scaled frame would reach under the task bar or off the monitor.
    const TRect design { form.GetLeft(), form.GetTop(), form.GetWidth(), form.GetHeight() };
    SetWindowPos(window, nullptr, design.Left, design.Top, design.Width, design.Height,
        SWP_NOZORDER | SWP_NOACTIVATE);
    const UINT dpi = win32::DpiOf(window);
    const TRect placed = OnWorkArea(design,
        { win32::Scale(design.Left, dpi), win32::Scale(design.Top, dpi),
            win32::Scale(design.Width, dpi), win32::Scale(design.Height, dpi) });
    if (placed != design)
        SetWindowPos(window, nullptr, placed.Left, placed.Top, placed.Width, placed.Height,
            SWP_NOZORDER | SWP_NOACTIVATE);
    PlaceChildren(form);
}

namespace {

void SetBrush(TWSHandle& handle)
{
    HBRUSH old = handle.brush;
    handle.brush = CreateSolidBrush(win32::ColorRef(handle.color));
    if (old)
        DeleteObject(old);
}

void Repaint(HWND window)
{
    RedrawWindow(
        window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The application's window goes behind each form as it is shown: where the system maps a window
// of no size as one pixel (Wine does), that pixel is always under a form of the program's own,
// whichever monitor the form is on.
void ShowApplicationWindow(HWND form)
{
    HWND application = win32::ApplicationWindow();
    if (!application)
        return;
    RECT r {};
    GetWindowRect(form, &r);
    RECT at {};
    GetWindowRect(application, &at);
    // Already under this form (the test screen over the monitor the instruction window was on):
    // a move would only give the window manager work while the form is being mapped.
    const bool under = IsWindowVisible(application) && at.left >= r.left && at.left < r.right
        && at.top >= r.top && at.top < r.bottom;
    if (!under)
        SetWindowPos(application, nullptr, (r.left + r.right) / 2, (r.top + r.bottom) / 2, 0, 0,
            SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Its button on the task bar shows the icon for that monitor's resolution.
    win32::SetIcons(application);
}

} // namespace

LRESULT CALLBACK win32::FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetControlOf(window, static_cast<TForm*>(create->lpCreateParams));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY)
        SetControlOf(window, nullptr);
    if (message != WM_TIMER)
        NoteActivity();
    auto* form = dynamic_cast<TForm*>(ControlOf(window));
    TWSHandle* handle = form ? form->Handle() : nullptr;
    if (!handle || handle->window != window)
        return DefWindowProcW(window, message, wParam, lParam);

    switch (message) {
    case WM_ERASEBKGND: {
        // The whole client area in the form's colour, from a brush: no picture of the window.
        RECT r;
        GetClientRect(window, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, handle->brush);
        return 1;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        const HDC dc = reinterpret_cast<HDC>(wParam);
        const TControl* control = ControlOf(reinterpret_cast<HWND>(lParam));
        SetTextColor(dc,
            control && control->HandleAllocated() ? control->Handle()->textColor
                                                  : GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, ColorRef(handle->color));
        return reinterpret_cast<LRESULT>(handle->brush);
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Auto-repeat comes as further key-downs, each a key of its own for the form.
        form->KeyDown(static_cast<WORD>(wParam), ShiftOf(message, lParam));
        if (message == WM_KEYDOWN)
            return 0;
        // Alt+F4 goes on to become a close request, as everywhere on Windows.
        break;
    case WM_SYSCHAR:
        // Alt with a letter on a form without a menu: nothing to open, and no beep for it.
        if (form->Controls().empty())
            return 0;
        break;
    case WM_SYSCOMMAND:
        // Alt or F10 alone would wait for a menu key and take the next arrow key with it.
        if ((wParam & 0xFFF0) == SC_KEYMENU && form->Controls().empty())
            return 0;
        // The frame's minimise, Win+Down, the window manager's under Wine: the whole program
        // goes, and comes back as a whole (win32::MinimiseProgram).
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            MinimiseProgram();
            return 0;
        }
        if ((wParam & 0xFFF0) == SC_RESTORE && IsIconic(window)) {
            RestoreProgram(window);
            return 0;
        }
        break;
    case WM_SIZE:
        // A minimise that came as no SC_MINIMIZE (ShowWindow from elsewhere): the rest of the
        // program follows all the same.
        if (wParam == SIZE_MINIMIZED)
            MinimiseProgram();
        break;
    case WM_CLOSE:
        // Alt+F4, the system menu's and the window manager's Close, WM_CLOSE from elsewhere:
        // the form decides, and closes nothing here.
        form->CloseRequested();
        return 0;
    case WM_COMMAND: {
        if (HIWORD(wParam) != BN_CLICKED)
            return 0;
        // From the button itself (a click, Space), or from the dialog keys for the default
        // button (Enter), which name it by its id, IDOK.
        HWND from = lParam ? reinterpret_cast<HWND>(lParam) : GetDlgItem(window, LOWORD(wParam));
        if (auto* button = dynamic_cast<TButton*>(ControlOf(from)))
            button->Clicked();
        return 0;
    }
    case WM_GETOBJECT:
        // A screen reader asks what the window is.
        if (const LRESULT answer = AnswerGetObject(*handle, wParam, lParam))
            return answer;
        break;
    case DM_GETDEFID:
        return GetDlgItem(window, IDOK) ? MAKELRESULT(IDOK, DC_HASDEFID) : 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            FormActivated(window);
            FocusForm(window);
        }
        return 0;
    case WM_DPICHANGED: {
        if (handle->showing && handle->shown == TWSShow::FullScreen) {
            CoverMonitor(*handle, MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
        } else {
            // Moved onto a monitor of another resolution: Windows' suggestion keeps the window
            // where the user put it, at the new size.
            const RECT& r = *reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                SWP_NOZORDER | SWP_NOACTIVATE);
        }
        PlaceChildren(*form);
        SetIcons(window);
        return 0;
    }
    case WM_DISPLAYCHANGE:
        if (handle->showing && handle->shown == TWSShow::FullScreen)
            CoverMonitor(*handle, MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
        break;
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
        SetBrush(*handle);
        for (TControl* control : form->Controls())
            if (control->HandleAllocated())
                control->Handle()->textColor = ColorRef(control->Handle()->fontSpec.Color);
        Repaint(window);
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TWSHandle* TWSForm::CreateHandle(TForm& form)
{
    const Styles styles = StylesOf(form.GetBorderStyle());
    auto* handle = new TWSHandle;
    handle->color = form.GetColor();
    SetBrush(*handle);
    handle->window = CreateWindowExW(styles.exStyle, win32::FormClass, L"", styles.style,
        form.GetLeft(), form.GetTop(), form.GetWidth(), form.GetHeight(),
        win32::ApplicationWindow(), nullptr, win32::Instance(), &form);
    if (!handle->window) {
        const std::string error = win32::LastError();
        DeleteObject(handle->brush);
        delete handle;
        throw std::runtime_error("cannot make the window of " + form.Name() + ": " + error);
    }
    win32::SetIcons(handle->window);
    return handle;
}

void TWSForm::SetBorderStyle(TForm& form)
{
    HWND window = form.Handle()->window;
    const Styles styles = StylesOf(form.GetBorderStyle());
    const auto kept = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE))
        & (WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE | WS_DISABLED);
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(styles.style | kept));
    SetWindowLongPtrW(window, GWL_EXSTYLE, static_cast<LONG_PTR>(styles.exStyle));
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
        SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWSForm::SetNames(TForm& form, const std::string& caption, const std::string& title)
{
    // A window without a title bar is known by the program's title alone: nothing shows its
    // caption.
    const std::string& name = form.GetBorderStyle() == bsNone ? title : caption;
    SetWindowTextW(form.Handle()->window, win32::Wide(name).c_str());
}

void TWSForm::SetColor(TForm& form, TColor color)
{
    TWSHandle& handle = *form.Handle();
    handle.color = color;
    SetBrush(handle);
    if (IsWindowVisible(handle.window))
        Repaint(handle.window);
}

void TWSForm::Show(TForm& form, TWSShow how, const TForm* monitorOf)
{
    TWSHandle& handle = *form.Handle();
    HWND window = handle.window;
    handle.shown = how;
    handle.showing = true;
    switch (how) {
    case TWSShow::FullScreen: {
        HMONITOR monitor = monitorOf && monitorOf->HandleAllocated()
            ? MonitorFromWindow(monitorOf->Handle()->window, MONITOR_DEFAULTTONEAREST)
            : MonitorFromPoint(POINT { 0, 0 }, MONITOR_DEFAULTTOPRIMARY);
        if (IsZoomed(window) || IsIconic(window))
            ShowWindow(window, SW_SHOWNORMAL);
        CoverMonitor(handle, monitor);
        ShowWindow(window, SW_SHOW);
        break;
    }
    case TWSShow::Normal:
        win32::PlaceForm(form);
        ShowWindow(window, SW_SHOW);
        break;
    case TWSShow::Maximized:
        ShowWindow(window, SW_SHOWMAXIMIZED);
        break;
    case TWSShow::Minimized:
        ShowWindow(window, SW_SHOWMINIMIZED);
        break;
    }
    PlaceChildren(form);
    ShowApplicationWindow(window);
    if (how != TWSShow::Minimized) {
        SetForegroundWindow(window);
        SetActiveWindow(window);
    }
    // Painted before this returns: a form shown before another hides is on the screen first.
    UpdateWindow(window);
    win32::WakeLoopAfterChange();
}

void TWSForm::Hide(TForm& form)
{
    TWSHandle& handle = *form.Handle();
    handle.showing = false;
    ShowWindow(handle.window, SW_HIDE);
    win32::WakeLoopAfterChange();
}
