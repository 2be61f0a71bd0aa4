// The program's side of the Win32 widgetset: the application's window, the event loop and
// errors for the user.

#include "vcl/win32/Win32Widgetset.h"

#include <algorithm>
#include <commctrl.h>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr const wchar_t* ApplicationClass = L"VclApplication";
// Posted to the application's window when the task bar activates it: the form that was active
// before takes the activation back.
constexpr UINT WM_VCL_ACTIVATE_FORM = WM_APP + 1;

// The application window's timer that wakes the event loop after a form is shown or hidden
// (win32::WakeLoopAfterChange), and its delays, in milliseconds. The first wakes come whatever
// happens, 60 ms in all; then one every WakeAgain ms for as long as the program's windows were
// sent messages since the wake before (win32::NoteActivity), as the window manager is still
// answering and another of its answers may be left in Wine's queue, but not beyond WakeLimit
// after the change. Once a wake finds that nothing came, the loop sleeps until the user or the
// system has something for it.
constexpr UINT_PTR WakeTimer = 1;
constexpr UINT WakeDelays[] = { 10, 20, 30 };
constexpr int WakeAlways = static_cast<int>(sizeof WakeDelays / sizeof WakeDelays[0]);
constexpr UINT WakeAgain = 50;
constexpr UINT WakeLimit = 4500;

struct State {
    HWND window = nullptr;
    // The program's icon at each size asked for so far: a big and a small one for each
    // resolution a window of the program has been at.
    std::vector<std::pair<int, HICON>> icons;
    bool terminated = false;
    HWND lastActive = nullptr; // the form window that was active last
    bool wine = false; // the program runs under Wine
    ATOM formClass = 0; // the forms' window class
    int wakeStep = 0; // wakes since the last change
    UINT wakeElapsed = 0; // milliseconds since the last change, as the wakes were asked for
    unsigned activity = 0; // messages to the program's windows since the last wake
    std::vector<HWND> minimised; // the forms the program's minimise took down with it
    bool minimising = false; // win32::MinimiseProgram is under way
};

State& App()
{
    static State state;
    return state;
}

// The program's name for messages: its file name without ".exe".
std::wstring ProgramName()
{
    wchar_t path[MAX_PATH] {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, length);
    name.erase(0, name.find_last_of(L"\\/") + 1);
    if (const auto dot = name.find_last_of(L'.'); dot != std::wstring::npos)
        name.erase(dot);
    return name.empty() ? L"program" : name;
}

// Where someone can read it: the standard error the program was given (a pipe, a file, Wine's
// terminal), or else the console of the program that started it. A program of the Windows
// subsystem gets no console of its own, and none is made for it.
HANDLE ErrorOutput()
{
    static HANDLE output = [] {
        HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
        if (h && h != INVALID_HANDLE_VALUE)
            return h;
        if (AttachConsole(ATTACH_PARENT_PROCESS)) {
            h = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                OPEN_EXISTING, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE)
                return h;
        }
        return HANDLE(nullptr);
    }();
    return output;
}

void WriteError(const std::wstring& line)
{
    HANDLE h = ErrorOutput();
    if (!h)
        return;
    DWORD written = 0;
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode)) {
        WriteConsoleW(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    const std::string bytes = win32::Utf8(line);
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Tests run the program where nobody would close a message box: with VCL_NO_MESSAGE_BOX set
// (to anything but empty) errors go to stderr only.
bool CanShowMessageBox()
{
    const char* skip = std::getenv("VCL_NO_MESSAGE_BOX");
    return !skip || !*skip;
}

// The program's forms that are on the screen, minimised or not.
std::vector<HWND> ShownForms()
{
    std::vector<HWND> forms;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM param) -> BOOL {
            if (IsWindowVisible(window) && GetWindow(window, GW_OWNER) == App().window
                && dynamic_cast<TForm*>(win32::ControlOf(window)))
                reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&forms));
    return forms;
}

