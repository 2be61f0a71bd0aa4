// What the installer left, as Windows itself reads it, for packaging/check-windows: a shortcut's
// target, arguments, working folder and icon through the shell's own IShellLink, and the values
// of a key under HKEY_CURRENT_USER. Prints one "name=value" line each, in UTF-8.
//
//   deadpixels-package-probe shortcut C:\path\to\file.lnk
//   deadpixels-package-probe key Software\Microsoft\Windows\CurrentVersion\Uninstall\deadpixels
//
// Exit status 0 with every line printed; 1 if the shortcut or key cannot be read (with the reason
// on stderr); 2 for a wrong command line.

#include "ProbeOutput.h"

#include <iterator>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <string>
#include <windows.h>

namespace {

using probe::Line;
using probe::Write;

int Fail(const std::wstring& what, long code)
{
    Write(STD_ERROR_HANDLE, what + L" (error 0x" + std::to_wstring(code) + L")\n");
    return 1;
}

int Shortcut(const wchar_t* path)
{
    if (FAILED(CoInitialize(nullptr)))
        return Fail(L"COM did not start", 0);
    IShellLinkW* link = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
        reinterpret_cast<void**>(&link));
    if (FAILED(hr))
        return Fail(L"no shell link object", hr);
    IPersistFile* file = nullptr;
    hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr))
        hr = file->Load(path, STGM_READ);
    if (FAILED(hr))
        return Fail(std::wstring(path) + L": cannot read the shortcut", hr);

    wchar_t text[MAX_PATH * 4];
    int icon = 0;
    link->GetPath(text, int(std::size(text)), nullptr, SLGP_RAWPATH);
    Line(L"target", text);
    link->GetArguments(text, int(std::size(text)));
    Line(L"arguments", text);
    link->GetWorkingDirectory(text, int(std::size(text)));
    Line(L"workdir", text);
    link->GetIconLocation(text, int(std::size(text)), &icon);
    Line(L"icon", std::wstring(text) + L"," + std::to_wstring(icon));
    file->Release();
    link->Release();
    CoUninitialize();
    return 0;
}

int Key(const wchar_t* path)
{
    HKEY key = nullptr;
    const LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        return Fail(std::wstring(L"HKCU\\") + path + L": cannot open", status);
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameSize = DWORD(std::size(name));
        DWORD type = 0;
        BYTE data[4096];
        DWORD dataSize = sizeof data;
        if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, data, &dataSize)
            != ERROR_SUCCESS)
            break;
        if (type == REG_SZ || type == REG_EXPAND_SZ)
            Line(name, std::wstring(reinterpret_cast<const wchar_t*>(data), dataSize / 2 - 1));
        else if (type == REG_DWORD)
            Line(name, std::to_wstring(*reinterpret_cast<const DWORD*>(data)));
        else
            Line(name, L"(type " + std::to_wstring(type) + L")");
    }
    RegCloseKey(key);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 3 && std::wstring(argv[1]) == L"shortcut")
        return Shortcut(argv[2]);
    if (argc == 3 && std::wstring(argv[1]) == L"key")
        return Key(argv[2]);
    Write(STD_ERROR_HANDLE, L"usage: deadpixels-package-probe shortcut FILE.lnk | key SUBKEY\n");
    return 2;
}
