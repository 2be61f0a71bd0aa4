/*
 * Checks what ReadDesign makes of form description text: the tree of nodes, the typed values with
 * their line numbers, and the exact wording of the EDesignError thrown for faulty text. Tests of
 * single values go through ValueOf, which wraps the value in a one-property object; the others
 * parse whole texts and look properties up with Prop. Faulty texts stand in the table kErrors, and
 * each row runs as a test of its own through DesignReaderError. The tests share no state that
 * changes, so their order does not matter.
 */
#include "vcl/Design.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using Kind = TDesignValue::Kind;

// Dotted names such as "Font.Style" are looked up whole, since the reader keeps them as one
// property. A missing name records a failure without ending the test, and the caller gets an empty
// property so that its other expectations still run. The result refers into `node`, which
// therefore has to outlive it.
const TDesignProperty& Prop(const TDesignNode& node, const std::string& name)
{
    for (const auto& p : node.properties)
        if (p.name == name)
            return p;
    ADD_FAILURE() << "no property " << name << " in " << node.name;
    // Static because a reference to it is returned: an ordinary local would be gone before the
    // caller reads it.
    static const TDesignProperty none;
    return none;
}

// Keeps the order in which the reader stored the properties, so comparing the whole vector checks
// their number, order and spelling at once.
std::vector<std::string> PropertyNames(const TDesignNode& node)
{
    std::vector<std::string> names;
    for (const auto& p : node.properties)
        names.push_back(p.name);
    return names;
}

// Reads "P = <valueText>" inside a one-object file and returns the value.
TDesignValue ValueOf(const std::string& valueText)
{
    const auto root = ReadDesign("object A: TA\n  P = " + valueText + "\nend\n", "Test.dfm");
    // ASSERT_EQ returns without a value, which a function with a result cannot do. EXPECT_EQ lets
    // the code go on after a failure, so the next line tests for emptiness again before it touches
    // properties[0].
    EXPECT_EQ(root.properties.size(), 1u) << valueText;
    return root.properties.empty() ? TDesignValue {} : root.properties[0].value;
}

