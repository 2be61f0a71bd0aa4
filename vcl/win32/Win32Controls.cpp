// Labels and buttons on Win32: the system's STATIC and BUTTON controls inside the form's window,
// at the form's resolution, each with a font that can show its text.

#include "vcl/win32/Win32Widgetset.h"

#include <array>
#include <cwchar>
#include <cwctype>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace {

// Where the named face cannot show a text, these can, in this order: the TrueType successor of
// "MS Sans Serif" on Windows, then faces of the same metrics that Windows and Wine have.
constexpr std::array<const wchar_t*, 4> FallbackFaces {
    L"Microsoft Sans Serif",
    L"Arial",
    L"Liberation Sans",
    L"Tahoma",
};

bool IsBitmapFont(const TEXTMETRICW& metrics)
{
    return !(metrics.tmPitchAndFamily & (TMPF_TRUETYPE | TMPF_VECTOR));
}

// Whether the font selected into `dc` has every letter of `text` at the height asked. A bitmap
// face has only its own sizes and its own code page: "MS Sans Serif" outside Russian locales has
// no Cyrillic at all, and in Wine none at 24 pixels.
bool Shows(HDC dc, std::wstring_view text, int height)
{
    TEXTMETRICW metrics {};
    if (!GetTextMetricsW(dc, &metrics))
        return false;
    if (IsBitmapFont(metrics)) {
        const int got
            = height < 0 ? metrics.tmHeight - metrics.tmInternalLeading : metrics.tmHeight;
        if (got != (height < 0 ? -height : height))
            return false;
        CHARSETINFO charset {};
        const auto id = static_cast<DWORD_PTR>(GetTextCharset(dc));
        if (!TranslateCharsetInfo(reinterpret_cast<DWORD*>(id), &charset, TCI_SRCCHARSET))
            return false;
        BOOL lost = FALSE;
        WideCharToMultiByte(charset.ciACP, WC_NO_BEST_FIT_CHARS, text.data(),
            static_cast<int>(text.size()), nullptr, 0, nullptr, &lost);
        return !lost;
    }
    std::vector<WORD> glyphs(text.size());
    if (GetGlyphIndicesW(dc, text.data(), static_cast<int>(text.size()), glyphs.data(),
            GGI_MARK_NONEXISTING_GLYPHS)
        == GDI_ERROR)
        return false;
    for (size_t i = 0; i < glyphs.size(); ++i)
        if (glyphs[i] == 0xFFFF && !iswspace(text[i]))
            return false;
    return true;
}

LOGFONTW LogFont(const TFont& font, int height, const wchar_t* face, BYTE quality = DEFAULT_QUALITY)
{
    LOGFONTW log {};
    log.lfHeight = height;
    log.lfWeight = (font.Style & fsBold) ? FW_BOLD : FW_NORMAL;
    log.lfItalic = (font.Style & fsItalic) ? TRUE : FALSE;
    log.lfUnderline = (font.Style & fsUnderline) ? TRUE : FALSE;
    log.lfStrikeOut = (font.Style & fsStrikeOut) ? TRUE : FALSE;
    log.lfCharSet = font.Charset;
    log.lfOutPrecision = OUT_DEFAULT_PRECIS;
    log.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    log.lfQuality = quality;
    log.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
    wcsncpy(log.lfFaceName, face, LF_FACESIZE - 1);
    return log;
}

// How heavy the strokes of `text` look in the font selected into `dc`: drawn black on white, its
// near-black pixels per stroke a row crosses. Smoothing's pale edges do not count: the eye reads
// a stem of one dark column and a pale one as a thin stem.
double StrokeWeight(HDC dc, std::wstring_view text)
{
    SIZE size {};
    if (!GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size)
        || size.cx <= 0 || size.cy <= 0)
        return 0;
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(dc);
    double weight = 0;
    if (bitmap && memory && bits) {
        const HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
        const HGDIOBJ oldFont = SelectObject(memory, GetCurrentObject(dc, OBJ_FONT));
        PatBlt(memory, 0, 0, size.cx, size.cy, WHITENESS);
        SetTextColor(memory, 0);
        SetBkMode(memory, TRANSPARENT);
        TextOutW(memory, 0, 0, text.data(), static_cast<int>(text.size()));
        GdiFlush();
        const auto* pixels = static_cast<const DWORD*>(bits);
        long dark = 0, strokes = 0;
        for (long y = 0; y < size.cy; ++y) {
            bool inStroke = false;
            for (long x = 0; x < size.cx; ++x) {
                const bool ink = (pixels[y * size.cx + x] >> 8 & 0xFF) < 110;
                dark += ink;
                strokes += ink && !inStroke;
                inStroke = ink;
            }
        }
        weight = strokes ? static_cast<double>(dark) / static_cast<double>(strokes) : 0;
        SelectObject(memory, oldFont);
        SelectObject(memory, oldBitmap);
    }
    if (memory)
        DeleteDC(memory);
    if (bitmap)
        DeleteObject(bitmap);
    return weight;
}

