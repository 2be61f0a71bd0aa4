/*
 * Reads JSON text into a tree of Json values by recursive descent and looks members up in it.
 * Json::Parse hands the text to a JsonReader, whose Value calls itself for array items and object
 * members and StringBody for keys and strings. All the reading methods share one offset, at_,
 * which only moves forward through a view of the caller's text. The text must stay alive during
 * the parse, but the result holds its own copies. An error leaves through Fail as an exception
 * that names the offset.
 */
#include "json.h"

#include <cstdlib>
#include <stdexcept>

namespace bench {

// A friend of Json, so it fills the private fields directly and Json itself needs no setters.
class JsonReader {
public:
    explicit JsonReader(std::string_view text)
        : text_(text)
    {
    }

    // Accepts one value with white space around it; anything else after it is an error.
    Json Document()
    {
        Json v = Value();
        Space();
        if (at_ != text_.size())
            Fail("text after the value");
        return v;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(at_));
    }

    void Space()
    {
        while (at_ < text_.size()
            && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r'
                || text_[at_] == '\t'))
            ++at_;
    }

    // Skips white space and returns the next character without consuming it. It throws at the end
    // of the text, so callers need no bounds check of their own.
    char Peek()
    {
        Space();
        if (at_ >= text_.size())
            Fail("unexpected end");
        return text_[at_];
    }

    void Expect(char c)
    {
        if (Peek() != c)
            Fail(std::string("expected '") + c + "'");
        ++at_;
    }

    // Consumes w only if the text goes on with exactly that, and otherwise leaves at_ alone, so
    // alternatives can be tried in turn. It skips no white space: Value calls Peek first, and
    // inside a string a space must count.
    bool Word(std::string_view w)
    {
        if (text_.substr(at_, w.size()) != w)
            return false;
        at_ += w.size();
        return true;
    }

    // UTF-8 of one code point.
    static void Append(std::string& out, unsigned cp)
    {
        // The lead byte tells the length and each further byte carries six bits. For 0x20ac the
        // third branch gives 0xe2, 0x82, 0xac.
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xc0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            out += char(0xe0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3f));
            out += char(0x80 | (cp & 0x3f));
        } else {
            out += char(0xf0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3f));
            out += char(0x80 | ((cp >> 6) & 0x3f));
            out += char(0x80 | (cp & 0x3f));
        }
    }

    unsigned Hex4()
    {
        if (at_ + 4 > text_.size())
            Fail("short \\u escape");
        const std::string digits(text_.substr(at_, 4));
        at_ += 4;
        return unsigned(std::strtoul(digits.c_str(), nullptr, 16));
    }

    std::string StringBody()
    {
        Expect('"');
        std::string out;
        // Bytes outside escapes are copied as they are, so UTF-8 passes through. The loop also
        // stops at the end of the text, where the Expect after it reports the missing quote.
        while (at_ < text_.size() && text_[at_] != '"') {
            const char c = text_[at_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size())
                Fail("unexpected end in a string");
            const char e = text_[at_++];
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                unsigned cp = Hex4();
                if (cp >= 0xd800 && cp < 0xdc00 && Word("\\u"))
                    cp = 0x10000 + ((cp - 0xd800) << 10) + (Hex4() - 0xdc00);
                Append(out, cp);
                break;
            }
            default:
                out += e; // \" \\ \/
            }
        }
        Expect('"');
        return out;
    }

    Json Value()
    {
        Json v;
        const char c = Peek();
        if (c == '{') {
            ++at_;
            v.kind_ = Json::Kind::Object;
            // The empty object is handled first, because the loop below expects a key each time
            // round.
            if (Peek() == '}') {
                ++at_;
                return v;
            }
            for (;;) {
                std::string key = StringBody();
                Expect(':');
                // A repeated key keeps its last value.
                v.members_[std::move(key)] = Value();
                if (Peek() == ',') {
                    ++at_;
                    continue;
                }
                Expect('}');
                return v;
            }
        }
        if (c == '[') {
            ++at_;
            v.kind_ = Json::Kind::Array;
            if (Peek() == ']') {
                ++at_;
                return v;
            }
            for (;;) {
                v.items_.push_back(Value());
                if (Peek() == ',') {
                    ++at_;
                    continue;
                }
                Expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind_ = Json::Kind::String;
            v.text_ = StringBody();
            return v;
        }
        if (Word("true") || Word("false")) {
            v.kind_ = Json::Kind::Bool;
            // at_ is already past the word, so the four characters before it are "true" or the
            // "alse" of "false".
            v.flag_ = text_.substr(at_ - 4, 4) == "true";
            return v;
        }
        if (Word("null"))
            return v;
        // strtod needs a terminating null, which a string_view does not promise, hence the copy.
        // It is cut to 32 characters so as not to copy the rest of the text for every number.
        const std::string rest(text_.substr(at_, 32));
        char* end = nullptr;
        v.number_ = std::strtod(rest.c_str(), &end);
        // Nothing was consumed, so what stands here begins no kind of value.
        if (end == rest.c_str())
            Fail("not a value");
        at_ += std::size_t(end - rest.c_str());
        v.kind_ = Json::Kind::Number;
        return v;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

Json Json::Parse(std::string_view text)
{
    return JsonReader(text).Document();
}

// A missing key, or a value that is not an object, gives the shared null value, so lookups can be
// chained without checks. Otherwise the reference points into this object and lives as long as it
// does.
const Json& Json::operator[](const std::string& key) const
{
    static const Json none;
    const auto it = members_.find(key);
    return it == members_.end() ? none : it->second;
}

} // namespace bench