// Follows one text through integers, strings, identifiers, booleans and sets, with objects nested
// three deep. The numbers at the right of the text count its lines, and the expectations on `line`
// depend on them: a line put in the middle shifts every later one.
TEST(DesignReader, ReadsACompleteForm)
{
    const char* text = //
        "object Form1: TForm1\n" // 1
        "  Left = 270\n"
        "  Top = 483\n"
        "  Width = 666\n"
        "  Caption = ''\n" // 5
        "  Color = clBtnFace\n"
        "  Font.Charset = DEFAULT_CHARSET\n"
        "  Font.Height = -11\n"
        "  Font.Name = 'MS Sans Serif'\n"
        "  Font.Style = []\n" // 10
        "  OldCreateOrder = False\n"
        "  PixelsPerInch = 96\n"
        "  object Label1: TLabel\n"
        "    Caption = 'Стрелочками влево и вправо меняйте цвет экрана, '#1044'ля выхода'\n"
        "    Font.Style = [fsBold]\n" // 15
        "    WordWrap = True\n"
        "  end\n"
        "  object Panel1: TPanel\n"
        "    Color = $00F0CAA6\n"
        "    Anchors = [akLeft, akTop, akRight]\n" // 20
        "    object Button1: TButton\n"
        "      Caption = 'Продолжить'\n"
        "      OnClick = Button1Click\n"
        "    end\n"
        "  end\n" // 25
        "end\n";
    // The nodes below are references into this tree, so it is kept in a local for the whole test.
    const TDesignNode form = ReadDesign(text, "Test.dfm");

    EXPECT_EQ(form.name, "Form1");
    EXPECT_EQ(form.className, "TForm1");
    EXPECT_EQ(form.line, 1);
    // The list holds the form's own properties only: the Caption of Label1 and the Color of Panel1
    // must not turn up here a second time.
    EXPECT_EQ(PropertyNames(form),
        (std::vector<std::string> { "Left", "Top", "Width", "Caption", "Color", "Font.Charset",
            "Font.Height", "Font.Name", "Font.Style", "OldCreateOrder", "PixelsPerInch" }));
    EXPECT_EQ(Prop(form, "Left").value.kind, Kind::Integer);
    EXPECT_EQ(Prop(form, "Left").value.integer, 270);
    EXPECT_EQ(Prop(form, "Left").line, 2);
    EXPECT_EQ(Prop(form, "Caption").value.kind, Kind::String);
    EXPECT_EQ(Prop(form, "Caption").value.text, "");
    EXPECT_EQ(Prop(form, "Color").value.kind, Kind::Identifier);
    EXPECT_EQ(Prop(form, "Color").value.text, "clBtnFace");
    EXPECT_EQ(Prop(form, "Font.Charset").value.text, "DEFAULT_CHARSET");
    EXPECT_EQ(Prop(form, "Font.Height").value.integer, -11);
    EXPECT_EQ(Prop(form, "Font.Name").value.text, "MS Sans Serif");
    EXPECT_EQ(Prop(form, "Font.Style").value.kind, Kind::Set);
    // An empty set is still a value of kind Set, with no items, and not a missing value.
    EXPECT_TRUE(Prop(form, "Font.Style").value.items.empty());
    EXPECT_EQ(Prop(form, "Font.Style").line, 10);
    EXPECT_EQ(Prop(form, "OldCreateOrder").value.kind, Kind::Boolean);
    EXPECT_FALSE(Prop(form, "OldCreateOrder").value.boolean);
    EXPECT_EQ(Prop(form, "PixelsPerInch").line, 12);

    // The lines below index into `children`, so a wrong count has to stop the test here and not
    // merely be recorded.
    ASSERT_EQ(form.children.size(), 2u);
    const TDesignNode& label = form.children[0];
    EXPECT_EQ(label.name, "Label1");
    EXPECT_EQ(label.className, "TLabel");
    EXPECT_EQ(label.line, 13);
    EXPECT_TRUE(label.children.empty());
    EXPECT_EQ(
        PropertyNames(label), (std::vector<std::string> { "Caption", "Font.Style", "WordWrap" }));
    // #1044 is the code point U+0414, the letter 'Д'. It stands between two quoted parts and joins
    // them without a gap, so the text ends in "Для выхода".
    EXPECT_EQ(Prop(label, "Caption").value.text,
        "Стрелочками влево и вправо меняйте цвет экрана, Для выхода");
    EXPECT_EQ(Prop(label, "Caption").line, 14);
    EXPECT_EQ(Prop(label, "Font.Style").value.items, std::vector<std::string> { "fsBold" });
    EXPECT_EQ(Prop(label, "WordWrap").value.kind, Kind::Boolean);
    EXPECT_TRUE(Prop(label, "WordWrap").value.boolean);

    const TDesignNode& panel = form.children[1];
    EXPECT_EQ(panel.name, "Panel1");
    EXPECT_EQ(panel.line, 18);
    // The kind follows from how a value is written, not from the property's name: Color is an
    // Identifier on the form (clBtnFace) and an Integer here, where '$' starts a hexadecimal
    // number.
    EXPECT_EQ(Prop(panel, "Color").value.kind, Kind::Integer);
    EXPECT_EQ(Prop(panel, "Color").value.integer, 0x00F0CAA6);
    EXPECT_EQ(Prop(panel, "Anchors").value.items,
        (std::vector<std::string> { "akLeft", "akTop", "akRight" }));
    ASSERT_EQ(panel.children.size(), 1u);
    const TDesignNode& button = panel.children[0];
    EXPECT_EQ(button.name, "Button1");
    EXPECT_EQ(button.className, "TButton");
    EXPECT_EQ(button.line, 21);
    EXPECT_EQ(Prop(button, "Caption").value.text, "Продолжить");
    // An event is read like any other property: the name of the handler is kept as identifier
    // text, and the reader does not ask whether such a method exists.
    EXPECT_EQ(Prop(button, "OnClick").value.kind, Kind::Identifier);
    EXPECT_EQ(Prop(button, "OnClick").value.text, "Button1Click");
    EXPECT_EQ(Prop(button, "OnClick").line, 23);
}

