#pragma once

// How the small Windows probes that the checks run under Wine report what they read: one
// "name=value" line an answer on the standard output, in UTF-8, for a Linux script or test to
// read back; errors on the standard error.

#include <string>
#include <windows.h>

namespace probe {

inline void Write(DWORD which, const std::wstring& text)
{
    const int size = WideCharToMultiByte(
        CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(size), '\0');
    WideCharToMultiByte(
        CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(which), bytes.data(), DWORD(bytes.size()), &written, nullptr);
}

inline void Line(const std::wstring& name, const std::wstring& value)
{
    Write(STD_OUTPUT_HANDLE, name + L"=" + value + L"\n");
}

} // namespace probe
