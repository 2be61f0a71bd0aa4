/*
 * Parses design text into a tree of TDesignNode in one pass, and stops at the first error with an
 * EDesignError that names the file and line. ReadDesign runs a Reader, whose ReadFile takes
 * exactly one root object; ReadObject calls itself for nested objects and hands properties to
 * ReadProperty and ReadValue. These methods share the tokenizer's current token: each looks at it,
 * and advances past what it has consumed before it returns. Line ends are tokens too, and part of
 * the grammar.
 */
#include "vcl/Design.h"

#include "vcl/DesignTokenizer.h"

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
    // Reached only by a value outside the enumeration, as the switch covers every enumerator.
    return "a value";
}

namespace {

using design::EqualsNoCase;
using design::Tok;
using design::Token;
using design::Tokenizer;

// Deeper than any real form; the limit keeps a broken or hostile file from exhausting the stack.
constexpr int kMaxDepth = 256;

// A recursive-descent parser over the tokenizer (DesignTokenizer.h), one token of lookahead.
class Reader {
public:
    Reader(std::string_view text, std::string_view fileName)
        : m_in(text, fileName)
        , m_tok(m_in.Current())
    {
    }

    TDesignNode ReadFile()
    {
        // Blank lines may come before the root object and after its 'end'; any other text there is
        // an error, a second object included.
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
        // Goes through the tokenizer, which was given the file name. As it does not return,
        // callers need no code for the case after a failure.
        m_in.Fail(line, std::move(message));
    }
    void Advance() { m_in.Advance(); }

    bool IsSymbol(char c) const
    {
        return m_tok.kind == Tok::Symbol && m_tok.text.size() == 1 && m_tok.text[0] == c;
    }
    bool IsKeyword(std::string_view word) const
    {
        // Keywords match in any case, so 'END' closes an object just as 'end' does.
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
        // The text must be taken before Advance, because m_tok is a reference to the tokenizer's
        // token and changes with it.
        std::string text = std::move(m_tok.text);
        Advance();
        return text;
    }

    // On entry the current token is the keyword 'object'.
    TDesignNode ReadObject(int depth)
    {
        // The root counts as level 1, so 256 nested levels are accepted and the 257th fails. The
        // check comes before any further recursion.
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
            // 'end' and 'object' are identifiers to the tokenizer as well, so both are tested
            // before the property case; for that reason no property name can begin with either
            // word.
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

    // On entry the current token is the first identifier of the name. A dotted name is joined into
    // one string, so Font.Height = -11 becomes a single property named "Font.Height", with no
    // nested node.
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

    // Reads one value and leaves the current token just after it; the caller then checks for the
    // line end. The property name serves only for messages.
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
                // A line break is accepted after '+' but not before it: a string followed by a
                // line end is complete, and a '+' opening the next line is an error.
                SkipLineEnds();
                if (m_tok.kind != Tok::String)
                    Fail(m_tok.line, "expected a string after '+', found " + Found());
                v.text += m_tok.value;
                Advance();
            }
        } else if (IsKeyword("true") || IsKeyword("false")) {
            // Must come before the identifier case, since True and False are identifier tokens too
            // and would otherwise be stored as names.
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
        // '[]' is valid and leaves items empty. Past this point a name has to follow, so '[a,]'
        // fails at the ']' after the comma.
        if (IsSymbol(']')) {
            Advance();
            return;
        }
        // Names are kept as written and in order, with repeats; what they mean is left to the code
        // that applies the property.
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

    // Must stay declared before m_tok: members are initialised in declaration order, and m_tok is
    // bound to the token inside this tokenizer.
    Tokenizer m_in;
    Token& m_tok; // the tokenizer's current token
};

} // namespace

TDesignNode ReadDesign(std::string_view text, std::string_view fileName)
{
    // The tree holds its own copies of all strings, so the text may be released once this returns.
    return Reader(text, fileName).ReadFile();
}