// Quoted parts and '#' codes written side by side make one string, and a doubled quote inside
// quotes stands for one. So '''' is an opening quote, a doubled quote and a closing quote, and
// decodes to a single quote.
TEST(DesignReader, DecodesStrings)
{
    // The codes are decimal and come out as UTF-8. For example, #2047 is 0x7FF, the last code
    // point that fits in two bytes (DF BF), and #2048 is 0x800, the first that needs three (E0 A0
    // 80). 55295 and 57344 are the neighbours of the surrogate range, which kErrors shows to be
    // refused, and 1114111 is 0x10FFFF, the highest code point there is.
    const struct {
        std::string written, decoded;
    } cases[] = {
        { "''", "" },
        { "'it''s'", "it's" },
        { "''''", "'" },
        { "'ab'#13#10'cd'", "ab\r\ncd" },
        { "#65#66'c'#0067", "ABcC" },
        { "'Цвет'#1044", "ЦветД" },
        { "'a // not a comment'", "a // not a comment" },
        { "'x' // a comment", "x" },
        { "'\ttab kept'", "\ttab kept" },
        // Each boundary of the UTF-8 encoding lengths.
        { "#127", "\x7F" },
        { "#128", "\xC2\x80" },
        { "#2047", "\xDF\xBF" },
        { "#2048", "\xE0\xA0\x80" },
        { "#55295", "\xED\x9F\xBF" },
        { "#57344", "\xEE\x80\x80" },
        { "#65535", "\xEF\xBF\xBF" },
        { "#65536", "\xF0\x90\x80\x80" },
        { "#1114111", "\xF4\x8F\xBF\xBF" },
        // Continued over lines, with blank lines, comments and CRLF between the parts.
        { "'first part ' +\n    'second part'", "first part second part" },
        { "'a' + #13 + 'b'", "a\rb" },
        { "'a' +\n\n    // why it goes on\n    'b' +\r\n    'c'", "abc" },
    };
    for (const auto& c : cases) {
        // All cases fail on the same source lines, so the trace is what tells which of them it
        // was.
        SCOPED_TRACE(c.written);
        const TDesignValue v = ValueOf(c.written);
        EXPECT_EQ(v.kind, Kind::String);
        EXPECT_EQ(v.text, c.decoded);
    }
}

