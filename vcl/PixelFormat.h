#pragma once

// How a colour becomes a pixel value on a display whose visual gives each channel a bit mask:
// 8 bits a channel at 24 and 32 bits, 10 at 30 bits, 5-6-5 at 16. Plain C++, no windowing.

#include <bit>
#include <cstdint>

namespace pixel {

// The channel's 8-bit value scaled to the mask's width, rounded to the nearest step, and put in
// the mask's place. A mask that is not one run of bits takes nothing.
constexpr std::uint32_t Channel(std::uint8_t value, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t run = mask >> shift;
    if ((run & (run + 1)) != 0)
        return 0;
    const std::uint32_t top = run; // the channel's largest value: 2^bits - 1
    const std::uint32_t scaled = (std::uint32_t(value) * top + 127) / 255;
    return scaled << shift;
}

constexpr std::uint32_t Compose(std::uint8_t r, std::uint8_t g, std::uint8_t b,
    std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask)
{
    return Channel(r, redMask) | Channel(g, greenMask) | Channel(b, blueMask);
}

} // namespace pixel
