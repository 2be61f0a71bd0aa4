#include "vcl/Design.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

EDesignError::EDesignError(std::string file, int line, std::string message)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + message)
    , m_file(std::move(file))
    , m_line(line)
    , m_message(std::move(message))
{
}

std::string DescribeKind(TDesignValue::Kind kind)
{
    switch (kind) {
    case TDesignValue::Kind::Integer:
        return "an integer";
    case TDesignValue::Kind::String:
        return "a string";
    case TDesignValue::Kind::Identifier:
        return "an identifier";
    case TDesignValue::Kind::Boolean:
        return "a boolean";
    case TDesignValue::Kind::Set:
        return "a set";
    }
    return "a value";
}

namespace {

// Deeper than any real form; the limit keeps a broken or hostile file from exhausting the stack.
constexpr int kMaxDepth = 256;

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

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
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

enum class Tok { Ident, Integer, String, Symbol, EndOfLine, EndOfFile };

struct Token {
    Tok kind = Tok::EndOfFile;
    std::string text; // identifier, symbol, or an integer as written
    std::string value; // a string's decoded UTF-8
    std::int64_t integer = 0;
    int line = 1;
};

// One pass over the text: a tokenizer that keeps line ends as tokens (a property ends with its
// line) and a recursive-descent parser on top, one token of lookahead.
class Reader {
public:
    Reader(std::string_view text, std::string_view fileName)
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

    TDesignNode ReadFile()
    {
        SkipLineEnds();
        if (m_tok.kind == Tok::EndOfFile)
            Fail(m_tok.line, "empty file: expected 'object'");
        if (!IsKeyword("object"))
            Fail(m_tok.line, "expected 'object', found " + Found());
        TDesignNode root = ReadObject(1);
        SkipLineEnds();
        if (m_tok.kind != Tok::EndOfFile)
            Fail(m_tok.line, "text after the final 'end': found " + Found());
        return root;
    }

private:
    [[noreturn]] void Fail(int line, std::string message) const
    {
        throw EDesignError(m_file, line, std::move(message));
    }

    char At(std::size_t i) const { return i < m_text.size() ? m_text[i] : '\0'; }

    // Checks the line that starts at m_pos, so that invalid UTF-8 is reported in file order with
    // the other errors, and so that everything later can take multi-byte characters as they are.
    void CheckLine() const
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

    // --- tokenizer ---