// The smallest value is one further from zero than the largest, so code that read the digits as a
// positive int64 and negated them afterwards would overflow on -9223372036854775808. The first
// values beyond each end are in kErrors. Hexadecimal digits may be of either case, and a sign or
// leading zeros are accepted before decimal digits.
TEST(DesignReader, ReadsIntegersToTheLimitsOfInt64)
{
    const struct {
        std::string written;
        std::int64_t value;
    } cases[] = {
        { "0", 0 },
        { "-0", 0 },
        { "+5", 5 },
        { "007", 7 },
        { "-11", -11 },
        { "9223372036854775807", std::numeric_limits<std::int64_t>::max() },
        { "-9223372036854775808", std::numeric_limits<std::int64_t>::min() },
        { "$00F0CAA6", 0x00F0CAA6 },
        { "$ff", 255 },
        { "$7FFFFFFFFFFFFFFF", std::numeric_limits<std::int64_t>::max() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const TDesignValue v = ValueOf(c.written);
        EXPECT_EQ(v.kind, Kind::Integer);
        EXPECT_EQ(v.integer, c.value);
    }
}

// The words for booleans are recognised in any case, while identifiers keep the case they were
// written in. Spaces around the brackets and commas of a set leave no trace in its items.
TEST(DesignReader, ReadsBooleansIdentifiersAndSets)
{
    EXPECT_TRUE(ValueOf("TRUE").boolean);
    EXPECT_EQ(ValueOf("true").kind, Kind::Boolean);
    // The kind is checked together with the value: a false `boolean` alone could also come from a
    // value that was read as something else.
    EXPECT_EQ(ValueOf("false").kind, Kind::Boolean);
    EXPECT_FALSE(ValueOf("false").boolean);
    // Only the whole word is a boolean.
    EXPECT_EQ(ValueOf("TrueColor").kind, Kind::Identifier);
    EXPECT_EQ(ValueOf("TrueColor").text, "TrueColor");
    EXPECT_EQ(ValueOf("_x1").text, "_x1");
    EXPECT_EQ(
        ValueOf("[ fsBold ,fsItalic ]").items, (std::vector<std::string> { "fsBold", "fsItalic" }));
    EXPECT_EQ(ValueOf("[]").kind, Kind::Set);
}

TEST(DesignReader, AcceptsBomCrLfTabsCommentsAndAnyCaseOfKeywords)
{
    const std::string text = "\xEF\xBB\xBF// a note before the object\r\n" // 1
                             "OBJECT Form1: TForm1 // the main form\r\n"
                             "\tCaption = 'http://example'// no space before the comment\r\n"
                             "\r\n"
                             "  \t Color = clRed\r\n" // 5
                             "  Enabled = true\r\n"
                             "  Object Child: TPanel\r\n"
                             "  END\r\n"
                             "End"; // the last line has no line break
    const TDesignNode form = ReadDesign(text, "Test.dfm");
    EXPECT_EQ(form.name, "Form1");
    EXPECT_EQ(form.line, 2);
    // The two slashes inside the quotes belong to the string; the ones right after the closing
    // quote start a comment even without a space.
    EXPECT_EQ(Prop(form, "Caption").value.text, "http://example");
    EXPECT_EQ(Prop(form, "Caption").line, 3);
    EXPECT_EQ(Prop(form, "Color").value.text, "clRed"); // no '\r' left on a value at line end
    EXPECT_EQ(Prop(form, "Color").line, 5);
    EXPECT_TRUE(Prop(form, "Enabled").value.boolean);
    ASSERT_EQ(form.children.size(), 1u);
    EXPECT_EQ(form.children[0].className, "TPanel");
    EXPECT_EQ(form.children[0].line, 7);
}

// The outermost object counts as the first level, so 256 objects inside one another are accepted
// and the 257th is refused. Each header has its own line, which makes the line in the error the
// same as the depth.
TEST(DesignReader, LimitsHowDeeplyObjectsNest)
{
    const auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "object O" + std::to_string(i) + ": TPanel\n";
        for (int i = 0; i < depth; ++i)
            text += "end\n";
        return text;
    };
    EXPECT_NO_THROW(ReadDesign(nested(256), "Test.dfm"));
    // EXPECT_THROW would check only the type of the exception; catching it here lets the test
    // compare the message as well.
    try {
        ReadDesign(nested(257), "Test.dfm");
        FAIL() << "no error";
    } catch (const EDesignError& e) {
        EXPECT_STREQ(
            e.what(), "Test.dfm:257: objects are nested too deeply (more than 256 levels)");
    }
}

// Makes the error directly, without the reader. The constructor joins its three parts as
// "file:line: message", and the accessors must give each part back unchanged. The phrases of
// DescribeKind bring their own article, so they fit into a sentence as they are.
TEST(DesignReader, ErrorCarriesItsPlaceForTheLoaderToo)
{
    const EDesignError e("ui/MainForm.dfm", 7, "unknown class 'TFoo'");
    EXPECT_STREQ(e.what(), "ui/MainForm.dfm:7: unknown class 'TFoo'");
    EXPECT_EQ(e.File(), "ui/MainForm.dfm");
    EXPECT_EQ(e.Line(), 7);
    EXPECT_EQ(e.Message(), "unknown class 'TFoo'");
    EXPECT_EQ(DescribeKind(Kind::Integer), "an integer");
    EXPECT_EQ(DescribeKind(Kind::String), "a string");
    EXPECT_EQ(DescribeKind(Kind::Identifier), "an identifier");
    EXPECT_EQ(DescribeKind(Kind::Boolean), "a boolean");
    EXPECT_EQ(DescribeKind(Kind::Set), "a set");
}

// --- errors ---

