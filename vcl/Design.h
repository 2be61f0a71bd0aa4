#pragma once

// Reads design text into a tree of objects and raw property values. Knows no classes,
// widgets or toolkits: matching names to C++ is the form loader's job.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// An error in a design description, with its place: what() reads "file:line: message".
class EDesignError : public std::runtime_error {
public:
    EDesignError(std::string file, int line, std::string message);
    const std::string& File() const { return m_file; }
    int Line() const { return m_line; }
    const std::string& Message() const { return m_message; }

private:
    std::string m_file;
    int m_line;
    std::string m_message;
};

struct TDesignValue {
    enum class Kind { Integer, String, Identifier, Boolean, Set };
    Kind kind = Kind::Integer;
    std::int64_t integer = 0; // Integer
    bool boolean = false; // Boolean
    std::string text; // String (UTF-8) or Identifier
    std::vector<std::string> items; // Set
};

struct TDesignProperty {
    std::string name; // as written, dotted sub-properties included: "Font.Height"
    TDesignValue value;
    int line = 0;
};

struct TDesignNode {
    std::string name;
    std::string className;
    int line = 0;
    std::vector<TDesignProperty> properties; // in file order
    std::vector<TDesignNode> children; // in file order
};

// Throws EDesignError. fileName is used only in messages.
TDesignNode ReadDesign(std::string_view text, std::string_view fileName);

// Describes a value's kind in words for messages: "an integer", "a string", ...
std::string DescribeKind(TDesignValue::Kind kind);
