#pragma once

// The design reader's tokenizer (Design.cpp is the parser on top of it): the text as a stream
// of tokens, one at a time, with line ends kept as tokens, since a property ends with its line.
// Checks each line's UTF-8 as the parser moves onto it and reports every error with its file
// and line. Internal to the layer.

#include "vcl/Design.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace design {

enum class Tok { Ident, Integer, String, Symbol, EndOfLine, EndOfFile };

struct Token {
    Tok kind = Tok::EndOfFile;
    std::string text; // identifier, symbol, or an integer as written
    std::string value; // a string's decoded UTF-8
    std::int64_t integer = 0;
    int line = 1;
};

class Tokenizer {
public:
    Tokenizer(std::string_view text, std::string_view fileName);

    // The token the parser is on; the parser may move its text out before it advances.
    Token& Current() { return m_tok; }
    const Token& Current() const { return m_tok; }
    void Advance();

    [[noreturn]] void Fail(int line, std::string message) const;

private:
    char At(std::size_t i) const { return i < m_text.size() ? m_text[i] : '\0'; }
    void CheckLine() const;
    void ReadInteger(bool hex);
    void ReadString();
    [[noreturn]] void InvalidCharacter() const;

    std::string_view m_text;
    std::string m_file;
    std::size_t m_pos = 0;
    int m_line = 1;
    int m_eofLine = 1;
    bool m_lineUnchecked = true;
    Token m_tok;
};

// ASCII letters compared without their case, as names in designs are.
bool EqualsNoCase(std::string_view a, std::string_view b);

} // namespace design