struct ErrorCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // The whole input, written out in full or put together by Form when only the body matters.
    std::string text;
    std::string expected; // what(), exactly
};

// Test listings name the case, not its bytes.
void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

// A form whose body starts at line 2.
std::string Form(const std::string& body)
{
    // The closing "end" follows the body directly, so a body has to finish with its own line
    // break. Texts that must break off in the middle of a line, such as UnterminatedAtEndOfFile,
    // are written out without this function.
    return "object Form1: TForm1\n" + body + "end\n";
}

// Starts with the quote that closes the number in the message. It has to stay above kErrors, which
// uses it: both are set up at run time, in the order they are written.
const std::string kRange = "' is out of range (-9223372036854775808 to 9223372036854775807)";

const ErrorCase kErrors[] = {
    // The file as a whole.
    { "EmptyFile", "", "Test.dfm:1: empty file: expected 'object'" },
    { "OnlyBomCommentsAndBlankLines", "\xEF\xBB\xBF// a note\n\n",
        "Test.dfm:2: empty file: expected 'object'" },
    { "PropertyBeforeObject", "Left = 1\n", "Test.dfm:1: expected 'object', found 'Left'" },
    { "SecondTopLevelObject", "object Form1: TForm1\nend\n\nobject Form2: TForm2\nend\n",
        "Test.dfm:4: text after the final 'end': found 'object'" },
    { "TextOnEndLine", "object Form1: TForm1\nend Form1\n",
        "Test.dfm:2: expected end of line after 'end', found 'Form1'" },
    { "MissingEnd", "object Form1: TForm1\n  Left = 1\n",
        "Test.dfm:2: missing 'end' for object 'Form1' (opened at line 1)" },
    { "MissingEndOfChild", "object Form1: TForm1\n  object Button1: TButton\n    Left = 1\n",
        "Test.dfm:3: missing 'end' for object 'Button1' (opened at line 2)" },

    // Object headers.
    { "MissingObjectName", "object : TForm1\nend\n",
        "Test.dfm:1: expected an object name after 'object', found ':'" },
    { "MissingColon", "object Form1 TForm1\nend\n",
        "Test.dfm:1: expected ':' after object name 'Form1', found 'TForm1'" },
    { "MissingClassName", "object Form1:\nend\n",
        "Test.dfm:1: expected a class name after 'Form1:', found end of line" },
    { "TextAfterClassName", "object Form1: TForm1 Left = 1\nend\n",
        "Test.dfm:1: expected end of line after class name 'TForm1', found 'Left'" },
    { "ChildWithoutClass", Form("  object Button1\n  end\n"),
        "Test.dfm:2: expected ':' after object name 'Button1', found end of line" },

    // Property lines.
    { "MissingEquals", Form("  Left 270\n"),
        "Test.dfm:2: expected '=' after property name 'Left', found '270'" },
    { "MissingValue", Form("  Left =\n"),
        "Test.dfm:2: expected a value for property 'Left', found end of line" },
    { "SymbolAsValue", Form("  Font.Style = ]\n"),
        "Test.dfm:2: expected a value for property 'Font.Style', found ']'" },
    { "TextAfterValue", Form("  Left = 270 300\n"),
        "Test.dfm:2: expected end of line after the value of property 'Left', found '300'" },
    { "PlusAfterInteger", Form("  Left = 270 +\n"),
        "Test.dfm:2: expected end of line after the value of property 'Left', found '+'" },
    { "DanglingDot", Form("  Font. = 1\n"),
        "Test.dfm:2: expected a name after 'Font.', found '='" },
    { "LineStartsWithSymbol", Form("  = 5\n"),
        "Test.dfm:2: expected a property, 'object' or 'end', found '='" },
    { "LineStartsWithString", Form("  'Caption'\n"),
        "Test.dfm:2: expected a property, 'object' or 'end', found a string" },
    { "DuplicateIgnoringCase", Form("  Left = 1\n  Top = 2\n  left = 3\n"),
        "Test.dfm:4: property 'left' is set twice in object 'Form1' (first at line 2)" },
    { "DuplicateDottedInChild",
        Form("  object Label1: TLabel\n    Font.Style = []\n    Font.Style = [fsBold]\n  end\n"),
        "Test.dfm:4: property 'Font.Style' is set twice in object 'Label1' (first at line 3)" },
    { "CrLfLinesCounted", "object Form1: TForm1\r\n  Left = 1\r\n\r\n  Left = 2\r\nend\r\n",
        "Test.dfm:4: property 'Left' is set twice in object 'Form1' (first at line 2)" },

    // Strings.
    { "UnterminatedString", Form("  Caption = 'abc\n"),
        "Test.dfm:2: unterminated string: expected a closing quote before the end of the line" },
    { "UnterminatedAfterDoubledQuote", Form("  Caption = 'it''\n"),
        "Test.dfm:2: unterminated string: expected a closing quote before the end of the line" },
    { "UnterminatedAtEndOfFile", "object Form1: TForm1\n  Caption = 'abc",
        "Test.dfm:2: unterminated string: expected a closing quote before the end of the line" },
    { "HashWithoutDigits", Form("  Caption = 'a'#\n"),
        "Test.dfm:2: expected a decimal character code after '#'" },
    { "HashWithHexCode", Form("  Caption = #$41\n"),
        "Test.dfm:2: expected a decimal character code after '#'" },
    { "CodeAboveUnicode", Form("  Caption = #1114112\n"),
        "Test.dfm:2: character code #1114112 is not a valid Unicode code point" },
    { "FirstSurrogate", Form("  Caption = 'a'#55296\n"),
        "Test.dfm:2: character code #55296 is not a valid Unicode code point" },
    { "LastSurrogate", Form("  Caption = #57343'a'\n"),
        "Test.dfm:2: character code #57343 is not a valid Unicode code point" },
    { "CodeThatWouldWrapToA", Form("  Caption = #4294967361\n"),
        "Test.dfm:2: character code #4294967361 is not a valid Unicode code point" },
    { "PlusThenNoString", Form("  Caption = 'a' +\n  Left = 1\n"),
        "Test.dfm:3: expected a string after '+', found 'Left'" },
    { "PlusAtEndOfFile", "object Form1: TForm1\n  Caption = 'a' +",
        "Test.dfm:2: expected a string after '+', found end of file" },
    { "DoubleQuotes", Form("  Caption = \"abc\"\n"),
        "Test.dfm:2: invalid character '\"': strings are written in single quotes" },

    // Integers.
    { "AboveInt64Max", Form("  Left = 9223372036854775808\n"),
        "Test.dfm:2: integer '9223372036854775808" + kRange },
    { "BelowInt64Min", Form("  Left = -9223372036854775809\n"),
        "Test.dfm:2: integer '-9223372036854775809" + kRange },
    { "WouldWrapTo1", Form("  Left = 18446744073709551617\n"),
        "Test.dfm:2: integer '18446744073709551617" + kRange },
    { "HexAboveInt64Max", Form("  Color = $8000000000000000\n"),
        "Test.dfm:2: integer '$8000000000000000" + kRange },
    { "HexWouldWrapTo1", Form("  Color = $10000000000000001\n"),
        "Test.dfm:2: integer '$10000000000000001" + kRange },
    { "LettersAfterDigits", Form("  Left = 12px\n"), "Test.dfm:2: invalid integer '12px'" },
    { "Fraction", Form("  Left = 1.5\n"), "Test.dfm:2: invalid integer '1.5'" },
    { "BadHexDigit", Form("  Color = $FFG\n"), "Test.dfm:2: invalid integer '$FFG'" },
    { "DollarWithoutDigits", Form("  Color = $\n"),
        "Test.dfm:2: expected hexadecimal digits after '$'" },
    { "MinusWithoutDigits", Form("  Left = - 5\n"), "Test.dfm:2: expected digits after '-'" },

    // Sets.
    { "SetMissingComma", Form("  Font.Style = [fsBold fsItalic]\n"),
        "Test.dfm:2: expected ',' or ']' in the set of property 'Font.Style', found 'fsItalic'" },
    { "SetUnclosed", Form("  Font.Style = [fsBold\n"),
        "Test.dfm:2: expected ',' or ']' in the set of property 'Font.Style', found end of line" },
    { "SetTrailingComma", Form("  Font.Style = [fsBold,]\n"),
        "Test.dfm:2: expected a name after ',' in the set of property 'Font.Style', found ']'" },
    { "SetLeadingComma", Form("  Font.Style = [,fsBold]\n"),
        "Test.dfm:2: expected a name or ']' in the set of property 'Font.Style', found ','" },
    { "SetOfIntegers", Form("  Font.Style = [1]\n"),
        "Test.dfm:2: expected a name or ']' in the set of property 'Font.Style', found '1'" },

    // Characters and encoding.
    { "InvalidCharacter", Form("  Left = &\n"), "Test.dfm:2: invalid character '&'" },
    { "SingleSlash", Form("  / a note\n"), "Test.dfm:2: invalid character '/'" },
    { "ControlCharacter", Form("  Left = 1\x01\n"), "Test.dfm:2: invalid character U+0001" },
    { "NoBreakSpace",
        Form("  Left =\xC2\xA0"
             "1\n"),
        "Test.dfm:2: invalid character '\xC2\xA0' (U+00A0)" },
    { "CyrillicName", Form("  Кнопка = 1\n"), "Test.dfm:2: invalid character 'К' (U+041A)" },
    { "BomNotAtStart", Form("\xEF\xBB\xBF  Left = 1\n"),
        "Test.dfm:2: invalid character '\xEF\xBB\xBF' (U+FEFF)" },
    { "Windows1251Text", Form("  Caption = '\xCF\xF0\xEE'\n"),
        "Test.dfm:2: invalid UTF-8 byte 0xCF: the file must be saved as UTF-8" },
    { "OverlongUtf8", Form("  Caption = '\xC0\xAF'\n"),
        "Test.dfm:2: invalid UTF-8 byte 0xC0: the file must be saved as UTF-8" },
    { "EncodedSurrogate", Form("  Caption = '\xED\xA0\x80'\n"),
        "Test.dfm:2: invalid UTF-8 byte 0xED: the file must be saved as UTF-8" },
    { "Utf8CutShort", Form("  Caption = '\xD0'\n"),
        "Test.dfm:2: invalid UTF-8 byte 0xD0: the file must be saved as UTF-8" },
    { "InvalidUtf8InComment", Form("  // \xFF\n"),
        "Test.dfm:2: invalid UTF-8 byte 0xFF: the file must be saved as UTF-8" },
    { "EarlierLineReportedFirst", Form("  Left =\n  Caption = '\xFF'\n"),
        "Test.dfm:2: expected a value for property 'Left', found end of line" },
};