// Brings back the forms the program's minimise took down, where they were, and gives the
// activation back to the one that had it last: its button takes the focus (FormProc's
// WM_ACTIVATE). With nothing to bring back, the activation alone, as before any minimise.
void RestoreForms()
{
    State& app = App();
    const std::vector<HWND> forms = std::move(app.minimised);
    app.minimised.clear();
    bool restored = false;
    for (HWND form : forms)
        if (IsWindow(form) && IsWindowVisible(form) && IsIconic(form)) {
            ShowWindow(form, SW_SHOWNOACTIVATE);
            restored = true;
        }
    HWND form = app.lastActive;
    if (!form || !IsWindowVisible(form) || IsIconic(form))
        return;
    if (!restored) {
        SetActiveWindow(form);
        return;
    }
    // The form may have been active all along, minimised, and then hears of no activation:
    // its button is given the focus here.
    SetForegroundWindow(form);
    SetActiveWindow(form);
    win32::FocusForm(form);
}

LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_TIMER)
        win32::NoteActivity();
    switch (message) {
    case WM_CLOSE:
        // The task bar's Close: the main form is asked, as when its own close is clicked.
        if (TForm* main = Application->MainForm(); main && main->HandleAllocated())
            main->CloseRequested();
        return 0;
    case WM_SYSCOMMAND:
        // The task bar's minimise and restore of the program's entry.
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            win32::MinimiseProgram();
            return 0;
        }
        if ((wParam & 0xFFF0) == SC_RESTORE && IsIconic(window)) {
            win32::RestoreProgram();
            return 0;
        }
        break;
    case WM_SIZE:
        // Minimised some other way (ShowWindow from elsewhere): the forms follow. Where the
        // system has hidden them already, as Windows does a minimised window's owned windows,
        // none is left to take down, and the system brings them back itself.
        if (wParam == SIZE_MINIMIZED)
            win32::MinimiseProgram();
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            PostMessageW(window, WM_VCL_ACTIVATE_FORM, 0, 0);
        return 0;
    case WM_VCL_ACTIVATE_FORM:
        // Whatever brought the program's entry back (a restore that came as no SC_RESTORE,
        // Alt+Tab), its forms come back with it.
        if (!IsIconic(window))
            RestoreForms();
        return 0;
    case WM_DPICHANGED:
        // The task bar's button shows the icon for the monitor the window is on. The window has
        // no size to take from Windows' suggestion.
        win32::SetIcons(window);
        return 0;
    case WM_TIMER:
        if (wParam == WakeTimer) {
            // The wake itself was all it was for: the loop looks at Wine's queue again.
            State& app = App();
            const UINT next
                = win32::NextWakeDelay(++app.wakeStep, app.wakeElapsed, app.activity != 0);
            app.activity = 0;
            app.wakeElapsed += next;
            if (next)
                SetTimer(window, WakeTimer, next, nullptr);
            else
                KillTimer(window, WakeTimer);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

[[noreturn]] void Fatal(const std::string& what)
{
    TWSApplication::ShowError("", what + ": " + win32::LastError());
    std::exit(1);
}

} // namespace

