/*
 * Builds, crops, measures and stores RGB pictures for the tests, writing PNG and reading PPM
 * without an image library. WritePng assembles the whole file in memory from the checksum and
 * chunk helpers, then writes it out in one go. Artifacts picks a numbered path first and then
 * writes a picture or a text there. A failed write comes back as a return value, while ReadPpm
 * throws on input it cannot use.
 */
#include "Image.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kit {

namespace {

    // PNG pieces: CRC-32 and Adler-32 as the format defines them.
    std::uint32_t Crc32(const unsigned char* p, std::size_t n, std::uint32_t crc = 0)
    {
        // Built once, on the first call: entry i is what byte i leaves behind after eight
        // single-bit steps, so the loop below handles a whole byte per lookup.
        static const auto table = [] {
            std::array<std::uint32_t, 256> t {};
            for (std::uint32_t i = 0; i < 256; ++i) {
                std::uint32_t c = i;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                t[i] = c;
            }
            return t;
        }();
        // Inverting here undoes the inversion on return, so an earlier result passed as crc
        // continues that checksum; the default 0 becomes the all-ones start value.
        crc = ~crc;
        for (std::size_t i = 0; i < n; ++i)
            crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
        return ~crc;
    }

    // Most significant byte first: 258 becomes 00 00 01 02.
    void PutBe32(std::string& out, std::uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(char((v >> s) & 0xFF));
    }

