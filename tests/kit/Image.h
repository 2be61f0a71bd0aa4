#pragma once

// Pictures as the tests judge them: RGB at 8 bits a channel, whatever the screen or the
// screenshot had (a grab is decoded through its visual before it becomes an Image), with the
// few questions the tests ask of them and a way to keep one as a PNG file when a test fails.

#include "Geometry.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kit {

// An RGB picture, e.g. a grab of the screen.
class Image {
public:
    Image() = default;
    Image(int width, int height, Rgb fill = {});

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return pixels_.empty(); }
    Rgb At(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }
    void Set(int x, int y, Rgb c) { pixels_[std::size_t(y) * width_ + x] = c; }

    // The part inside r, clipped to the picture.
    Image Crop(const Rect& r) const;
    // How many pixels are not exactly c.
    std::size_t CountOther(Rgb c) const;
    // The colours in the picture with their pixel counts, most frequent first.
    std::vector<std::pair<Rgb, std::size_t>> Histogram() const;
    // One line for a failure message: the size, how many pixels are not c, where the first one
    // is and the most frequent colours.
    std::string Describe(Rgb c) const;

    // Writes an uncompressed PNG; false if the file cannot be written.
    bool WritePng(const std::string& path) const;

    bool operator==(const Image&) const = default;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgb> pixels_;
};

// Runs of rows holding near-black pixels: one run per line of dark text. Highlights such as a
// focus frame are coloured, not near-black, and do not count.
int TextLines(const Image& image);

// Where a failing test keeps its pictures and texts, for a person to look at after the run:
// DIR/TEST-N-WHAT, numbered in the order kept. DIR is DEADPIXELS_ARTIFACTS from the
// environment, else the folder given; '/' in a test's name becomes '_'.
class Artifacts {
public:
    explicit Artifacts(std::string dir)
        : dir_(std::move(dir))
    {
    }

    // The file's path, or "(could not write PATH)".
    std::string Keep(const Image& image, const std::string& test, const std::string& what);
    std::string KeepText(const std::string& text, const std::string& test, const std::string& what);

private:
    std::string Path(const std::string& test, const std::string& what);

    std::string dir_;
    int kept_ = 0;
};

// An 8-bit binary PPM (P6), as grim writes it; throws for anything else or a cut-short file.
Image ReadPpm(const std::string& bytes);

} // namespace kit