namespace win32 {

std::wstring Wide(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int n
        = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Utf8(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int n = WideCharToMultiByte(
        CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(
        CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

COLORREF ColorRef(TColor color)
{
    if (!IsSystemColor(color))
        return color & 0xFFFFFF;
    switch (color) {
    case clBtnFace:
        return GetSysColor(COLOR_BTNFACE);
    case clWindowText:
        return GetSysColor(COLOR_WINDOWTEXT);
    case clWindow:
        return GetSysColor(COLOR_WINDOW);
    case clBtnText:
        return GetSysColor(COLOR_BTNTEXT);
    default:
        return GetSysColor(COLOR_BTNFACE);
    }
}

HWND ApplicationWindow()
{
    return App().window;
}

HINSTANCE Instance()
{
    return GetModuleHandleW(nullptr);
}

HICON ApplicationIcon(int which, UINT dpi)
{
    const int size = MetricAt(which == ICON_BIG ? SM_CXICON : SM_CXSMICON, dpi);
    auto& icons = App().icons;
    for (const auto& [had, icon] : icons)
        if (had == size)
            return icon;
    // Icon resource 1 (the program's resource script) holds the sizes the shell asks for from
    // 100 % to 200 %: Windows takes the one of this size, or scales the nearest.
    const auto icon = static_cast<HICON>(
        LoadImageW(Instance(), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    if (icon)
        icons.emplace_back(size, icon);
    return icon;
}

void SetIcons(HWND window)
{
    const UINT dpi = DpiOf(window);
    // Each WM_SETICON has Wine convert the icon and hand it to the window manager anew: a
    // window that holds these icons already keeps them.
    for (const WPARAM which : { ICON_BIG, ICON_SMALL }) {
        const auto icon = reinterpret_cast<LPARAM>(ApplicationIcon(static_cast<int>(which), dpi));
        if (SendMessageW(window, WM_GETICON, which, 0) != icon)
            SendMessageW(window, WM_SETICON, which, icon);
    }
}

// A window property rather than GWLP_USERDATA: other windows of the process (message boxes,
// Wine's IME window) keep what they like there, and a property of this name is only ever ours.
// A form keeps its own in its class's window bytes instead: every message to it looks its form
// up, and Wine asks its server for each property, where it reads a window's bytes in place.
constexpr const wchar_t* ControlProperty = L"VclControl";

namespace {

    bool IsForm(HWND window)
    {
        const ATOM form = App().formClass;
        return form && static_cast<ATOM>(GetClassLongPtrW(window, GCW_ATOM)) == form;
    }

} // namespace

TControl* ControlOf(HWND window)
{
    if (!window)
        return nullptr;
    if (IsForm(window))
        return reinterpret_cast<TControl*>(GetWindowLongPtrW(window, 0));
    return static_cast<TControl*>(GetPropW(window, ControlProperty));
}

void SetControlOf(HWND window, TControl* control)
{
    if (IsForm(window))
        SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(control));
    else if (control)
        SetPropW(window, ControlProperty, control);
    else
        RemovePropW(window, ControlProperty);
}

std::string LastError()
{
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text ? text : L"", n);
    LocalFree(text);
    while (!message.empty()
        && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '
            || message.back() == L'.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : Utf8(message);
}

} // namespace win32

void TWSApplication::Initialize()
{
    State& app = App();
    if (app.window)
        return;
    app.terminated = false;

    // Themed buttons: common controls 6, as the manifest asks.
    INITCOMMONCONTROLSEX controls { sizeof controls, ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&controls);

    // Wine's own export: it is there only when Wine runs the program.
    app.wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;

    const HINSTANCE instance = win32::Instance();
    // The classes' icons at the system's resolution; each window gets its own resolution's
    // (win32::SetIcons).
    const UINT systemDpi = win32::DpiOf(GetDesktopWindow());
    const HICON bigIcon = win32::ApplicationIcon(ICON_BIG, systemDpi);
    const HICON smallIcon = win32::ApplicationIcon(ICON_SMALL, systemDpi);

    WNDCLASSEXW applicationClass {};
    applicationClass.cbSize = sizeof applicationClass;
    applicationClass.lpfnWndProc = ApplicationProc;
    applicationClass.hInstance = instance;
    applicationClass.hIcon = bigIcon;
    applicationClass.hIconSm = smallIcon;
    applicationClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    applicationClass.lpszClassName = ApplicationClass;
    if (!RegisterClassExW(&applicationClass))
        Fatal("cannot register the application's window class");

    // Forms paint their client area themselves, from their colour (WM_ERASEBKGND): the class
    // has no brush of its own.
    WNDCLASSEXW formClass {};
    formClass.cbSize = sizeof formClass;
    formClass.style = CS_DBLCLKS;
    formClass.lpfnWndProc = win32::FormProc;
    formClass.hInstance = instance;
    formClass.hIcon = bigIcon;
    formClass.hIconSm = smallIcon;
    formClass.hCursor = applicationClass.hCursor;
    formClass.lpszClassName = win32::FormClass;
    formClass.cbWndExtra = sizeof(LONG_PTR); // the form (win32::ControlOf)
    app.formClass = RegisterClassExW(&formClass);
    if (!app.formClass)
        Fatal("cannot register the forms' window class");

    // The application's window, as the platform's own component library has it: it owns every
    // form, carries the program's title and icon, and is the program's one button on the task
    // bar and in Alt+Tab, while the forms' captions stay as they are (the instruction window's
    // empty). It has no size, so nothing of it is ever seen but its button.
    app.window = CreateWindowExW(0, ApplicationClass, L"",
        WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0, nullptr,
        nullptr, instance, nullptr);
    if (!app.window)
        Fatal("cannot make the application's window");
    win32::SetIcons(app.window);
}

void TWSApplication::SetTitle(const std::string& title)
{
    if (HWND window = App().window)
        SetWindowTextW(window, win32::Wide(title).c_str());
}

TForm* TWSApplication::ActiveForm()
{
    return dynamic_cast<TForm*>(win32::ControlOf(GetActiveWindow()));
}

void TWSApplication::Run()
{
    State& app = App();
    MSG message;
    while (!app.terminated) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0)
            break;
        // Anything but the wake itself: Wine is still turning X events into messages.
        if (message.message != WM_TIMER || message.hwnd != app.window
            || message.wParam != WakeTimer)
            win32::NoteActivity();
        // A form with controls handles its keys as a dialog does: Tab moves the focus, Enter
        // presses the default button (IDOK), Space the focused one. A form without controls
        // hears every key itself.
        HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        if (auto* form = dynamic_cast<TForm*>(win32::ControlOf(root));
            form && !form->Controls().empty() && IsDialogMessageW(root, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void TWSApplication::Terminate()
{
    App().terminated = true;
    PostQuitMessage(0);
}

void TWSApplication::Done()
{
    State& app = App();
    if (app.window)
        DestroyWindow(app.window);
    UnregisterClassW(win32::FormClass, win32::Instance());
    app.formClass = 0;
    UnregisterClassW(ApplicationClass, win32::Instance());
    for (const auto& [size, icon] : app.icons)
        DestroyIcon(icon);
    // What Terminate left in the queue belongs to the run that ended.
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) { }
    app = State {};
}

void TWSApplication::ShowError(const std::string& title, const std::string& message)
{
    PrintError(message);
    if (CanShowMessageBox()) {
        const std::wstring caption = title.empty() ? ProgramName() : win32::Wide(title);
        MessageBoxW(GetActiveWindow(), win32::Wide(message).c_str(), caption.c_str(),
            MB_OK | MB_ICONERROR | MB_TASKMODAL);
    }
}

void TWSApplication::PrintError(const std::string& message)
{
    WriteError(ProgramName() + L": " + win32::Wide(message) + L"\n");
}

void win32::FormActivated(HWND form)
{
    App().lastActive = form;
}

void win32::WakeLoopAfterChange()
{
    State& app = App();
    if (!app.wine || !app.window)
        return;
    app.wakeStep = 0;
    app.wakeElapsed = WakeDelays[0];
    app.activity = 0;
    SetTimer(app.window, WakeTimer, WakeDelays[0], nullptr);
}

UINT win32::NextWakeDelay(int wakes, UINT elapsed, bool active)
{
    const UINT next = wakes < WakeAlways ? WakeDelays[wakes] : WakeAgain;
    if ((wakes < WakeAlways || active) && elapsed + next <= WakeLimit)
        return next;
    return 0;
}

void win32::NoteActivity()
{
    ++App().activity;
}

void win32::MinimiseProgram()
{
    // As the platform's own component library does: the application's window is the program's
    // task bar entry, and the forms go down with it. Windows would minimise an owned form
    // alone, and the entry's click would then activate a form that stays minimised. The forms
    // first: Windows hides a minimised window's owned windows, and a form minimised after
    // that would show again, as a minimised caption at the foot of the desktop.
    State& app = App();
    // Each window's WM_SIZE as it goes down calls in here again.
    if (!app.window || app.minimising)
        return;
    app.minimising = true;
    for (HWND form : ShownForms())
        if (std::find(app.minimised.begin(), app.minimised.end(), form) == app.minimised.end()) {
            // The form that asked may already be minimised: it comes back all the same.
            if (!IsIconic(form))
                ShowWindow(form, SW_SHOWMINNOACTIVE);
            app.minimised.push_back(form);
        }
    if (!IsIconic(app.window))
        ShowWindow(app.window, SW_MINIMIZE);
    app.minimising = false;
}

void win32::RestoreProgram(HWND form)
{
    State& app = App();
    if (app.window && IsIconic(app.window))
        ShowWindow(app.window, SW_RESTORE);
    // The form the user brought back is the one to be active, whichever was before.
    if (form) {
        app.lastActive = form;
        if (IsIconic(form)
            && std::find(app.minimised.begin(), app.minimised.end(), form) == app.minimised.end())
            app.minimised.push_back(form);
    }
    RestoreForms();
}
