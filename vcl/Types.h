#pragma once

// Plain value types of the component layer: colours and virtual-key codes. No Qt and no
// windowing here, so the colour sequence can use them and be built and tested on its own.

#include <cstdint>

using TColor = std::uint32_t; // 0x00BBGGRR; a set top byte marks a colour of the desktop's scheme
using WORD = std::uint16_t;

constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}

constexpr std::uint8_t GetRValue(TColor c)
{
    return c & 0xFF;
}
constexpr std::uint8_t GetGValue(TColor c)
{
    return (c >> 8) & 0xFF;
}
constexpr std::uint8_t GetBValue(TColor c)
{
    return (c >> 16) & 0xFF;
}

// Fixed colours.
constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clMaroon = RGB(128, 0, 0);
constexpr TColor clGreen = RGB(0, 128, 0);
constexpr TColor clNavy = RGB(0, 0, 128);
constexpr TColor clGray = RGB(128, 128, 128);
constexpr TColor clSilver = RGB(192, 192, 192);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clLime = RGB(0, 255, 0);
constexpr TColor clBlue = RGB(0, 0, 255);
constexpr TColor clYellow = RGB(255, 255, 0);
constexpr TColor clFuchsia = RGB(255, 0, 255);
constexpr TColor clAqua = RGB(0, 255, 255);
constexpr TColor clWhite = RGB(255, 255, 255);
constexpr TColor clSkyBlue = RGB(166, 202, 240);

// Colours of the desktop's current scheme, resolved by the layer when drawn.
constexpr TColor clSystemColor = 0x80000000;
constexpr TColor clBtnFace = clSystemColor | 1;
constexpr TColor clWindowText = clSystemColor | 2;
constexpr TColor clWindow = clSystemColor | 3;
constexpr TColor clBtnText = clSystemColor | 4;

constexpr bool IsSystemColor(TColor c)
{
    return (c & 0xFF000000) != 0;
}

// Virtual-key codes, as a form's OnKeyDown receives them.
constexpr WORD VK_BACK = 8;
constexpr WORD VK_TAB = 9;
constexpr WORD VK_CLEAR = 12;
constexpr WORD VK_RETURN = 13;
constexpr WORD VK_SHIFT = 16;
constexpr WORD VK_CONTROL = 17;
constexpr WORD VK_MENU = 18; // Alt
constexpr WORD VK_PAUSE = 19;
constexpr WORD VK_CAPITAL = 20;
constexpr WORD VK_ESCAPE = 27;
constexpr WORD VK_SPACE = 32;
constexpr WORD VK_PRIOR = 33; // Page Up
constexpr WORD VK_NEXT = 34; // Page Down
constexpr WORD VK_END = 35;
constexpr WORD VK_HOME = 36;
constexpr WORD VK_LEFT = 37;
constexpr WORD VK_UP = 38;
constexpr WORD VK_RIGHT = 39;
constexpr WORD VK_DOWN = 40;
constexpr WORD VK_SNAPSHOT = 44;
constexpr WORD VK_INSERT = 45;
constexpr WORD VK_DELETE = 46;
// '0'..'9' are 48..57 and 'A'..'Z' are 65..90, as in ASCII.
constexpr WORD VK_LWIN = 91;
constexpr WORD VK_APPS = 93;
constexpr WORD VK_NUMPAD0 = 96; // VK_NUMPAD0 + n for keypad digit n
constexpr WORD VK_MULTIPLY = 106;
constexpr WORD VK_ADD = 107;
constexpr WORD VK_SUBTRACT = 109;
constexpr WORD VK_DECIMAL = 110;
constexpr WORD VK_DIVIDE = 111;
constexpr WORD VK_F1 = 112; // VK_F1 + n - 1 for Fn, up to F24
constexpr WORD VK_NUMLOCK = 144;
constexpr WORD VK_SCROLL = 145;
constexpr WORD VK_OEM_1 = 186; // ;:
constexpr WORD VK_OEM_PLUS = 187;
constexpr WORD VK_OEM_COMMA = 188;
constexpr WORD VK_OEM_MINUS = 189;
constexpr WORD VK_OEM_PERIOD = 190;
constexpr WORD VK_OEM_2 = 191; // /?
constexpr WORD VK_OEM_3 = 192; // `~
constexpr WORD VK_OEM_4 = 219; // [{
constexpr WORD VK_OEM_5 = 220; // \|
constexpr WORD VK_OEM_6 = 221; // ]}
constexpr WORD VK_OEM_7 = 222; // '"
constexpr WORD VK_OEM_102 = 226; // the extra key left of Z on ISO keyboards
