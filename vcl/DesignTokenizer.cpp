// The design reader's tokenizer (DesignTokenizer.h).

#include "vcl/DesignTokenizer.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace design {

namespace {

    bool IsIdentStart(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    bool IsDigit(char c)
    {
        return c >= '0' && c <= '9';
    }
    bool IsIdentChar(char c)
    {
        return IsIdentStart(c) || IsDigit(c);
    }

    int HexDigit(char c)
    {
        if (IsDigit(c))
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    }

    void AppendUtf8(std::string& out, std::uint32_t cp)
    {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // Length of the well-formed UTF-8 sequence at s[0], or 0 if it is not one (overlong forms,
    // surrogates and code points above U+10FFFF are rejected, as the Unicode standard asks).
    std::size_t Utf8Length(std::string_view s)
    {
        const auto b = [&](std::size_t i) { return i < s.size() ? std::uint8_t(s[i]) : 0; };
        const auto cont = [&](std::size_t i) { return (b(i) & 0xC0) == 0x80; };
        const std::uint8_t c = b(0);
        if (c < 0x80)
            return 1;
        if (c >= 0xC2 && c <= 0xDF)
            return cont(1) ? 2 : 0;
        if (c >= 0xE0 && c <= 0xEF) {
            const std::uint8_t lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
            return b(1) >= lo && b(1) <= hi && cont(2) ? 3 : 0;
        }
        if (c >= 0xF0 && c <= 0xF4) {
            const std::uint8_t lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
            return b(1) >= lo && b(1) <= hi && cont(2) && cont(3) ? 4 : 0;
        }
        return 0;
    }

} // namespace

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

Tokenizer::Tokenizer(std::string_view text, std::string_view fileName)
    : m_text(text)
    , m_file(fileName)
{
    const auto newlines = std::count(text.begin(), text.end(), '\n');
    m_eofLine = int(newlines) + (text.empty() || text.back() != '\n' ? 1 : 0);
    m_eofLine = std::max(m_eofLine, 1);
    if (m_text.starts_with("\xEF\xBB\xBF"))
        m_pos = 3;
    Advance();
}

void Tokenizer::Fail(int line, std::string message) const
{
    throw EDesignError(m_file, line, std::move(message));
}

// Checks the line that starts at m_pos, so that invalid UTF-8 is reported in file order with
// the other errors, and so that everything later can take multi-byte characters as they are.
void Tokenizer::CheckLine() const
{
    for (std::size_t i = m_pos; i < m_text.size() && m_text[i] != '\n';) {
        const std::size_t n = Utf8Length(m_text.substr(i));
        if (n == 0) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", unsigned(std::uint8_t(m_text[i])));
            Fail(m_line,
                std::string("invalid UTF-8 byte ") + hex + ": the file must be saved as UTF-8");
        }
        i += n;
    }
}

void Tokenizer::Advance()
{
    // A line is checked only once the parser moves onto it, so an error at the end of the
    // line before is still reported first.
    if (m_lineUnchecked) {
        CheckLine();
        m_lineUnchecked = false;
    }
    m_tok = Token {};
    for (;;) {
        const char c = At(m_pos);
        if (c == ' ' || c == '\t' || c == '\r')
            ++m_pos;
        else if (c == '/' && At(m_pos + 1) == '/')
            while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                ++m_pos;
        else
            break;
    }
    m_tok.line = m_line;
    if (m_pos >= m_text.size()) {
        m_tok.kind = Tok::EndOfFile;
        m_tok.line = m_eofLine;
        return;
    }
    const char c = m_text[m_pos];
    if (c == '\n') {
        m_tok.kind = Tok::EndOfLine;
        ++m_pos;
        ++m_line;
        m_lineUnchecked = true;
    } else if (IsIdentStart(c)) {
        const std::size_t start = m_pos;
        while (IsIdentChar(At(m_pos)))
            ++m_pos;
        m_tok.kind = Tok::Ident;
        m_tok.text = m_text.substr(start, m_pos - start);
    } else if (IsDigit(c) || ((c == '-' || c == '+') && IsDigit(At(m_pos + 1)))) {
        ReadInteger(false);
    } else if (c == '-') {
        Fail(m_line, "expected digits after '-'");
    } else if (c == '$') {
        ReadInteger(true);
    } else if (c == '\'' || c == '#') {
        ReadString();
    } else if (c == '=' || c == ':' || c == '.' || c == ',' || c == '[' || c == ']' || c == '+') {
        m_tok.kind = Tok::Symbol;
        m_tok.text = std::string(1, c);
        ++m_pos;
    } else {
        InvalidCharacter();
    }
}

// Decimal with an optional sign, or '$' and hexadecimal digits; either must fit int64.
void Tokenizer::ReadInteger(bool hex)
{
    const std::size_t start = m_pos;
    const bool negative = At(m_pos) == '-';
    if (hex || negative || At(m_pos) == '+')
        ++m_pos;
    const std::size_t digits = m_pos;
    // "12px", "1.5" or "$FFG" is one mistyped number, not a number and then a name.
    while (IsIdentChar(At(m_pos)) || At(m_pos) == '.')
        ++m_pos;
    m_tok.text = m_text.substr(start, m_pos - start);
    if (hex && m_pos == digits)
        Fail(m_line, "expected hexadecimal digits after '$'");

    const std::uint64_t base = hex ? 16 : 10;
    const std::uint64_t limit
        = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::uint64_t value = 0;
    bool tooBig = false;
    for (std::size_t i = digits; i < m_pos; ++i) {
        const int d = hex ? HexDigit(m_text[i]) : (IsDigit(m_text[i]) ? m_text[i] - '0' : -1);
        if (d < 0)
            Fail(m_line, "invalid integer '" + m_tok.text + "'");
        // Checked before multiplying: a value that wrapped around could look valid.
        if (value > (limit - std::uint64_t(d)) / base)
            tooBig = true;
        else
            value = value * base + std::uint64_t(d);
    }
    if (tooBig)
        Fail(m_line,
            "integer '" + m_tok.text
                + "' is out of range (-9223372036854775808 to 9223372036854775807)");
    m_tok.kind = Tok::Integer;
    // Negating in unsigned arithmetic keeps INT64_MIN free of signed overflow.
    m_tok.integer = negative ? std::int64_t(~value + 1) : std::int64_t(value);
}

// A string is a run of quoted parts and #code characters with nothing between them.
void Tokenizer::ReadString()
{
    m_tok.kind = Tok::String;
    for (;;) {
        if (At(m_pos) == '\'') {
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size() || m_text[m_pos] == '\n')
                    Fail(m_line,
                        "unterminated string: expected a closing quote before the end of the "
                        "line");
                if (m_text[m_pos] == '\'') {
                    if (At(m_pos + 1) != '\'')
                        break;
                    ++m_pos; // '' stands for one quote
                }
                m_tok.value += m_text[m_pos++];
            }
            ++m_pos;
        } else if (At(m_pos) == '#') {
            const std::size_t start = ++m_pos;
            std::uint32_t cp = 0;
            while (IsDigit(At(m_pos))) {
                // Saturate rather than wrap: #4294967361 must not turn into 'A'.
                cp = std::min<std::uint32_t>(cp * 10 + std::uint32_t(At(m_pos) - '0'), 0x110000);
                ++m_pos;
            }
            const std::string code(m_text.substr(start, m_pos - start));
            if (code.empty())
                Fail(m_line, "expected a decimal character code after '#'");
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                Fail(m_line, "character code #" + code + " is not a valid Unicode code point");
            AppendUtf8(m_tok.value, cp);
        } else {
            return;
        }
    }
}

void Tokenizer::InvalidCharacter() const
{
    const auto c = std::uint8_t(m_text[m_pos]);
    char buf[16];
    if (c >= 0x21 && c < 0x7F) {
        std::string message = std::string("invalid character '") + char(c) + "'";
        if (c == '"')
            message += ": strings are written in single quotes";
        Fail(m_line, message);
    }
    // Control and non-ASCII characters are named by code point: a stray no-break space or
    // tab-like character would be invisible between quotes.
    const std::size_t n = Utf8Length(m_text.substr(m_pos));
    std::uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i)
        cp = (cp << 6) | (std::uint8_t(m_text[m_pos + i]) & 0x3F);
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(cp));
    if (n == 1)
        Fail(m_line, std::string("invalid character ") + buf);
    Fail(m_line, "invalid character '" + std::string(m_text.substr(m_pos, n)) + "' (" + buf + ")");
}

} // namespace design
