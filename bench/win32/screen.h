// What both Win32 references share: the test screen, a borderless window over the monitor the
// instruction window is on, painted by its class background brush alone. Each arrow key swaps
// the brush and invalidates the window, and Windows erases it; Escape ends the program with
// status 0.
#pragma once

#include <iterator>
#include <windows.h>

namespace screen {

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
constexpr wchar_t kClass[] = L"DeadpixelsReferenceScreen";

struct State {
    HINSTANCE instance = nullptr;
    HWND screen = nullptr;
    int index = 0; // the selected colour
};
inline State state;

inline void Step(int by)
{
    state.index += by;
    if (state.index < 0)
        state.index = 0;
    if (state.index > kLast)
        state.index = kLast;
    const HBRUSH brush = CreateSolidBrush(kSequence[state.index]);
    const auto old = SetClassLongPtrW(state.screen, GCLP_HBRBACKGROUND, LONG_PTR(brush));
    DeleteObject(HGDIOBJ(old));
    InvalidateRect(state.screen, nullptr, TRUE);
}

inline LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l)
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

// A window class of the program's icon and the arrow cursor, erased with background.
inline bool Register(const wchar_t* name, WNDPROC proc, HBRUSH background)
{
    WNDCLASSEXW c {};
    c.cbSize = sizeof c;
    c.lpfnWndProc = proc;
    c.hInstance = state.instance;
    c.hIcon = LoadIconW(state.instance, MAKEINTRESOURCEW(1));
    c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    c.hbrBackground = background;
    c.lpszClassName = name;
    return RegisterClassExW(&c) != 0;
}

inline bool RegisterScreen()
{
    return Register(kClass, Proc, CreateSolidBrush(kSkyBlue));
}

// Shows the test screen over instruction's monitor, then hides instruction; once only.
inline void Show(HWND instruction)
{
    if (state.screen)
        return;
    MONITORINFO monitor { sizeof monitor, {}, {}, 0 };
    GetMonitorInfoW(MonitorFromWindow(instruction, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& r = monitor.rcMonitor;
    state.screen = CreateWindowExW(0, kClass, L"", WS_POPUP, r.left, r.top, r.right - r.left,
        r.bottom - r.top, nullptr, nullptr, state.instance, nullptr);
    if (!state.screen)
        ExitProcess(2);
    ShowWindow(state.screen, SW_SHOW);
    SetForegroundWindow(state.screen);
    SetFocus(state.screen);
    ShowWindow(instruction, SW_HIDE);
}

// What both instruction windows do alike with a message: closed before Continue, there is
// nothing else left to show.
inline LRESULT InstructionDefault(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message != WM_DESTROY)
        return DefWindowProcW(window, message, w, l);
    if (!state.screen)
        PostQuitMessage(0);
    return 0;
}

// Registers the instruction window's class (proc, the button face's colour) and the test
// screen's, and creates the instruction window with the program's outer frame at 96 DPI;
// nullptr if Windows refuses any of it.
inline HWND CreateInstruction(HINSTANCE instance, const wchar_t* name, WNDPROC proc)
{
    state.instance = instance;
    if (!Register(name, proc, HBRUSH(COLOR_BTNFACE + 1)) || !RegisterScreen())
        return nullptr;
    return CreateWindowExW(
        0, name, L"", WS_OVERLAPPEDWINDOW, 270, 483, 666, 142, nullptr, nullptr, instance, nullptr);
}

} // namespace screen
