// The Win32 widgetset's parts that need no display: text between UTF-8 and Windows' UTF-16,
// colours, and the choice of a font that shows the text.

#include "vcl/win32/Win32Widgetset.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(Win32Text, Utf8AndUtf16BothWays)
{
    const struct {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        { "", L"" }, { "ESC", L"ESC" },
        { "Продолжить", L"\u041f\u0440\u043e\u0434\u043e\u043b\u0436\u0438\u0442\u044c" },
        { "a\xF0\x9F\x98\x80z", L"a\U0001F600z" }, // outside the BMP: a surrogate pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win32::Wide(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(win32::Utf8(c.wide), c.utf8) << c.utf8;
    }
}

TEST(Win32Colors, FixedAsTheyAreSystemOnesFromTheDesktop)
{
    const struct {
        TColor color;
        COLORREF expected;
    } cases[] = {
        { clRed, 0x0000FF },
        { clSkyBlue, 0xF0CAA6 },
        { clBtnFace, GetSysColor(COLOR_BTNFACE) },
        { clWindowText, GetSysColor(COLOR_WINDOWTEXT) },
        { clWindow, GetSysColor(COLOR_WINDOW) },
        { clBtnText, GetSysColor(COLOR_BTNTEXT) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(win32::ColorRef(c.color), c.expected) << std::hex << c.color;
}

// The face the font ended up with, and whether it has a glyph for every letter of the text.
struct FontLook {
    std::wstring face;
    bool hasAll;
    int letterHeight;
};

FontLook Look(HFONT font, const std::wstring& text)
{
    HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    std::vector<WORD> glyphs(text.size());
    GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
        GGI_MARK_NONEXISTING_GLYPHS);
    bool hasAll = true;
    for (WORD g : glyphs)
        hasAll = hasAll && g != 0xFFFF;
    TEXTMETRICW metrics {};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    DeleteDC(dc);
    return { face, hasAll, metrics.tmHeight - metrics.tmInternalLeading };
}

TEST(Win32Fonts, AFaceThatShowsTheTextAtTheScaledHeight)
{
    const std::wstring cyrillic
        = L"\u0421\u0442\u0440\u0435\u043b\u043e\u0447\u043a\u0430\u043c\u0438";
    const struct {
        const char* name;
        const char* face;
        int height;
        UINT dpi;
        int letterHeight;
    } cases[] = {
        { "design's face", "MS Sans Serif", -24, 96, 24 },
        { "design's face at 144 dpi", "MS Sans Serif", -24, 144, 36 },
        // A symbol face without a single Cyrillic letter: one of the fallbacks shows them.
        { "face without Cyrillic", "Marlett", -24, 96, 24 },
        { "face the system lacks", "No Such Face", -11, 96, 11 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFont font;
        font.Name = c.face;
        font.Height = c.height;
        font.Style = fsBold;
        const HFONT made = win32::MakeFont(font, cyrillic, c.dpi);
        ASSERT_NE(made, nullptr);
        const FontLook look = Look(made, cyrillic);
        DeleteObject(made);
        EXPECT_TRUE(look.hasAll) << win32::Utf8(look.face);
        EXPECT_NE(look.face, L"Marlett");
        EXPECT_NEAR(look.letterHeight, c.letterHeight, 1) << win32::Utf8(look.face);
    }
}

// The functions newer than Windows 7, replaced for each case as each Windows has them (Wine has
// them all): the resolution and the icon sizes still come out right without them.
UINT WINAPI DpiForWindow144(HWND)
{
    return 144;
}
UINT WINAPI DpiForWindowUnknown(HWND)
{
    return 0;
}
HRESULT WINAPI DpiForMonitor120(HMONITOR, int, UINT* x, UINT* y)
{
    *x = *y = 120;
    return S_OK;
}
HRESULT WINAPI DpiForMonitorFails(HMONITOR, int, UINT*, UINT*)
{
    return E_INVALIDARG;
}
int WINAPI MetricsForDpiDoubled(int index, UINT)
{
    return 2 * GetSystemMetrics(index);
}

class Win32Fallbacks : public ::testing::Test {
protected:
    void TearDown() override { win32::SetNewer(win32::LookUpNewer()); }
};

TEST_F(Win32Fallbacks, EachWindowsGetsTheResolutionFromWhatItHas)
{
    HDC screen = GetDC(nullptr);
    const UINT system = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
    const struct {
        const char* windows;
        win32::NewerFunctions functions;
        UINT dpi;
    } cases[] = {
        { "10 1607 and later: the window's own", { DpiForWindow144, nullptr, DpiForMonitor120 },
            144 },
        { "a window GetDpiForWindow cannot tell: the monitor's",
            { DpiForWindowUnknown, nullptr, DpiForMonitor120 }, 120 },
        { "8.1 and 10 before 1607: the monitor's", { nullptr, nullptr, DpiForMonitor120 }, 120 },
        { "a monitor that cannot tell: the screen's", { nullptr, nullptr, DpiForMonitorFails },
            system },
        { "7 and 8: the screen's", {}, system },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windows);
        win32::SetNewer(c.functions);
        EXPECT_EQ(win32::DpiOf(GetDesktopWindow()), c.dpi);
    }
    // No window at all: the design's own resolution.
    EXPECT_EQ(win32::DpiOf(nullptr), 96u);
}

TEST_F(Win32Fallbacks, MetricsAtAResolutionWithAndWithoutGetSystemMetricsForDpi)
{
    HDC screen = GetDC(nullptr);
    const int system = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    const int small = GetSystemMetrics(SM_CXSMICON);
    // Without the function: the system's metric scaled from the system's resolution.
    win32::SetNewer({});
    EXPECT_EQ(win32::MetricAt(SM_CXSMICON, static_cast<UINT>(system)), small);
    EXPECT_EQ(win32::MetricAt(SM_CXSMICON, static_cast<UINT>(2 * system)), 2 * small);
    EXPECT_EQ(win32::MetricAt(SM_CXICON, static_cast<UINT>(system * 3 / 2)),
        MulDiv(GetSystemMetrics(SM_CXICON), 3, 2));
    // With it: what it says.
    win32::SetNewer({ nullptr, MetricsForDpiDoubled, nullptr });
    EXPECT_EQ(win32::MetricAt(SM_CXSMICON, 96), 2 * small);
}

int IconWidth(HICON icon)
{
    ICONINFO info {};
    if (!icon || !GetIconInfo(icon, &info))
        return 0;
    BITMAP bitmap {};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}

TEST(Win32Icons, EachResolutionGetsThePictureOfItsOwnSize)
{
    // The test program carries the program's icon as resource 1: at each resolution from 100 %
    // to 200 % the small and the big icon come at that resolution's size, each loaded once.
    for (const UINT dpi : { 96u, 120u, 144u, 192u }) {
        for (const int which : { ICON_SMALL, ICON_BIG }) {
            SCOPED_TRACE(std::to_string(dpi) + (which == ICON_BIG ? " big" : " small"));
            const HICON icon = win32::ApplicationIcon(which, dpi);
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(
                IconWidth(icon), win32::MetricAt(which == ICON_BIG ? SM_CXICON : SM_CXSMICON, dpi));
            EXPECT_EQ(win32::ApplicationIcon(which, dpi), icon);
        }
    }
}

TEST(Win32Wakes, EndOnceAWakeFindsNothingNewAndWithinTheLimit)
{
    // After a show or a hide under Wine: 10, 30 and 60 ms whatever happens; then every 50 ms
    // while messages still come between two wakes, the last one at 4.5 s at the latest.
    struct Case {
        int wakes;
        UINT elapsed;
        bool active;
        UINT next;
    };
    const Case cases[] = {
        // clang-format off
        { 1, 10, false, 20 },
        { 2, 30, false, 30 },
        { 1, 10, true, 20 },
        { 3, 60, false, 0 }, // the first quiet wake after the fixed ones ends them
        { 3, 60, true, 50 },
        { 40, 2010, true, 50 },
        { 40, 2010, false, 0 },
        { 90, 4460, true, 0 }, // busy to the end: no wake beyond the limit
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wakes) + " wakes, " + std::to_string(c.elapsed) + " ms"
            + (c.active ? ", active" : ""));
        EXPECT_EQ(win32::NextWakeDelay(c.wakes, c.elapsed, c.active), c.next);
    }
    // Busy all along, the wakes still end, having covered about the 4.5 s of before.
    UINT elapsed = 10;
    int wakes = 0;
    while (const UINT next = win32::NextWakeDelay(++wakes, elapsed, true))
        elapsed += next;
    EXPECT_EQ(elapsed, 4460u);
}

TEST(Win32Functions, LookedUpAsTheSystemHasThem)
{
    // Wine has every one of them; Windows 7 none, and the program still loads there, for it
    // imports none of them.
    const win32::NewerFunctions found = win32::LookUpNewer();
    EXPECT_EQ(reinterpret_cast<void*>(found.getDpiForWindow),
        reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    EXPECT_NE(found.getDpiForWindow, nullptr) << "Wine 8 has GetDpiForWindow";
    EXPECT_NE(found.getDpiForMonitor, nullptr) << "Wine 8's shcore has GetDpiForMonitor";
}

} // namespace
