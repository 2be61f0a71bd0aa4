// What the widgetset asks of Windows that Windows 7 does not have: looked up at run time, with
// the fallback each needs. The program imports nothing newer than Windows 7, so that it loads on
// every Windows from 7 SP1 on (the import check in tests/windows holds it to that).

#include "vcl/win32/Win32Widgetset.h"

namespace {

// GetDpiForMonitor's MDT_EFFECTIVE_DPI: the resolution the user's scale setting gives the
// monitor.
constexpr int EffectiveDpi = 0;

template <class Function> void LookUp(Function& slot, HMODULE module, const char* name)
{
    slot = module
        ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
        : nullptr;
}

win32::NewerFunctions& Functions()
{
    static win32::NewerFunctions functions = win32::LookUpNewer();
    return functions;
}

} // namespace

namespace win32 {

NewerFunctions LookUpNewer()
{
    NewerFunctions found;
    // user32 is loaded in every program with windows; shcore only from Windows 8.1 on, and then
    // only from the system's own folder (no program folder gets to offer one). Windows 7
    // without its 2011 loader update refuses that flag: no shcore there either way.
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    LookUp(found.getDpiForWindow, user32, "GetDpiForWindow");
    LookUp(found.getSystemMetricsForDpi, user32, "GetSystemMetricsForDpi");
    static const HMODULE shcore
        = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    LookUp(found.getDpiForMonitor, shcore, "GetDpiForMonitor");
    return found;
}

const NewerFunctions& Newer()
{
    return Functions();
}

void SetNewer(const NewerFunctions& functions)
{
    Functions() = functions;
}

UINT DpiOf(HWND window)
{
    if (!window)
        return 96;
    const NewerFunctions& newer = Newer();
    if (newer.getDpiForWindow)
        if (const UINT dpi = newer.getDpiForWindow(window))
            return dpi;
    if (newer.getDpiForMonitor) {
        UINT x = 0, y = 0;
        const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
        if (SUCCEEDED(newer.getDpiForMonitor(monitor, EffectiveDpi, &x, &y)) && x)
            return x;
    }
    int dpi = 0;
    if (HDC screen = GetDC(nullptr)) {
        dpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

int MetricAt(int index, UINT dpi)
{
    if (const auto forDpi = Newer().getSystemMetricsForDpi)
        return forDpi(index, dpi);
    // GetSystemMetrics answers at the system's resolution, the screen's.
    int system = 96;
    if (HDC screen = GetDC(nullptr)) {
        system = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
    }
    return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), system > 0 ? system : 96);
}

} // namespace win32