// Needs no set-up of its own; it is there to give the test its ErrorCase through GetParam().
class DesignReaderError : public testing::TestWithParam<ErrorCase> { };

TEST_P(DesignReaderError, NamesFileLineAndFault)
{
    const ErrorCase& c = GetParam();
    try {
        ReadDesign(c.text, "Test.dfm");
        // Reached only if the faulty text was accepted; the message then shows which error was
        // due. An exception of another type is not caught here, and googletest reports it as a
        // failure.
        FAIL() << "no error; expected: " << c.expected;
    } catch (const EDesignError& e) {
        EXPECT_EQ(std::string(e.what()), c.expected);
        EXPECT_EQ(e.File(), "Test.dfm");
        // Puts the parts together again, so that what() and the accessors cannot drift apart:
        // "Test.dfm", 2 and the message must give "Test.dfm:2: " and the message.
        EXPECT_EQ(e.File() + ":" + std::to_string(e.Line()) + ": " + e.Message(), e.what());
    }
}

// Names each test after its case and not its index, as in
// Cases/DesignReaderError.NamesFileLineAndFault/EmptyFile. A filter can then pick one case, and
// moving rows in the table changes no names.
INSTANTIATE_TEST_SUITE_P(Cases, DesignReaderError, testing::ValuesIn(kErrors),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

} // namespace
