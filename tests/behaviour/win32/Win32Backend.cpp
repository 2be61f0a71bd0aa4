// The behaviours driven through the Windows API alone, as on Windows itself: the program is
// started with CreateProcess, its windows found by its process (EnumWindows), read with
// GetWindowRect and GetWindowText, its pixels read from the screen, keys and clicks sent with
// SendInput, closes asked with Alt+F4, WM_SYSCOMMAND's SC_CLOSE and WM_CLOSE, and its end read
// with GetExitCodeProcess. The same program runs on Windows and under Wine; where the two differ
// (frame metrics, DWM's invisible borders) it asks the system for the number.
//
//   behaviour_tests.exe [--program PATH\deadpixels.exe] [GoogleTest's options]
//
// The program is --program, else DEADPIXELS_EXE from the environment, else deadpixels.exe
// beside this one.

#include "Backend.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace {

using namespace std::chrono_literals;
using behaviour::CloseBy;
using behaviour::Key;
using behaviour::Modifier;
using kit::ContinueBy;
using kit::Rect;
using kit::Rgb;
using Clock = std::chrono::steady_clock;

// Filled in by wmain before the tests run, then read by each Start.
std::wstring programPath;

// The first conversion measures and the second fills. The length is given, not found by a
// terminator, so n counts the text alone.
std::string Utf8(const std::wstring& wide)
{
    // A length of 0 is an error to WideCharToMultiByte, so empty text is answered here.
    if (wide.empty())
        return {};
    const int n = WideCharToMultiByte(
        CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(
        CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The length -1 makes the count include the terminating zero: "abc" gives n = 4 and a string of 3.
// A failed conversion gives 0 and an empty text 1; both return an empty string.
std::wstring Wide(const char* utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
    return out;
}

// A RECT's right and bottom lie just outside it, so the differences are the size: 10,20 to 110,70
// becomes 100 by 50 at 10,20.
Rect RectOf(const RECT& r)
{
    return { r.left, r.top, r.right - r.left, r.bottom - r.top };
}

// Up to 511 characters, the rest cut off. The buffer starts zeroed, so a window that cannot be
// read gives an empty string.
std::wstring TextOf(HWND window)
{
    wchar_t text[512] {};
    GetWindowTextW(window, text, 512);
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] {};
    GetClassNameW(window, name, 256);
    return name;
}

DWORD StyleOf(HWND window)
{
    return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
}

// Polls every 20 ms. The condition is tried before the clock is looked at, so it runs at least
// once even with a timeout of 0, and once more after the last sleep. The steady clock keeps a
// change of the system's time from stretching or cutting the wait.
template <class Predicate> bool WaitFor(Predicate done, std::chrono::milliseconds timeout)
{
    const auto end = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The resolution of the monitor a window is on: GetDpiForWindow where the system has it
// (Windows 10 1607), else the screen's.
UINT DpiOf(HWND window)
{
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    // Looked up at run time, so that this program still loads on a system whose user32 lacks the
    // function; the static keeps the answer for later calls.
    static const auto getDpiForWindow
        = reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    // GetDpiForWindow answers 0 for a window that is not valid, which falls through to the
    // screen's resolution.
    if (getDpiForWindow && window)
        if (const UINT dpi = getDpiForWindow(window))
            return dpi;
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

WORD VirtualKey(Key key)
{
    switch (key) {
    case Key::Left:
        return VK_LEFT;
    case Key::Right:
        return VK_RIGHT;
    case Key::Up:
        return VK_UP;
    case Key::Down:
        return VK_DOWN;
    case Key::Escape:
        return VK_ESCAPE;
    case Key::Space:
        return VK_SPACE;
    case Key::Return:
        return VK_RETURN;
    case Key::Letter:
        return 'A';
    }
    // No default above, so that a compiler can warn of a key added to the enumeration without a
    // case here.
    return 0;
}

WORD VirtualKey(Modifier modifier)
{
    switch (modifier) {
    case Modifier::Shift:
        return VK_SHIFT;
    case Modifier::Ctrl:
        return VK_CONTROL;
    case Modifier::Alt:
        return VK_MENU;
    }
    return 0;
}

// One half of a keystroke; the caller sends the other. The virtual key decides which key it is,
// and the scan code goes along for a receiver that looks at it.
INPUT KeyInput(WORD vk, bool up)
{
    INPUT input {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    // The arrows of the arrow block, not of the numeric keypad.
    const bool extended = vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN;
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

// Events of one SendInput call are not mixed with other input, so a chord stays whole. They go to
// whichever window has the focus, so the caller must have waited for the right one. A short count
// is a failure that lets the test go on.
void Send(std::vector<INPUT> inputs)
{
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size())
        ADD_FAILURE() << "SendInput sent " << sent << " of " << inputs.size() << " events (error "
                      << GetLastError() << ")";
}

// A picture of part of the screen, as 0x00RRGGBB a pixel.
std::vector<DWORD> Grab(const Rect& area)
{
    // Stays empty when a step below fails, which Differences reports as a screen that could not be
    // read.
    std::vector<DWORD> pixels;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = area.width;
    // A negative height puts the top row first, so pixel i is at column i % width and row i /
    // width, as Differences counts on.
    info.bmiHeader.biHeight = -area.height;
    info.bmiHeader.biPlanes = 1;
    // With 32 bits a pixel the rows need no padding, so the bits can be copied as one run of width
    // times height values.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        const HGDIOBJ old = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, area.width, area.height, screen, area.x, area.y, SRCCOPY)) {
            // GDI may hold drawing calls back in a batch; the copy must be finished before the
            // bits are read directly.
            GdiFlush();
            const auto* p = static_cast<const DWORD*>(bits);
            pixels.assign(p, p + static_cast<size_t>(area.width) * area.height);
        }
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Drops the unused top byte and splits the rest: 0x00A6CAF0 gives 166, 202, 240.
Rgb RgbOf(DWORD pixel)
{
    return { static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
        static_cast<std::uint8_t>(pixel) };
}

// How much of area differs from colour: empty if nothing does.
std::string Differences(const Rect& area, Rgb colour)
{
    const std::vector<DWORD> pixels = Grab(area);
    if (pixels.empty())
        return "the screen could not be read";
    // Packed in the same order as a grabbed pixel, so that each comparison below is of two whole
    // numbers. The mask there leaves out the pixel's top byte, which carries no colour.
    const DWORD want = (DWORD(colour.r) << 16) | (DWORD(colour.g) << 8) | colour.b;
    size_t wrong = 0, first = 0;
    // The count goes up at every wrong pixel, but its old value is 0 at the first alone, so that
    // one's index is kept.
    for (size_t i = 0; i < pixels.size(); ++i)
        if ((pixels[i] & 0xFFFFFF) != want && wrong++ == 0)
            first = i;
    if (!wrong)
        return {};
    // The index is turned back into a place on the screen: for an area 200 wide at 100,50, index
    // 405 is column 5 of row 2, so 105,52.
    std::ostringstream out;
    out << wrong << " of " << pixels.size() << " pixels of " << area << " are not " << colour
        << "; the first at " << area.x + static_cast<int>(first % area.width) << ","
        << area.y + static_cast<int>(first / area.width) << " is " << RgbOf(pixels[first]);
    return out.str();
}

// Drives one program process. Windows are searched for anew at each call instead of being
// remembered, because the program shows and hides them as it goes; entry_ is the exception. Where
// no window is found, the readers mostly give an empty rectangle or text, so a test waits with
// Start, WaitTestScreen or WaitInstructionBack before it measures.
class Win32Backend final : public behaviour::Backend {
public:
    ~Win32Backend() override
    {
        // A test that failed midway can leave its program running. It is ended and waited for
        // here, so that its windows do not cover the screen or hold the focus when the next test
        // starts its own.
        if (process_.hProcess) {
            if (Running()) {
                TerminateProcess(process_.hProcess, 99);
                WaitForSingleObject(process_.hProcess, 10000);
            }
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }

    bool Start() override
    {
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        // The quotes keep a path with spaces as one argument. CreateProcessW may write into the
        // command line, so it gets a string of its own.
        std::wstring command = L"\"" + programPath + L"\"";
        if (!CreateProcessW(programPath.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                nullptr, nullptr, &startup, &process_)) {
            ADD_FAILURE() << "cannot start " << Utf8(programPath) << ": error " << GetLastError();
            // Keeps the rule the other methods test: a process handle that is not null means a
            // program was started.
            process_ = {};
            return false;
        }
        // Wine's first start in a prefix starts its services too: a minute, for a loaded machine.
        const bool settled = WaitInstructionSettled(60s);
        if (!settled)
            ADD_FAILURE() << "the instruction window did not come up, with the focus, within "
                             "a minute; the program's windows:\n"
                          << Describe();
        return settled;
    }

    Rect InstructionFrame() const override
    {
        RECT r {};
        GetWindowRect(Instruction(), &r);
        return RectOf(r);
    }

    Rect ButtonInClientArea() const override
    {
        HWND window = Instruction();
        HWND button = Button(window);
        if (!button)
            return {};
        RECT r {};
        GetWindowRect(button, &r);
        // Takes the rectangle as two points, its corners, from the screen's coordinates to the
        // window's client area: with the client area's origin at 108,131, a corner at 130,200
        // becomes 22,69.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        return RectOf(r);
    }

    // 96 dots an inch is a scale of 1, so 144 gives 1.5.
    double Scale() const override { return DpiOf(Instruction()) / 96.0; }

    std::string InstructionCaption() const override { return Utf8(TextOf(Instruction())); }

    std::string ProgramName() const override
    {
        // The task bar shows a window's owner in its place.
        return Utf8(TextOf(TaskBarEntry(Instruction())));
    }

    // The focus belongs to another process's thread, which GetFocus cannot see, so that thread is
    // asked. The focus is checked for null before it is compared, or no focus and no button would
    // count as a match.
    bool ButtonFocused() const override
    {
        HWND window = Instruction();
        GUITHREADINFO info {};
        info.cbSize = sizeof info;
        return window && GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)
            && info.hwndFocus && info.hwndFocus == Button(window);
    }

    bool InstructionShown() const override { return Instruction() != nullptr; }

    std::vector<Rect> Monitors() const override
    {
        std::vector<Rect> all;
        EnumDisplayMonitors(
            nullptr, nullptr,
            [](HMONITOR, HDC, LPRECT r, LPARAM p) -> BOOL {
                reinterpret_cast<std::vector<Rect>*>(p)->push_back(RectOf(*r));
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&all));
        // The instruction window's first.
        const Rect first = MonitorOf(Instruction());
        // The other monitors keep the order the system listed them in.
        std::stable_partition(all.begin(), all.end(), [&](const Rect& m) { return m == first; });
        return all;
    }

    void MoveInstructionTo(const Rect& monitor) override
    {
        HWND window = Instruction();
        const Rect from = MonitorOf(window);
        const Rect frame = InstructionFrame();
        // The window keeps its offset within the monitor: a frame at x = 700 on a monitor at 0
        // goes to 2620 on one at 1920.
        const int x = frame.x - from.x + monitor.x;
        const int y = frame.y - from.y + monitor.y;
        SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Both are waited for: the frame at the exact place asked, and the system counting the
        // window as on that monitor.
        if (!WaitFor(
                [&] {
                    const Rect now = InstructionFrame();
                    return MonitorOf(window) == monitor && now.x == x && now.y == y;
                },
                10s))
            ADD_FAILURE() << "the instruction window did not move to " << monitor
                          << "; the program's windows:\n"
                          << Describe();
        // The program hears of the move after the system has made it.
        std::this_thread::sleep_for(300ms);
    }

    std::vector<std::uint32_t> Pixels(const Rect& area) override
    {
        const std::vector<DWORD> pixels = Grab(area);
        return { pixels.begin(), pixels.end() };
    }

    bool Minimise() override
    {
        HWND window = Instruction();
        // Taken before the message goes out, because Instruction passes over minimised windows and
        // could not find it afterwards. ActivateTaskBarEntry uses it later.
        entry_ = TaskBarEntry(window);
        // The message goes to the instruction window, but the wait is for its task bar entry to be
        // minimised; where that is the owner, the program has to pass the minimising on.
        PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        const bool down
            = WaitFor([this] { return !Instruction() && !TestScreen() && IsIconic(entry_); }, 20s);
        if (!down)
            ADD_FAILURE() << "after the frame's Minimise the program's entry is not minimised, "
                             "or a window of it is still shown:\n"
                          << Describe();
        return down;
    }

    void ActivateTaskBarEntry() override
    {
        // What the task bar does for a minimised entry it is clicked on.
        PostMessageW(entry_, WM_SYSCOMMAND, SC_RESTORE, 0);
    }

    bool WaitInstructionBack() override
    {
        const bool back = WaitInstructionSettled(20s);
        if (!back)
            ADD_FAILURE() << "the instruction window did not come back with the focus; the "
                             "program's windows:\n"
                          << Describe();
        return back;
    }

    void Continue(ContinueBy how) override
    {
        // The keys go to whatever has the focus, while the click below goes to the button's centre
        // by its place on the screen.
        if (how != ContinueBy::Click) {
            Press(how == ContinueBy::Space ? Key::Space : Key::Return);
            return;
        }
        RECT r {};
        GetWindowRect(Button(Instruction()), &r);
        Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    bool WaitTestScreen() override
    {
        const bool shown = WaitFor(
            [this] {
                HWND screen = TestScreen();
                // Having the focus is not enough: the frame must equal the whole monitor, task bar
                // included, so a screen still being sized keeps the wait going.
                return screen && GetForegroundWindow() == screen
                    && TestScreenFrame() == MonitorOf(screen);
            },
            20s);
        if (!shown)
            ADD_FAILURE() << "no test screen with the focus over its monitor within 20 s; the "
                             "program's windows:\n"
                          << Describe();
        return shown;
    }

    Rect TestScreenFrame() const override
    {
        RECT r {};
        GetWindowRect(TestScreen(), &r);
        return RectOf(r);
    }

    // Follows the test screen once it is up, and the instruction window before that.
    Rect Monitor() const override
    {
        HWND screen = TestScreen();
        return MonitorOf(screen ? screen : Instruction());
    }

    bool TestScreenFramed() const override
    {
        // One bit of these is enough to count as framed, so a thin border without a title bar does
        // too.
        return StyleOf(TestScreen()) & (WS_CAPTION | WS_THICKFRAME | WS_BORDER | WS_DLGFRAME);
    }

    ::testing::AssertionResult Shows(const Rect& area, Rgb colour) override
    {
        // Keeps the latest difference, so that a timeout tells what was still wrong at the last
        // look. Polling is needed because the program paints some time after the key that asked
        // for it.
        std::string last;
        if (WaitFor([&] { return (last = Differences(area, colour)).empty(); }, 10s))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "after 10 s " << last;
    }

    ::testing::AssertionResult Keeps(const Rect& area, Rgb colour) override
    {
        // The opposite of Shows: the first wrong picture fails at once. The area is looked at
        // before the clock, so at least once, then about every 30 ms.
        const auto end = Clock::now() + 300ms;
        do {
            if (const std::string wrong = Differences(area, colour); !wrong.empty())
                return ::testing::AssertionFailure() << wrong;
            std::this_thread::sleep_for(30ms);
        } while (Clock::now() < end);
        return ::testing::AssertionSuccess();
    }

    // Modifiers go down in the order given and come up in reverse: Ctrl and Shift give Ctrl down,
    // Shift down, key down, key up, Shift up, Ctrl up. All go in one Send, so nothing is left held
    // between calls.
    void Press(Key key, const std::vector<Modifier>& modifiers = {}) override
    {
        std::vector<INPUT> inputs;
        for (const Modifier m : modifiers)
            inputs.push_back(KeyInput(VirtualKey(m), false));
        inputs.push_back(KeyInput(VirtualKey(key), false));
        inputs.push_back(KeyInput(VirtualKey(key), true));
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
            inputs.push_back(KeyInput(VirtualKey(*m), true));
        Send(inputs);
    }

    // Key-downs with no key-up between them are what a keyboard's auto-repeat produces. With
    // repeats = 5 the program gets five downs over some 200 ms, then a single up.
    void Hold(Key key, int repeats) override
    {
        for (int i = 0; i < repeats; ++i) {
            Send({ KeyInput(VirtualKey(key), false) });
            std::this_thread::sleep_for(40ms);
        }
        Send({ KeyInput(VirtualKey(key), true) });
    }

    void Close(CloseBy how) override
    {
        HWND screen = TestScreen();
        // The two posted closes go to this window. Alt+F4 is real input and goes to the window
        // with the focus instead. Posting does not wait for an answer, so a program that refuses
        // or ends cannot block the test.
        HWND target = screen ? screen : Instruction();
        switch (how) {
        case CloseBy::AltF4:
            Send({ KeyInput(VK_MENU, false), KeyInput(VK_F4, false), KeyInput(VK_F4, true),
                KeyInput(VK_MENU, true) });
            break;
        case CloseBy::WindowMenu:
            PostMessageW(target, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case CloseBy::Request:
            PostMessageW(target, WM_CLOSE, 0, 0);
            break;
        }
    }

    bool Running() const override
    {
        // A wait of 0 ms only asks. Unlike the exit code, it cannot take a program that ended with
        // 259, STILL_ACTIVE, for one still running.
        return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
    }

    ::testing::AssertionResult EndsCleanly() override
    {
        if (!process_.hProcess)
            return ::testing::AssertionFailure() << "the program never started";
        if (WaitForSingleObject(process_.hProcess, 20000) != WAIT_OBJECT_0)
            return ::testing::AssertionFailure()
                << "the program still runs after 20 s; its windows:\n"
                << Describe();
        DWORD status = 0;
        GetExitCodeProcess(process_.hProcess, &status);
        if (status != 0)
            return ::testing::AssertionFailure() << "the program ended with status " << status;
        // Hidden windows count too. The process handle is still open here, so the system cannot
        // have given the process id to another program, whose windows would then be found.
        if (!Windows(false).empty())
            return ::testing::AssertionFailure() << "windows are left:\n" << Describe();
        return ::testing::AssertionSuccess();
    }

private:
    // Both handles in it are owned by this object and closed in the destructor.
    PROCESS_INFORMATION process_ {};
    HWND entry_ = nullptr; // the task bar entry's window, once minimised

    // A user acts once the instruction window is up, has the focus and stands where it stays:
    // it has not moved for 200 ms.
    bool WaitInstructionSettled(std::chrono::milliseconds timeout) const
    {
        // Starts as an empty rectangle, so the first real frame differs from it and starts the 200
        // ms afresh.
        RECT last {};
        auto stillSince = Clock::now();
        return WaitFor(
            [&] {
                HWND w = Instruction();
                if (!w || GetForegroundWindow() != w)
                    return false;
                RECT r {};
                GetWindowRect(w, &r);
                if (!EqualRect(&r, &last)) {
                    last = r;
                    stillSince = Clock::now();
                }
                return Clock::now() - stillSince > 200ms;
            },
            timeout);
    }

    // The window the task bar shows for window: its owner where it has one.
    static HWND TaskBarEntry(HWND window)
    {
        HWND owner = window ? GetWindow(window, GW_OWNER) : nullptr;
        return owner ? owner : window;
    }

    // The program's top-level windows, the shown ones only unless all is asked.
    std::vector<HWND> Windows(bool shownOnly = true) const
    {
        // EnumWindows takes a plain function, which cannot capture, so what to look for and what
        // was found travel through its one parameter.
        struct Search {
            DWORD pid;
            bool shownOnly;
            std::vector<HWND> found;
        } search { process_.dwProcessId, shownOnly, {} };
        // Without a program the id is 0, which must not be searched for.
        if (!process_.hProcess)
            return {};
        EnumWindows(
            [](HWND w, LPARAM p) -> BOOL {
                auto& s = *reinterpret_cast<Search*>(p);
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                if (pid == s.pid && (!s.shownOnly || IsWindowVisible(w)))
                    s.found.push_back(w);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // The shown window with a title bar, and the shown one without that fills its monitor.
    HWND Instruction() const
    {
        // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be set: a window with a
        // border alone has no title bar. Minimised windows still count as visible and are left out
        // by name. The width rules out a shown window of no size, such as an owner that exists for
        // the task bar.
        for (HWND w : Windows())
            if ((StyleOf(w) & WS_CAPTION) == WS_CAPTION && !IsIconic(w)
                && InstructionFrameOf(w).width > 0)
                return w;
        return nullptr;
    }
    static Rect InstructionFrameOf(HWND w)
    {
        RECT r {};
        GetWindowRect(w, &r);
        return RectOf(r);
    }

    HWND TestScreen() const
    {
        // Neither bit of WS_CAPTION may be set here. That the window fills its monitor is not
        // checked at this point; WaitTestScreen compares the two.
        for (HWND w : Windows())
            if ((StyleOf(w) & WS_POPUP) && !(StyleOf(w) & WS_CAPTION)
                && InstructionFrameOf(w).width > 1)
                return w;
        return nullptr;
    }

    static HWND Button(HWND window)
    {
        HWND found = nullptr;
        EnumChildWindows(
            window,
            [](HWND child, LPARAM p) -> BOOL {
                if (ClassOf(child) == L"Button") {
                    *reinterpret_cast<HWND*>(p) = child;
                    // Ends the search, so the first button found is the answer.
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }

    // The monitor's full area, not the work area that leaves out the task bar. A window across two
    // monitors belongs to the one that holds more of it.
    static Rect MonitorOf(HWND window)
    {
        MONITORINFO info {};
        info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
        return RectOf(info.rcMonitor);
    }

    static void Click(int x, int y)
    {
        // Absolute positions are on a 0..65535 scale over the whole virtual screen.
        const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        // The virtual screen can start left of or above 0, when a monitor stands there, so its
        // origin is subtracted below. The last pixel must land on 65535, hence the size less one:
        // on a width of 3840 from 0, x = 1920 becomes 32776.
        const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
        const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
        INPUT inputs[3] {};
        for (INPUT& input : inputs) {
            input.type = INPUT_MOUSE;
            input.mi.dx = MulDiv(x - left, 65535, width - 1);
            input.mi.dy = MulDiv(y - top, 65535, height - 1);
            input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
        }
        inputs[0].mi.dwFlags |= MOUSEEVENTF_MOVE;
        inputs[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
        inputs[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
        // The pointer arrives first and the button goes down after a pause, so the program has
        // seen it there before the press. All three events carry the position, so a pointer moved
        // meanwhile is put back.
        Send({ inputs[0] });
        std::this_thread::sleep_for(100ms);
        Send({ inputs[1], inputs[2] });
    }

    // For failure messages: a line for each top-level window of the program, hidden ones too,
    // since a window in the wrong state is often the reason for the failure. Only the style is in
    // hex; the stream goes back to decimal for the next rectangle.
    std::string Describe() const
    {
        std::ostringstream out;
        for (HWND w : Windows(false)) {
            RECT r {};
            GetWindowRect(w, &r);
            out << "    " << Utf8(ClassOf(w)) << " \"" << Utf8(TextOf(w)) << "\" " << RectOf(r)
                << (IsWindowVisible(w) ? " shown" : " hidden") << (IsIconic(w) ? " minimised" : "")
                << (GetForegroundWindow() == w ? " foreground" : "") << " style " << std::hex
                << StyleOf(w) << std::dec << "\n";
        }
        return out.str();
    }
};

// Handed to SetBackend in wmain, so that the suite can make a backend for each test without
// knowing this class.
std::unique_ptr<behaviour::Backend> MakeWin32Backend()
{
    return std::make_unique<Win32Backend>();
}

// Pixels as they are: a program that is not aware of resolutions would be shown and read
// scaled. Windows 10 1703 has per-monitor awareness v2; Vista the system's.
void BeAwareOfResolutions()
{
    using SetContextFunction = BOOL(WINAPI*)(HANDLE);
    // Found at run time, as in DpiOf. Where it is missing or refuses the value, the older call
    // below takes its place.
    const auto setContext = reinterpret_cast<SetContextFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    if (!setContext || !setContext(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4))))
        SetProcessDPIAware();
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Collects what GoogleTest is to see: the program's own name and the arguments not used here.
    // A --program with no path after it ends up there too.
    std::vector<std::wstring> rest { argv[0] };
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--program") == 0 && i + 1 < argc)
            programPath = argv[++i];
        else
            rest.emplace_back(argv[i]);
    }
    // The option wins over the environment, and a variable set to nothing counts as not set.
    if (programPath.empty())
        if (const char* fromEnvironment = std::getenv("DEADPIXELS_EXE");
            fromEnvironment && *fromEnvironment)
            programPath = Wide(fromEnvironment);
    if (programPath.empty()) {
        std::wstring self(argv[0]);
        // Keeps the folder with its last separator: bin\behaviour_tests.exe gives
        // bin\deadpixels.exe. With no separator find_last_of returns npos, which plus one wraps to
        // 0, so the bare name is left.
        programPath = self.substr(0, self.find_last_of(L"\\/") + 1) + L"deadpixels.exe";
    }
    // Checked once here, so that a wrong path gives one message and status 2 instead of a failure
    // in every test.
    if (GetFileAttributesW(programPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::cerr << "behaviour_tests: no program at " << Utf8(programPath)
                  << " (give it with --program PATH, or DEADPIXELS_EXE)\n";
        return 2;
    }
    // Has to come before anything measures a window or the screen, or the first numbers could be
    // scaled ones.
    BeAwareOfResolutions();
    behaviour::SetBackend(MakeWin32Backend);

    // Filled completely before pointers into it are taken below: a growing vector moves its
    // strings, which would leave those pointers dangling. It must also outlive the test run's use
    // of them.
    std::vector<std::string> utf8;
    for (const auto& a : rest)
        utf8.push_back(Utf8(a));
    std::vector<char*> args;
    for (auto& a : utf8)
        args.push_back(a.data());
    int count = static_cast<int>(args.size());
    ::testing::InitGoogleTest(&count, args.data());
    std::cout << "behaviour_tests: the program is " << Utf8(programPath) << "\n";
    return RUN_ALL_TESTS();
}
