#pragma once

// Just enough JSON to read sway's answers: a value is null, a boolean, a number, a string, an
// array or an object. Parse throws std::runtime_error on text that is not JSON.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class Json {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    static Json Parse(std::string_view text);

    Kind Type() const { return kind_; }
    bool IsNull() const { return kind_ == Kind::Null; }
    bool Bool() const { return kind_ == Kind::Bool && flag_; }
    double Number() const { return kind_ == Kind::Number ? number_ : 0; }
    int Int() const { return int(Number()); }
    const std::string& String() const { return text_; }
    const std::vector<Json>& Items() const { return items_; }
    // A member of an object; a null value where there is none.
    const Json& operator[](const std::string& key) const;

private:
    friend class JsonReader;
    Kind kind_ = Kind::Null;
    bool flag_ = false;
    double number_ = 0;
    std::string text_;
    std::vector<Json> items_;
    std::map<std::string, Json> members_;
};

} // namespace bench
