// The benchmark's floor on Windows: the program's two windows and its keys in plain Win32, doing
// the same job with nothing of a component layer. The instruction window has the program's outer
// frame (270,483 666x142 at 96 DPI), its bold two-line label and its default button; Continue
// (a click, Space or Enter) shows a borderless window over the monitor the instruction window is
// on, then hides the instruction window. That window is painted by its class background brush
// alone: each arrow key swaps the brush and invalidates the window, and Windows does the rest.
// Escape ends the program with status 0.

#include "screen.h"

namespace {

constexpr wchar_t kInstructionClass[] = L"DeadpixelsReferenceInstruction";
constexpr wchar_t kText[]
    = L"Стрелочками влево и вправо меняйте цвет экрана, Для выхода нажмите ESC";

struct App {
    HWND instruction = nullptr;
    HWND button = nullptr;
    HFONT labelFont = nullptr;
    HFONT buttonFont = nullptr;
};
App app;

HFONT BoldFont(int height)
{
    return CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
        L"MS Sans Serif");
}

LRESULT CALLBACK InstructionProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(w) == IDOK)
            screen::Show(app.instruction);
        return 0;
    default:
        return screen::InstructionDefault(window, message, w, l);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    app.instruction = screen::CreateInstruction(instance, kInstructionClass, InstructionProc);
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
        if (screen::state.screen || !IsDialogMessageW(app.instruction, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    DeleteObject(app.labelFont);
    DeleteObject(app.buttonFont);
    return int(msg.wParam);
}
