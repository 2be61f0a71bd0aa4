// The benchmark's second floor on Windows, below the first (reference.cpp): each of the two
// windows is nothing but a window class with a background brush. The instruction window has the
// program's outer frame (270,483 666x142 at 96 DPI) in the button face's colour, and no label,
// no button and no font: Space or Enter on it is Continue. The test screen is the first
// reference's (screen.h). What the program costs above this one is the price of its text and its
// button as much as of its own code; above the first reference, its code's alone.

#include "screen.h"

namespace {

constexpr wchar_t kInstructionClass[] = L"DeadpixelsBrushReferenceInstruction";

LRESULT CALLBACK InstructionProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_KEYDOWN:
        if (w == VK_SPACE || w == VK_RETURN)
            screen::Show(window);
        return 0;
    default:
        return screen::InstructionDefault(window, message, w, l);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    const HWND instruction
        = screen::CreateInstruction(instance, kInstructionClass, InstructionProc);
    if (!instruction)
        return 2;
    ShowWindow(instruction, show);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return int(msg.wParam);
}