// Whether the bold font selected into `dc` draws `text` visibly heavier than the same face's
// regular: half a pixel more per stroke. Where a face's bold stems come out at about a pixel and
// a half, smoothing draws them as one dark column and a pale one, and the bold reads as regular
// (Liberation Sans at 11 pixels under Wine); the next face may keep its weight.
bool ShowsBold(HDC dc, std::wstring_view text, const LOGFONTW& bold)
{
    LOGFONTW regularLog = bold;
    regularLog.lfWeight = FW_NORMAL;
    HFONT regular = CreateFontIndirectW(&regularLog);
    if (!regular)
        return true;
    const double heavy = StrokeWeight(dc, text);
    const HGDIOBJ previous = SelectObject(dc, regular);
    const double light = StrokeWeight(dc, text);
    SelectObject(dc, previous);
    DeleteObject(regular);
    return heavy >= light + 0.5;
}

UINT DpiOfParent(const TControl& control)
{
    const TControl* parent = control.GetParent();
    return win32::DpiOf(parent && parent->HandleAllocated() ? parent->Handle()->window : nullptr);
}

std::wstring TextOf(HWND window)
{
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

void ApplyFont(TControl& control)
{
    TWSHandle& handle = *control.Handle();
    const HFONT font
        = win32::MakeFont(handle.fontSpec, TextOf(handle.window), DpiOfParent(control));
    SendMessageW(handle.window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (handle.font)
        DeleteObject(handle.font);
    handle.font = font;
}

TWSHandle* CreateChild(
    TControl& control, TWSHandle* parent, const wchar_t* windowClass, DWORD style, int id)
{
    if (!parent || !parent->window)
        throw std::logic_error(control.Name() + " has no form window to go into");
    auto* handle = new TWSHandle;
    handle->fontSpec = control.EffectiveFont();
    handle->textColor = win32::ColorRef(handle->fontSpec.Color);
    handle->window = CreateWindowExW(0, windowClass, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
        parent->window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), win32::Instance(),
        nullptr);
    if (!handle->window) {
        const std::string error = win32::LastError();
        delete handle;
        throw std::runtime_error("cannot make the window of " + control.Name() + ": " + error);
    }
    win32::SetControlOf(handle->window, &control);
    return handle;
}

} // namespace

HFONT win32::MakeFont(const TFont& font, std::wstring_view text, UINT dpi)
{
    // Negative: the letters' height; positive: the cell's, as in LOGFONT itself.
    const int height = font.Height < 0 ? -Scale(-font.Height, dpi) : Scale(font.Height, dpi);
    const std::wstring named = Wide(font.Name);
    HDC dc = GetDC(nullptr);
    HFONT chosen = nullptr;
    std::vector<const wchar_t*> faces { named.c_str() };
    faces.insert(faces.end(), FallbackFaces.begin(), FallbackFaces.end());
    // The first face that shows every letter and, where bold is asked, shows it bold; failing
    // that, the first that shows every letter, in whatever weight it draws. A bold that smoothing
    // thins may keep its weight unsmoothed, as a bitmap face is drawn: Liberation Sans Bold at 17
    // pixels under Wine has stems of three pixels so, of two dark pixels and a pale one smoothed.
    const bool bold = font.Style & fsBold;
    HFONT legible = nullptr;
    for (const wchar_t* face : faces) {
        for (const BYTE quality : { BYTE(DEFAULT_QUALITY), BYTE(NONANTIALIASED_QUALITY) }) {
            if (quality != DEFAULT_QUALITY && !bold)
                break;
            const LOGFONTW log = LogFont(font, height, face, quality);
            HFONT candidate = CreateFontIndirectW(&log);
            if (!candidate)
                continue;
            const HGDIOBJ previous = SelectObject(dc, candidate);
            const bool shows = Shows(dc, text, height);
            const bool weight = shows && (!bold || ShowsBold(dc, text, log));
            SelectObject(dc, previous);
            if (weight) {
                chosen = candidate;
                break;
            }
            if (shows && !legible)
                legible = candidate;
            else
                DeleteObject(candidate);
        }
        if (chosen)
            break;
    }
    ReleaseDC(nullptr, dc);
    if (chosen && legible)
        DeleteObject(legible);
    else if (!chosen)
        chosen = legible;
    if (!chosen) {
        // No face has it all: the named one shows what it can.
        const LOGFONTW log = LogFont(font, height, named.c_str());
        chosen = CreateFontIndirectW(&log);
    }
    return chosen;
}