    void Advance()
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
        } else if (c == '=' || c == ':' || c == '.' || c == ',' || c == '[' || c == ']'
            || c == '+') {
            m_tok.kind = Tok::Symbol;
            m_tok.text = std::string(1, c);
            ++m_pos;
        } else {
            InvalidCharacter();
        }
    }

    // Decimal with an optional sign, or '$' and hexadecimal digits; either must fit int64.
    void ReadInteger(bool hex)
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
    void ReadString()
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
                    cp = std::min<std::uint32_t>(
                        cp * 10 + std::uint32_t(At(m_pos) - '0'), 0x110000);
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

    [[noreturn]] void InvalidCharacter() const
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
        Fail(m_line,
            "invalid character '" + std::string(m_text.substr(m_pos, n)) + "' (" + buf + ")");
    }

    // --- parser ---

    bool IsSymbol(char c) const
    {
        return m_tok.kind == Tok::Symbol && m_tok.text.size() == 1 && m_tok.text[0] == c;
    }
    bool IsKeyword(std::string_view word) const
    {
        return m_tok.kind == Tok::Ident && EqualsNoCase(m_tok.text, word);
    }

    // The current token in words, for "found ..." in messages.
    std::string Found() const
    {
        switch (m_tok.kind) {
        case Tok::EndOfLine:
            return "end of line";
        case Tok::EndOfFile:
            return "end of file";
        case Tok::String:
            return "a string";
        default:
            return "'" + m_tok.text + "'";
        }
    }

    void SkipLineEnds()
    {
        while (m_tok.kind == Tok::EndOfLine)
            Advance();
    }

    // Each object header, property and 'end' takes a line of its own; the last line of the
    // file may lack its line break.
    void ExpectLineEnd(const std::string& after)
    {
        if (m_tok.kind == Tok::EndOfFile)
            return;
        if (m_tok.kind != Tok::EndOfLine)
            Fail(m_tok.line, "expected end of line after " + after + ", found " + Found());
        Advance();
    }

    std::string ExpectIdent(const std::string& what)
    {
        if (m_tok.kind != Tok::Ident)
            Fail(m_tok.line, "expected " + what + ", found " + Found());
        std::string text = std::move(m_tok.text);
        Advance();
        return text;
    }

    // On entry the current token is the keyword 'object'.
    TDesignNode ReadObject(int depth)
    {
        if (depth > kMaxDepth)
            Fail(m_tok.line,
                "objects are nested too deeply (more than " + std::to_string(kMaxDepth)
                    + " levels)");
        TDesignNode node;
        node.line = m_tok.line;
        Advance();
        node.name = ExpectIdent("an object name after 'object'");
        if (!IsSymbol(':'))
            Fail(
                m_tok.line, "expected ':' after object name '" + node.name + "', found " + Found());
        Advance();
        node.className = ExpectIdent("a class name after '" + node.name + ":'");
        ExpectLineEnd("class name '" + node.className + "'");
        for (;;) {
            SkipLineEnds();
            if (m_tok.kind == Tok::EndOfFile)
                Fail(m_tok.line,
                    "missing 'end' for object '" + node.name + "' (opened at line "
                        + std::to_string(node.line) + ")");
            if (IsKeyword("end")) {
                Advance();
                ExpectLineEnd("'end'");
                return node;
            }
            if (IsKeyword("object"))
                node.children.push_back(ReadObject(depth + 1));
            else if (m_tok.kind == Tok::Ident)
                ReadProperty(node);
            else
                Fail(m_tok.line, "expected a property, 'object' or 'end', found " + Found());
        }
    }

    void ReadProperty(TDesignNode& node)
    {
        TDesignProperty prop;
        prop.line = m_tok.line;
        prop.name = std::move(m_tok.text);
        Advance();
        while (IsSymbol('.')) {
            Advance();
            prop.name += '.' + ExpectIdent("a name after '" + prop.name + ".'");
        }
        if (!IsSymbol('='))
            Fail(m_tok.line,
                "expected '=' after property name '" + prop.name + "', found " + Found());
        Advance();
        prop.value = ReadValue(prop.name);
        ExpectLineEnd("the value of property '" + prop.name + "'");
        // Names are compared ignoring case, as the loader may match them either way.
        for (const auto& earlier : node.properties)
            if (EqualsNoCase(earlier.name, prop.name))
                Fail(prop.line,
                    "property '" + prop.name + "' is set twice in object '" + node.name
                        + "' (first at line " + std::to_string(earlier.line) + ")");
        node.properties.push_back(std::move(prop));
    }

    TDesignValue ReadValue(const std::string& property)
    {
        TDesignValue v;
        if (m_tok.kind == Tok::Integer) {
            v.kind = TDesignValue::Kind::Integer;
            v.integer = m_tok.integer;
            Advance();
        } else if (m_tok.kind == Tok::String) {
            v.kind = TDesignValue::Kind::String;
            v.text = std::move(m_tok.value);
            Advance();
            // 'part one ' + <line break> 'part two': long strings are split over lines.
            while (IsSymbol('+')) {
                Advance();
                SkipLineEnds();
                if (m_tok.kind != Tok::String)
                    Fail(m_tok.line, "expected a string after '+', found " + Found());
                v.text += m_tok.value;
                Advance();
            }
        } else if (IsKeyword("true") || IsKeyword("false")) {
            v.kind = TDesignValue::Kind::Boolean;
            v.boolean = IsKeyword("true");
            Advance();
        } else if (m_tok.kind == Tok::Ident) {
            v.kind = TDesignValue::Kind::Identifier;
            v.text = std::move(m_tok.text);
            Advance();
        } else if (IsSymbol('[')) {
            v.kind = TDesignValue::Kind::Set;
            ReadSetItems(v.items, property);
        } else {
            Fail(m_tok.line, "expected a value for property '" + property + "', found " + Found());
        }
        return v;
    }

    // On entry the current token is '['. A set stays on one line, so a missing ']' is reported
    // on the line where it belongs.
    void ReadSetItems(std::vector<std::string>& items, const std::string& property)
    {
        const std::string where = " in the set of property '" + property + "'";
        Advance();
        if (IsSymbol(']')) {
            Advance();
            return;
        }
        items.push_back(ExpectIdent("a name or ']'" + where));
        for (;;) {
            if (IsSymbol(']')) {
                Advance();
                return;
            }
            if (!IsSymbol(','))
                Fail(m_tok.line, "expected ',' or ']'" + where + ", found " + Found());
            Advance();
            items.push_back(ExpectIdent("a name after ','" + where));
        }
    }

    std::string_view m_text;
    std::string m_file;
    std::size_t m_pos = 0;
    int m_line = 1;
    int m_eofLine = 1;
    bool m_lineUnchecked = true;
    Token m_tok;
};

} // namespace

TDesignNode ReadDesign(std::string_view text, std::string_view fileName)
{
    return Reader(text, fileName).ReadFile();
}
