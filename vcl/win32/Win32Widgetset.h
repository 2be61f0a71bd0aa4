#pragma once

// What the Win32 widgetset's files share: the handle a control holds, text and colour
// conversions, the monitor's resolution, and the application's own window. The only header
// that includes windows.h, and it does so after the layer's headers: windows.h defines RGB and
// the VK_ codes as macros, which would otherwise rewrite the layer's declarations of them.

#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "vcl/StdCtrls.h"
#include "vcl/Widgetset.h"

#include <string>
#include <string_view>
#include <windows.h>

struct TWSHandle {
    HWND window = nullptr;
    // A label's or a button's font, made for the window's resolution; remade when it changes.
    HFONT font = nullptr;
    TFont fontSpec;
    // A form's client area: its colour as a brush (system colours resolved), kept until the
    // colour changes. A form also keeps the text colour of each control in the control's handle.
    HBRUSH brush = nullptr;
    TColor color = clBtnFace;
    COLORREF textColor = 0;
    // A form's: the last show, which a change of resolution or of the monitors repeats.
    TWSShow shown = TWSShow::Normal;
    bool showing = false;
    // A form's: what a screen reader is told of it (TWSForm::SetAccessibility).
    bool dialog = false;
    std::wstring description;
};

namespace win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// A colour as GDI takes it: a system colour is the desktop's current one.
COLORREF ColorRef(TColor color);

// A length at 96 pixels per inch, at `dpi`.
inline int Scale(int value, UINT dpi)
{
    return MulDiv(value, static_cast<int>(dpi), 96);
}

// The functions newer than Windows 7 that the widgetset calls, looked up at run time: where the
// system lacks one, its pointer is null and the caller falls back on what Windows 7 has. A
// program that imported them would not even load there. Tests replace them to walk the
// fallbacks, since Wine has every function whatever Windows it plays.
struct NewerFunctions {
    UINT(WINAPI* getDpiForWindow)(HWND) = nullptr; // user32, Windows 10 1607
    int(WINAPI* getSystemMetricsForDpi)(int, UINT) = nullptr; // user32, Windows 10 1607
    HRESULT(WINAPI* getDpiForMonitor)(HMONITOR, int, UINT*, UINT*) = nullptr; // shcore, 8.1
};
const NewerFunctions& Newer();
// Replaces the functions looked up (tests); Newer() then gives these.
void SetNewer(const NewerFunctions& functions);
// What the running system has.
NewerFunctions LookUpNewer();

// The resolution of the monitor a window is on: GetDpiForWindow (Windows 10 1607), else the
// monitor's effective resolution (8.1), else the screen's, which a program that is aware of
// resolutions reads as the system's on Windows 7 and 8.
UINT DpiOf(HWND window);
// A system metric at `dpi`: GetSystemMetricsForDpi where the system has it, else the metric at
// the system's resolution scaled to `dpi`.
int MetricAt(int index, UINT dpi);

// The application's hidden owner window, which carries the program's title and icon.
HWND ApplicationWindow();
HINSTANCE Instance();
// The program's icon at the size of a big or a small icon (ICON_BIG, ICON_SMALL) at `dpi`,
// loaded once a size and kept until the application is done.
HICON ApplicationIcon(int which, UINT dpi);
// Gives `window` the program's big and small icons for the resolution it is at now; again when
// that changes.
void SetIcons(HWND window);

// The control a window of the layer belongs to, or null.
TControl* ControlOf(HWND window);
void SetControlOf(HWND window, TControl* control);

// A font for `font` at `dpi` that can show `text`: the named face if it has every letter of the
// text at that size, otherwise the first sans-serif face of the system that has.
HFONT MakeFont(const TFont& font, std::wstring_view text, UINT dpi);
// Puts a child control's window where its bounds say, at its form's resolution, with its font.
void PlaceChild(TControl& control);

// Puts a normal form's outer frame where its bounds say, at the resolution of the monitor it
// lands on, and its controls inside it.
void PlaceForm(TForm& form);

// The window class of the forms, registered by TWSApplication::Initialize.
constexpr const wchar_t* FormClass = L"VclForm";
LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A form's window became active: the one the task bar gives the activation back to.
void FormActivated(HWND form);
// Gives the keyboard focus to what has it whenever the form becomes active: its first button.
void FocusForm(HWND form);

// A form's minimise minimises the program: its forms, and the application's window, which is
// its entry in the task bar. The restore of either brings back the forms it took down, at
// their places, and activates the one that was active last, or form, the one restored.
void MinimiseProgram();
void RestoreProgram(HWND form = nullptr);

// Under Wine, wakes the event loop three times over the next 60 ms, and then every 50 ms, up to
// four and a half seconds after the change, for as long as the program's windows are still
// being sent messages between two wakes; elsewhere it does nothing. Wine 8 handles the X events
// it has read in batches, and what arrives while it handles the last of a batch (its handlers
// ask the X server things) stays in Xlib's queue, unseen, until something else wakes the loop.
// The window manager's answers to a form shown or hidden come just then: its offer of the
// focus, the part of the test screen a panel covered, to paint again. Without a wake they would
// wait for the user's next move; with wakes that go on regardless, an idle program would take
// the CPU every so often.
void WakeLoopAfterChange();
// The delay to the next of those wakes, in milliseconds, after wakes of them elapsed ms after the
// change, active when the program's windows were sent messages since the wake before; 0: no
// more.
UINT NextWakeDelay(int wakes, UINT elapsed, bool active);
// A message came to one of the program's windows, or through the loop: counted so that the
// wakes above know that the window manager and Wine have not settled yet.
void NoteActivity();

// A form's answer to WM_GETOBJECT (Win32Accessible.cpp): for a dialog's client area an object
// that says so; 0 where Windows' own answer is the right one.
LRESULT AnswerGetObject(const TWSHandle& handle, WPARAM wParam, LPARAM lParam);

// The error Windows gives for the last call that failed, as a sentence.
std::string LastError();

} // namespace win32
