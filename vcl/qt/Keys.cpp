#include "vcl/qt/Keys.h"

#include <QKeyEvent>
#include <iterator>

namespace {

// Keys whose code does not follow from their position in a range.
struct KeyPair {
    int qt;
    WORD vk;
};

constexpr KeyPair Fixed[] {
    { Qt::Key_Backspace, VK_BACK },
    { Qt::Key_Tab, VK_TAB },
    { Qt::Key_Backtab, VK_TAB },
    { Qt::Key_Clear, VK_CLEAR },
    { Qt::Key_Return, VK_RETURN },
    { Qt::Key_Enter, VK_RETURN },
    { Qt::Key_Shift, VK_SHIFT },
    { Qt::Key_Control, VK_CONTROL },
    { Qt::Key_Alt, VK_MENU },
    { Qt::Key_AltGr, VK_MENU },
    { Qt::Key_Pause, VK_PAUSE },
    { Qt::Key_CapsLock, VK_CAPITAL },
    { Qt::Key_Escape, VK_ESCAPE },
    { Qt::Key_Space, VK_SPACE },
    { Qt::Key_PageUp, VK_PRIOR },
    { Qt::Key_PageDown, VK_NEXT },
    { Qt::Key_End, VK_END },
    { Qt::Key_Home, VK_HOME },
    { Qt::Key_Left, VK_LEFT },
    { Qt::Key_Up, VK_UP },
    { Qt::Key_Right, VK_RIGHT },
    { Qt::Key_Down, VK_DOWN },
    { Qt::Key_Print, VK_SNAPSHOT },
    { Qt::Key_Insert, VK_INSERT },
    { Qt::Key_Delete, VK_DELETE },
    { Qt::Key_Meta, VK_LWIN },
    { Qt::Key_Super_L, VK_LWIN },
    { Qt::Key_Super_R, VK_LWIN + 1 },
    { Qt::Key_Menu, VK_APPS },
    { Qt::Key_NumLock, VK_NUMLOCK },
    { Qt::Key_ScrollLock, VK_SCROLL },
    { Qt::Key_Semicolon, VK_OEM_1 },
    { Qt::Key_Colon, VK_OEM_1 },
    { Qt::Key_Equal, VK_OEM_PLUS },
    { Qt::Key_Plus, VK_OEM_PLUS },
    { Qt::Key_Comma, VK_OEM_COMMA },
    { Qt::Key_Less, VK_OEM_COMMA },
    { Qt::Key_Minus, VK_OEM_MINUS },
    { Qt::Key_Underscore, VK_OEM_MINUS },
    { Qt::Key_Period, VK_OEM_PERIOD },
    { Qt::Key_Greater, VK_OEM_PERIOD },
    { Qt::Key_Slash, VK_OEM_2 },
    { Qt::Key_Question, VK_OEM_2 },
    { Qt::Key_BracketLeft, VK_OEM_4 },
    { Qt::Key_BraceLeft, VK_OEM_4 },
    { Qt::Key_Backslash, VK_OEM_5 },
    { Qt::Key_Bar, VK_OEM_5 },
    { Qt::Key_BracketRight, VK_OEM_6 },
    { Qt::Key_BraceRight, VK_OEM_6 },
    { Qt::Key_QuoteLeft, VK_OEM_3 },
    { Qt::Key_AsciiTilde, VK_OEM_3 },
    { Qt::Key_Apostrophe, VK_OEM_7 },
    { Qt::Key_QuoteDbl, VK_OEM_7 },
};

// Keypad keys while Num Lock is on. With Num Lock off the keypad sends Left, Home and so on,
// which map like the keys of the main block.
constexpr KeyPair Keypad[] {
    { Qt::Key_Asterisk, VK_MULTIPLY },
    { Qt::Key_Plus, VK_ADD },
    { Qt::Key_Minus, VK_SUBTRACT },
    { Qt::Key_Period, VK_DECIMAL },
    { Qt::Key_Slash, VK_DIVIDE },
};

// The keys of the main block by their place on the keyboard, indexed by the evdev code (the
// X11 and Wayland keycode minus 8). Digits and punctuation go by place, as their codes do on
// the original platform: Shift+8 is '8' whatever it prints, and a Russian layout's "Ж" is on
// the key of ';'. Letters of layouts that are not Latin take the code of their key's Latin
// letter: "Ф" is on the key of "A".
struct PlaceTable {
    WORD codes[87] {};
    constexpr PlaceTable()
    {
        const char* rows[] = { "1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM" };
        const int starts[] = { 2, 16, 30, 44 };
        for (int r = 0; r < 4; ++r)
            for (int i = 0; rows[r][i]; ++i)
                codes[starts[r] + i] = WORD(rows[r][i]);
        codes[12] = VK_OEM_MINUS;
        codes[13] = VK_OEM_PLUS;
        codes[26] = VK_OEM_4;
        codes[27] = VK_OEM_6;
        codes[39] = VK_OEM_1;
        codes[40] = VK_OEM_7;
        codes[41] = VK_OEM_3;
        codes[43] = VK_OEM_5;
        codes[51] = VK_OEM_COMMA;
        codes[52] = VK_OEM_PERIOD;
        codes[53] = VK_OEM_2;
        codes[86] = VK_OEM_102;
    }
    WORD At(unsigned scanCode) const
    {
        return scanCode >= 8 && scanCode - 8 < std::size(codes) ? codes[scanCode - 8] : 0;
    }
};
constexpr PlaceTable ByPlace;

WORD FromTable(const auto& table, int key)
{
    for (const auto& p : table)
        if (p.qt == key)
            return p.vk;
    return 0;
}

} // namespace

WORD VirtualKeyFromQt(int qtKey, bool keypad, unsigned scanCode)
{
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return WORD(VK_NUMPAD0 + (qtKey - Qt::Key_0));
        if (const WORD vk = FromTable(Keypad, qtKey))
            return vk;
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return WORD(qtKey);
    if (const WORD vk = ByPlace.At(scanCode))
        return vk;
    // Synthetic events carry no keycode: digits and punctuation by what they are.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return WORD(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return WORD(VK_F1 + (qtKey - Qt::Key_F1));
    if (const WORD vk = FromTable(Fixed, qtKey))
        return vk;
    return 0;
}

TShiftState ShiftStateFromQt(unsigned modifiers)
{
    TShiftState s;
    if (modifiers & Qt::ShiftModifier)
        s = s | ssShift;
    if (modifiers & Qt::AltModifier)
        s = s | ssAlt;
    if (modifiers & Qt::ControlModifier)
        s = s | ssCtrl;
    return s;
}