void win32::PlaceChild(TControl& control)
{
    TWSHandle& handle = *control.Handle();
    const UINT dpi = DpiOfParent(control);
    SetWindowPos(handle.window, nullptr, Scale(control.GetLeft(), dpi),
        Scale(control.GetTop(), dpi), Scale(control.GetWidth(), dpi),
        Scale(control.GetHeight(), dpi), SWP_NOZORDER | SWP_NOACTIVATE);
    ApplyFont(control);
}

void TWSControl::DestroyHandle(TControl& control)
{
    TWSHandle* handle = control.Handle();
    if (!handle)
        return;
    // A child's window may have gone with its form's already.
    if (handle->window && IsWindow(handle->window)
        && win32::ControlOf(handle->window) == &control) {
        win32::SetControlOf(handle->window, nullptr);
        DestroyWindow(handle->window);
    }
    if (handle->font)
        DeleteObject(handle->font);
    if (handle->brush)
        DeleteObject(handle->brush);
    delete handle;
}

void TWSControl::SetBounds(TControl& control)
{
    TWSHandle& handle = *control.Handle();
    if (control.GetParent()) {
        win32::PlaceChild(control);
        return;
    }
    // A form: at once while it is shown normally, otherwise at its next show.
    auto& form = static_cast<TForm&>(control);
    if (handle.showing && handle.shown == TWSShow::Normal)
        win32::PlaceForm(form);
}

void TWSControl::SetText(TControl& control, const std::string& text)
{
    TWSHandle& handle = *control.Handle();
    SetWindowTextW(handle.window, win32::Wide(text).c_str());
    // Another text may need another face.
    if (control.GetParent())
        ApplyFont(control);
}

void TWSControl::SetFont(TControl& control, const TFont& font)
{
    TWSHandle& handle = *control.Handle();
    handle.fontSpec = font;
    handle.textColor = win32::ColorRef(font.Color);
    if (control.GetParent()) {
        ApplyFont(control);
        InvalidateRect(handle.window, nullptr, TRUE);
    }
}

void TWSControl::ShowHide(TControl& control, bool visible)
{
    ShowWindow(control.Handle()->window, visible ? SW_SHOW : SW_HIDE);
}

TWSHandle* TWSLabel::CreateHandle(TLabel& label, TWSHandle* parent)
{
    // SS_NOPREFIX: plain text, an ampersand is an ampersand. A static control never takes the
    // focus.
    return CreateChild(label, parent, L"STATIC",
        SS_NOPREFIX | (label.WordWrap() ? SS_LEFT : SS_LEFTNOWORDWRAP), 0);
}

void TWSLabel::SetWordWrap(TLabel& label, bool wordWrap)
{
    HWND window = label.Handle()->window;
    auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    style = (style & ~static_cast<DWORD>(SS_TYPEMASK)) | (wordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP);
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style));
    InvalidateRect(window, nullptr, TRUE);
}

TWSHandle* TWSButton::CreateHandle(TButton& button, TWSHandle* parent)
{
    // The form's first button is its default one, IDOK, which the dialog keys press on Enter;
    // any later one is a plain button.
    const bool first = !GetDlgItem(parent ? parent->window : nullptr, IDOK);
    static int next = 100;
    return CreateChild(button, parent, L"BUTTON",
        WS_TABSTOP | (first ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), first ? IDOK : next++);
}
