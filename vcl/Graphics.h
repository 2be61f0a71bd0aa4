#pragma once

// Fonts as a design description gives them. No platform here: the widgetset turns a TFont into the
// platform's font when a control draws.

#include "vcl/Types.h"

#include <string>

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned; // a set of TFontStyle bits

using TFontCharset = std::uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;
constexpr TFontCharset RUSSIAN_CHARSET = 204;
constexpr TFontCharset EASTEUROPE_CHARSET = 238;
constexpr TFontCharset OEM_CHARSET = 255;

struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11; // negative: character height in pixels at 96 pixels per inch
    TFontStyles Style = 0;
    TFontCharset Charset = DEFAULT_CHARSET; // recorded only: text is Unicode throughout
    TColor Color = clWindowText;

    bool operator==(const TFont&) const = default;
};
