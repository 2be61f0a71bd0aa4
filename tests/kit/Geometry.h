#pragma once

// Rectangles on the screen and colours at 8 bits a channel, as every test judges them: plain
// C++, so that the tests built for Windows share them with the kit.

#include <cstdint>
#include <ostream>

namespace kit {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rect&) const = default;
    bool Contains(int px, int py) const
    {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

} // namespace kit
