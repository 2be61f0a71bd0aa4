#pragma once

// How a test goes on from the program's instruction window, as a user does: Space or Return on
// the focused Continue button, or a click on it. Test names and failure messages name the way.

#include <ostream>
#include <stdexcept>
#include <string>

namespace kit {

enum class ContinueBy { Space, Return, Click };

inline std::string Name(ContinueBy how)
{
    switch (how) {
    case ContinueBy::Space:
        return "Space";
    case ContinueBy::Return:
        return "Return";
    case ContinueBy::Click:
        return "Click";
    }
    return "?";
}

inline void PrintTo(ContinueBy how, std::ostream* os)
{
    *os << Name(how);
}

// The key that presses the focused button, by its keysym name; a click is no key.
inline std::string KeyOf(ContinueBy how)
{
    if (how == ContinueBy::Click)
        throw std::invalid_argument("a click is not a key");
    return how == ContinueBy::Space ? "space" : "Return";
}

} // namespace kit