    // The length counts the data alone, but the CRC covers type and data, hence the joined body.
    // type must have at least four characters.
    void PutChunk(std::string& out, const char* type, const std::string& data)
    {
        PutBe32(out, std::uint32_t(data.size()));
        std::string body(type, 4);
        body += data;
        out += body;
        PutBe32(out, Crc32(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
    }

} // namespace

// Image

Image::Image(int width, int height, Rgb fill)
    : width_(width)
    , height_(height)
    , pixels_(std::size_t(width) * std::size_t(height), fill)
{
}

Image Image::Crop(const Rect& r) const
{
    // Both edges are clamped, not the size: x -10 with width 30 gives columns 0 to 20. A rectangle
    // wholly outside gives equal edges and an empty picture.
    const int x0 = std::clamp(r.x, 0, width_);
    const int y0 = std::clamp(r.y, 0, height_);
    const int x1 = std::clamp(r.x + r.width, 0, width_);
    const int y1 = std::clamp(r.y + r.height, 0, height_);
    Image out(x1 - x0, y1 - y0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            out.Set(x - x0, y - y0, At(x, y));
    return out;
}

std::size_t Image::CountOther(Rgb c) const
{
    return std::size_t(
        std::count_if(pixels_.begin(), pixels_.end(), [c](Rgb p) { return p != c; }));
}

std::vector<std::pair<Rgb, std::size_t>> Image::Histogram() const
{
    // Keyed by 0xRRGGBB, so red is 0xFF0000 and the map lists colours in ascending order.
    std::map<std::uint32_t, std::size_t> counts;
    for (Rgb p : pixels_)
        ++counts[(std::uint32_t(p.r) << 16) | (std::uint32_t(p.g) << 8) | p.b];
    std::vector<std::pair<Rgb, std::size_t>> out;
    for (auto [key, n] : counts)
        out.push_back(
            { Rgb { std::uint8_t(key >> 16), std::uint8_t(key >> 8), std::uint8_t(key) }, n });
    // Stable, so colours with equal counts stay in key order and the same picture always gives the
    // same list.
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.second > b.second; });
    return out;
}

std::string Image::Describe(Rgb c) const
{
    std::ostringstream s;
    s << width_ << "x" << height_ << " pixels, " << CountOther(c) << " not " << c;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if (At(x, y) != c) {
                s << ", first at " << x << "," << y << " is " << At(x, y);
                // Ends the outer loop, as break leaves only the inner one. It must follow the
                // message, which still needs y.
                y = height_;
                break;
            }
    const auto h = Histogram();
    s << "; colours:";
    for (std::size_t i = 0; i < h.size() && i < 4; ++i)
        s << " " << h[i].first << "x" << h[i].second;
    if (h.size() > 4)
        s << " and " << h.size() - 4 << " more";
    return s.str();
}

bool Image::WritePng(const std::string& path) const
{
    // Filter byte 0 before each row, then the rows in stored (uncompressed) deflate blocks.
    std::string raw;
    // Three bytes per pixel and one filter byte per row: 2x2 pixels take 14 bytes.
    raw.reserve(std::size_t(height_) * (std::size_t(width_) * 3 + 1));
    for (int y = 0; y < height_; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width_; ++x) {
            const Rgb p = At(x, y);
            raw.push_back(char(p.r));
            raw.push_back(char(p.g));
            raw.push_back(char(p.b));
        }
    }
    std::string z { char(0x78), char(0x01) };
    // Adler-32 of the raw rows, without the block headers added below. Reducing at each step keeps
    // both sums below 65521, so they fit the two 16-bit halves of the result.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (unsigned char ch : raw) {
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    std::size_t pos = 0;
    do {
        // A stored block's length has 16 bits, so 100000 bytes become blocks of 65535 and 34465.
        // The do loop emits a final block even for no data.
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(char(n & 0xFF));
        z.push_back(char(n >> 8));
        // The length is followed by its complement, both low byte first: 65535 gives FF FF 00 00.
        z.push_back(char(~n & 0xFF));
        z.push_back(char((~n >> 8) & 0xFF));
        z.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    // The checksum closes the zlib stream high byte first, unlike the block lengths.
    PutBe32(z, (b << 16) | a);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    PutBe32(ihdr, std::uint32_t(width_));
    PutBe32(ihdr, std::uint32_t(height_));
    ihdr += std::string { 8, 2, 0, 0, 0 }; // 8-bit RGB, no interlace
    PutChunk(png, "IHDR", ihdr);
    PutChunk(png, "IDAT", z);
    PutChunk(png, "IEND", "");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(png.data(), std::streamsize(png.size()));
    return bool(out);
}

std::string Artifacts::Path(const std::string& test, const std::string& what)
{
    const char* env = std::getenv("DEADPIXELS_ARTIFACTS");
    // A variable that is set but empty counts as unset.
    const std::filesystem::path dir = env && *env ? env : dir_;
    // An error here is not thrown: if the folder is missing, opening the file fails and the caller
    // reports that path.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string name = test;
    std::replace(name.begin(), name.end(), '/', '_');
    // Pictures and texts share the counter, so keeping the same name twice gives two files: test
    // a/b with x.png becomes a_b-1-x.png, then a_b-2-x.png.
    return (dir / (name + "-" + std::to_string(++kept_) + "-" + what)).string();
}

std::string Artifacts::Keep(const Image& image, const std::string& test, const std::string& what)
{
    const std::string path = Path(test, what + ".png");
    return image.WritePng(path) ? path : "(could not write " + path + ")";
}

std::string Artifacts::KeepText(
    const std::string& text, const std::string& test, const std::string& what)
{
    const std::string path = Path(test, what);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return out ? path : "(could not write " + path + ")";
}

Image ReadPpm(const std::string& bytes)
{
    std::istringstream in(bytes);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    // Exactly one byte is skipped, since the first pixel's value may itself look like whitespace.
    in.get(); // the one whitespace before the pixels
    // A number that fails to parse leaves zero behind, so this check also catches a broken header.
    if (magic != "P6" || width <= 0 || height <= 0 || max != 255)
        throw std::runtime_error("not an 8-bit PPM picture");
    const std::size_t offset = std::size_t(in.tellg());
    // Bytes beyond the last pixel are ignored.
    if (bytes.size() < offset + std::size_t(width) * std::size_t(height) * 3)
        throw std::runtime_error("the PPM picture is cut short");
    Image image(width, height);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 3)
            image.Set(x, y, { p[0], p[1], p[2] });
    return image;
}

int TextLines(const Image& image)
{
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image.Height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.Width() && !ink; ++x) {
            const Rgb p = image.At(x, y);
            ink = p.r < 110 && p.g < 110 && p.b < 110;
        }
        // Counts only the step from a blank row to an inked one: blank, ink, ink, blank, ink gives
        // 2. Lines of text with no blank row between them count as one.
        if (ink && !inLine)
            ++lines;
        inLine = ink;
    }
    return lines;
}

} // namespace kit
