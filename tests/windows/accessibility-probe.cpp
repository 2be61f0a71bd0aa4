// What a screen reader is told of the program's instruction window, asked from another process as
// Narrator and NVDA ask it: Active Accessibility's objects for the window (OBJID_WINDOW) and its
// client area (OBJID_CLIENT), through AccessibleObjectFromWindow. Prints "name=value" lines in
// UTF-8, for the Wine tests (tests/wine/ScreenReaderTest.cpp):
//
//   window.role=9            the window object's role (ROLE_SYSTEM_WINDOW)
//   client.role=18           the client area's role (ROLE_SYSTEM_DIALOG), or "error 0x..."
//   client.name=...          its name, description
//   client.description=...
//   client.children=2        its child count, then each child's role and name where the client
//   child.1.role=...         object hands one out
//   child.1.name=...
//
// The instruction window is the shown top-level window of the layer's form class that holds
// other windows. Status 0 with every line printed; 1 if there is no such window or no client
// object for it (the reason on stderr).

#include "ProbeOutput.h"

#include <objbase.h>
#include <oleacc.h>
#include <string>
#include <windows.h>

namespace {

using probe::Line;
using probe::Write;

std::wstring Hex(long code)
{
    wchar_t text[16];
    wsprintfW(text, L"0x%08lx", static_cast<unsigned long>(code));
    return text;
}

int Fail(const std::wstring& what, long code)
{
    Write(STD_ERROR_HANDLE, what + L" (" + Hex(code) + L")\n");
    return 1;
}

VARIANT Child(long id)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

std::wstring Role(IAccessible* object, long id)
{
    VARIANT role;
    VariantInit(&role);
    const HRESULT hr = object->get_accRole(Child(id), &role);
    if (FAILED(hr))
        return L"error " + Hex(hr);
    const std::wstring text = role.vt == VT_I4 ? std::to_wstring(role.lVal) : L"(not a number)";
    VariantClear(&role);
    return text;
}

std::wstring Text(
    HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*), IAccessible* object, long id)
{
    BSTR text = nullptr;
    const HRESULT hr = (object->*get)(Child(id), &text);
    if (FAILED(hr))
        return L"error " + Hex(hr);
    std::wstring out = text ? std::wstring(text, SysStringLen(text)) : L"";
    SysFreeString(text);
    return out;
}

struct Found {
    HWND window = nullptr;
};

BOOL CALLBACK FindInstructionWindow(HWND window, LPARAM found)
{
    wchar_t name[64];
    if (IsWindowVisible(window) && GetClassNameW(window, name, 64)
        && lstrcmpW(name, L"VclForm") == 0 && GetWindow(window, GW_CHILD)) {
        reinterpret_cast<Found*>(found)->window = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

int wmain()
{
    Found found;
    EnumWindows(FindInstructionWindow, reinterpret_cast<LPARAM>(&found));
    if (!found.window)
        return Fail(L"no shown form window that holds controls", 0);
    if (FAILED(CoInitialize(nullptr)))
        return Fail(L"COM did not start", 0);

    IAccessible* window = nullptr;
    HRESULT hr = AccessibleObjectFromWindow(found.window, DWORD(OBJID_WINDOW),
        __uuidof(IAccessible), reinterpret_cast<void**>(&window));
    Line(
        L"window.role", SUCCEEDED(hr) && window ? Role(window, CHILDID_SELF) : L"error " + Hex(hr));
    if (window)
        window->Release();

    IAccessible* client = nullptr;
    hr = AccessibleObjectFromWindow(found.window, DWORD(OBJID_CLIENT), __uuidof(IAccessible),
        reinterpret_cast<void**>(&client));
    if (FAILED(hr) || !client)
        return Fail(L"no client object for the instruction window", hr);
    Line(L"client.role", Role(client, CHILDID_SELF));
    Line(L"client.name", Text(&IAccessible::get_accName, client, CHILDID_SELF));
    Line(L"client.description", Text(&IAccessible::get_accDescription, client, CHILDID_SELF));
    long count = 0;
    hr = client->get_accChildCount(&count);
    Line(L"client.children", SUCCEEDED(hr) ? std::to_wstring(count) : L"error " + Hex(hr));
    for (long i = 1; SUCCEEDED(hr) && i <= count; ++i) {
        const std::wstring key = L"child." + std::to_wstring(i) + L".";
        IDispatch* dispatch = nullptr;
        IAccessible* child = nullptr;
        if (client->get_accChild(Child(i), &dispatch) == S_OK && dispatch) {
            dispatch->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&child));
            dispatch->Release();
        }
        // A child with an object of its own answers for itself; a simple one through its parent.
        IAccessible* asked = child ? child : client;
        const long id = child ? CHILDID_SELF : i;
        Line(key + L"role", Role(asked, id));
        Line(key + L"name", Text(&IAccessible::get_accName, asked, id));
        if (child)
            child->Release();
    }
    client->Release();
    CoUninitialize();
    return 0;
}
