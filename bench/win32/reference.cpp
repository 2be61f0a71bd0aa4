// The benchmark's floor on Windows: the program's two windows and its keys in plain Win32, doing
// the same job with nothing of a component layer. The instruction window has the program's outer
// frame (270,483 666x142 at 96 DPI), its bold two-line label and its default button; Continue
// (a click, Space or Enter) shows a borderless window over the monitor the instruction window is
// on, then hides the instruction window. That window is painted by its class background brush
// alone: each arrow key swaps the brush and invalidates the window, and Windows does the rest.
// Escape ends the program with status 0.

#include <iterator>
#include <windows.h>

namespace {

// The test screen's colours in order. It opens in sky blue with the first of them selected, so
// the first Right shows silver and the first Left white: a step at either end shows that end's
// colour again.
constexpr COLORREF kSequence[] = {
    RGB(255, 255, 255), // white
    RGB(192, 192, 192), // silver
    RGB(255, 0, 0), // red
    RGB(166, 202, 240), // sky blue
    RGB(255, 255, 0), // yellow
    RGB(0, 0, 0), // black
};
constexpr int kLast = int(std::size(kSequence)) - 1;
constexpr COLORREF kSkyBlue = RGB(166, 202, 240);

constexpr wchar_t kInstructionClass[] = L"DeadpixelsReferenceInstruction";
constexpr wchar_t kScreenClass[] = L"DeadpixelsReferenceScreen";
constexpr wchar_t kText[]
    = L"Стрелочками влево и вправо меняйте цвет экрана, Для выхода нажмите ESC";

struct App {
    HINSTANCE instance = nullptr;
    HWND instruction = nullptr;
    HWND button = nullptr;
    HWND screen = nullptr;
    HFONT labelFont = nullptr;
    HFONT buttonFont = nullptr;
    int index = 0; // the selected colour
};
App app;

HFONT BoldFont(int height)
{
    return CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
        L"MS Sans Serif");
}

void ShowTestScreen()
{
    if (app.screen)
        return;
    MONITORINFO monitor { sizeof monitor, {}, {}, 0 };
    GetMonitorInfoW(MonitorFromWindow(app.instruction, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& r = monitor.rcMonitor;
    app.screen = CreateWindowExW(0, kScreenClass, L"", WS_POPUP, r.left, r.top, r.right - r.left,
        r.bottom - r.top, nullptr, nullptr, app.instance, nullptr);
    if (!app.screen)
        ExitProcess(2);
    ShowWindow(app.screen, SW_SHOW);
    SetForegroundWindow(app.screen);
    SetFocus(app.screen);
    ShowWindow(app.instruction, SW_HIDE);
}

void Step(int by)
{
    app.index += by;
    if (app.index < 0)
        app.index = 0;
    if (app.index > kLast)
        app.index = kLast;
    const HBRUSH brush = CreateSolidBrush(kSequence[app.index]);
    const auto old = SetClassLongPtrW(app.screen, GCLP_HBRBACKGROUND, LONG_PTR(brush));
    DeleteObject(HGDIOBJ(old));
    InvalidateRect(app.screen, nullptr, TRUE);
}

LRESULT CALLBACK InstructionProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(w) == IDOK)
            ShowTestScreen();
        return 0;
    case WM_DESTROY:
        // Closed before Continue: nothing else is left to show.
        if (!app.screen)
            PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, w, l);
    }
}

LRESULT CALLBACK ScreenProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_KEYDOWN:
        if (w == VK_RIGHT)
            Step(1);
        else if (w == VK_LEFT)
            Step(-1);
        else if (w == VK_ESCAPE)
            DestroyWindow(window);
        return 0;
    case WM_CLOSE:
        return 0; // only Escape ends the test
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, w, l);
    }
}

bool Register(const wchar_t* name, WNDPROC proc, HBRUSH background)
{
    WNDCLASSEXW c {};
    c.cbSize = sizeof c;
    c.lpfnWndProc = proc;
    c.hInstance = app.instance;
    c.hIcon = LoadIconW(app.instance, MAKEINTRESOURCEW(1));
    c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    c.hbrBackground = background;
    c.lpszClassName = name;
    return RegisterClassExW(&c) != 0;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    app.instance = instance;
    if (!Register(kInstructionClass, InstructionProc, HBRUSH(COLOR_BTNFACE + 1))
        || !Register(kScreenClass, ScreenProc, CreateSolidBrush(kSkyBlue)))
        return 2;

    app.instruction = CreateWindowExW(0, kInstructionClass, L"", WS_OVERLAPPEDWINDOW, 270, 483, 666,
        142, nullptr, nullptr, instance, nullptr);
    if (!app.instruction)
        return 2;
    app.labelFont = BoldFont(-24);
    app.buttonFont = BoldFont(-11);
    const HWND label = CreateWindowExW(0, L"STATIC", kText, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 8,
        657, 58, app.instruction, nullptr, instance, nullptr);
    app.button = CreateWindowExW(0, L"BUTTON", L"Продолжить",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 280, 72, 89, 25, app.instruction,
        HMENU(IDOK), instance, nullptr);
    if (!label || !app.button)
        return 2;
    SendMessageW(label, WM_SETFONT, WPARAM(app.labelFont), FALSE);
    SendMessageW(app.button, WM_SETFONT, WPARAM(app.buttonFont), FALSE);
    ShowWindow(app.instruction, show);
    SetFocus(app.button);

    // IsDialogMessage gives Enter to the default button (IDOK) and Space to the focused one.
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (app.screen || !IsDialogMessageW(app.instruction, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    DeleteObject(app.labelFont);
    DeleteObject(app.buttonFont);
    return int(msg.wParam);
}
