#pragma once

// How a colour becomes a pixel value on a display whose visual gives each channel a bit mask
// (8 bits a channel at 24 and 32 bits, 10 at 30 bits, 5-6-5 at 16), and how small a buffer of one
// colour may be that a compositor stretches over a whole window. Plain C++, no windowing.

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

// One side of a buffer of one colour that a compositor stretches over a window side of
// `windowPixels` buffer pixels, as a multiple of the buffer's scale. Not one pixel: a software
// compositor (pixman) steps through the source in 16.16 fixed point, and at 1:1080 the rounding
// runs past a one-pixel source before the last rows, which then show nothing. The window's side
// with its factors of two taken out, grown by twos to at least 64, is scaled by a power of two,
// exactly; where that leaves more than 1024 (odd sizes), 1024 keeps the rounding inside the
// source up to 8K, and so does 64 at a fractional scale up to 2K. The side stays a multiple of the
// buffer's scale, as a buffer's size must be.
constexpr int StretchedSide(int windowPixels, int bufferScale)
{
    int side = windowPixels < 1 ? 1 : windowPixels;
    while (side % 2 == 0 && side > 64)
        side /= 2;
    while (side < 64)
        side *= 2;
    if (side > 1024)
        side = 1024;
    if (bufferScale < 1)
        bufferScale = 1;
    // Doubling keeps the power of two; only a scale that doubling cannot reach rounds up.
    for (int tries = 0; side % bufferScale != 0 && tries < 4; ++tries)
        side *= 2;
    return (side + bufferScale - 1) / bufferScale * bufferScale;
}

} // namespace pixel
