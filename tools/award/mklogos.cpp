// award_mklogos: writes the sample logos into a folder at build time.
//
//   award_mklogos DIR
//
// Pictures that fit the simulated board's logo space (640x480 with 256 colours and
// 640x464 with 16), one too detailed to fit (noise), and one of the wrong size. All are
// drawn from fixed rules, so every build writes the same files.

#include "fileio.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Palette = std::vector<std::uint32_t>; // 0x00RRGGBB
using PixelFn = std::function<unsigned(int x, int y)>;

void PutLe(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        out[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}

// A bottom-up, uncompressed BMP with a palette; pixel(x, y) counts y from the top.
std::vector<std::uint8_t> MakeBmp(int width, int height, int bits, const Palette& palette, const PixelFn& pixel)
{
    const std::size_t colours = std::size_t{1} << bits;
    const std::size_t stride = ((static_cast<std::size_t>(bits) * static_cast<std::size_t>(width) + 31) / 32) * 4;
    const std::size_t offset = 14 + 40 + 4 * colours;
    std::vector<std::uint8_t> bmp(offset + stride * static_cast<std::size_t>(height), 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutLe(bmp, 2, static_cast<std::uint32_t>(bmp.size()), 4);
    PutLe(bmp, 10, static_cast<std::uint32_t>(offset), 4);
    PutLe(bmp, 14, 40, 4);
    PutLe(bmp, 18, static_cast<std::uint32_t>(width), 4);
    PutLe(bmp, 22, static_cast<std::uint32_t>(height), 4);
    PutLe(bmp, 26, 1, 2);
    PutLe(bmp, 28, static_cast<std::uint32_t>(bits), 2);
    PutLe(bmp, 34, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height)), 4);
    PutLe(bmp, 38, 2835, 4);
    PutLe(bmp, 42, 2835, 4);
    PutLe(bmp, 46, static_cast<std::uint32_t>(colours), 4);
    for (std::size_t c = 0; c < colours && c < palette.size(); ++c)
        PutLe(bmp, 54 + 4 * c, palette[c], 4);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bmp.data() + offset + stride * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const unsigned v = pixel(x, y) & static_cast<unsigned>(colours - 1);
            if (bits == 8)
                row[x] = static_cast<std::uint8_t>(v);
            else
                row[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? v << 4 : v);
        }
    }
    return bmp;
}

std::uint32_t Rgb(int r, int g, int b)
{
    auto clamp = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
}

// 256 colours: a blue-to-orange ramp, a green ramp, a grey ramp and a hue wheel.
Palette Palette256()
{
    Palette p(256);
    for (int i = 0; i < 64; ++i) {
        p[static_cast<std::size_t>(i)] = Rgb(20 + i * 3, 40 + i * 2, 160 - i * 2);
        p[static_cast<std::size_t>(64 + i)] = Rgb(10, 60 + i * 3, 30 + i);
        p[static_cast<std::size_t>(128 + i)] = Rgb(i * 4, i * 4, i * 4);
        const double h = i / 64.0 * 6.2831853;
        p[static_cast<std::size_t>(192 + i)] = Rgb(static_cast<int>(128 + 127 * std::sin(h)),
                                                   static_cast<int>(128 + 127 * std::sin(h + 2.094)),
                                                   static_cast<int>(128 + 127 * std::sin(h + 4.189)));
    }
    return p;
}

// The 16 colours of the classic VGA palette.
Palette Palette16()
{
    return {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
            0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
}

// 5x7 capitals for the banner.
bool Glyph(char c, int gx, int gy)
{
    static const char* const kRows[][7] = {
        {"1111.", "1...1", "1...1", "1111.", "1...1", "1...1", "1111."}, // B
        {".111.", "1...1", "1...1", "1...1", "1...1", "1...1", ".111."}, // O
        {"11111", "..1..", "..1..", "..1..", "..1..", "..1..", "..1.."}, // T
        {".1111", "1....", "1....", "1....", "1....", "1....", ".1111"}, // C
        {"1111.", "1...1", "1...1", "1111.", "1.1..", "1..1.", "1...1"}, // R
        {"11111", "1....", "1....", "1111.", "1....", "1....", "11111"}, // E
        {".1111", "1....", "1....", ".111.", "....1", "....1", "1111."}, // S
    };
    const std::string letters = "BOTCRES";
    const std::size_t k = letters.find(c);
    if (k == std::string::npos || gx < 0 || gx >= 5 || gy < 0 || gy >= 7)
        return false;
    return kRows[k][gy][gx] == '1';
}

std::uint32_t Hash(std::uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    return v ^ (v >> 16);
}

// Bands of dark blue with stars scattered through them, `perMille` of the pixels.
unsigned Sky(int x, int y, std::uint32_t perMille)
{
    const std::uint32_t h = Hash(static_cast<std::uint32_t>(y * 640 + x) ^ 0x5EEDu);
    if (h % 1000 < perMille)
        return 192 + (h >> 10) % 64;
    return static_cast<unsigned>(y / 30);
}

struct Sample {
    const char* name;
    int width;
    int height;
    int bits;
    PixelFn pixel;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "award_mklogos: usage: award_mklogos DIR\n");
        return 2;
    }
    const std::string dir = argv[1];

    const std::vector<Sample> samples = {
        // Sky in bands, a sun, and a striped sea.
        {"Sunrise.bmp", 640, 480, 8, [](int x, int y) -> unsigned {
             const int dx = x - 320;
             const int dy = y - 250;
             if (y < 300 && dx * dx + dy * dy < 90 * 90)
                 return 192 + 10 + static_cast<unsigned>(dy + 90) / 24;
             if (y < 300)
                 return static_cast<unsigned>(y / 5);
             return 64 + static_cast<unsigned>((y - 300) / 4 + ((x / 40 + y / 6) % 2) * 4);
         }},
        // Concentric rings in the hue wheel.
        {"Rings.bmp", 640, 480, 8, [](int x, int y) -> unsigned {
             const double r = std::sqrt((x - 320.0) * (x - 320.0) + (y - 240.0) * (y - 240.0));
             return 192 + static_cast<unsigned>(r / 10) % 64;
         }},
        // The program's name in block letters on a grey ramp.
        {"Banner.bmp", 640, 480, 8, [](int x, int y) -> unsigned {
             const std::string text = "BOOTCREST";
             const int cell = 12;
             const int left = (640 - static_cast<int>(text.size()) * 6 * cell) / 2;
             const int top = 240 - 7 * cell / 2;
             const int gx = (x - left) / cell;
             const int gy = (y - top) / cell;
             if (x >= left && y >= top && gx / 6 < static_cast<int>(text.size()) &&
                 Glyph(text[static_cast<std::size_t>(gx / 6)], gx % 6, gy))
                 return 192 + static_cast<unsigned>(gx / 6) * 7;
             return 128 + static_cast<unsigned>(y) / 8;
         }},
        // A night sky, near the logo space but inside it (about 65 of the 70 KB).
        {"Starfield.bmp", 640, 480, 8, [](int x, int y) { return Sky(x, y, 125); }},
        // The same sky with more stars: just too detailed to fit (about 73 KB).
        {"Blizzard.bmp", 640, 480, 8, [](int x, int y) { return Sky(x, y, 145); }},
        // Diamond tiles in 16 colours.
        {"Tiles16.bmp", 640, 464, 4, [](int x, int y) -> unsigned {
             const int tx = x % 64 - 32;
             const int ty = y % 58 - 29;
             const int d = (tx < 0 ? -tx : tx) + (ty < 0 ? -ty : ty);
             return d < 24 ? static_cast<unsigned>(9 + (x / 64 + y / 58) % 6) : 1u;
         }},
        // Diagonal stripes in 16 colours.
        {"Stripes16.bmp", 640, 464, 4, [](int x, int y) -> unsigned {
             return static_cast<unsigned>(((x + y) / 29) % 16);
         }},
        // Noise: far too detailed to compress into the logo space.
        {"Noise.bmp", 640, 480, 8, [](int x, int y) -> unsigned {
             return Hash(static_cast<std::uint32_t>(y * 640 + x)) & 0xFF;
         }},
        // Not a logo size at all.
        {"Wide800x600.bmp", 800, 600, 8, [](int x, int y) -> unsigned {
             return static_cast<unsigned>((x / 50 + y / 50) % 2 ? 200 : 20);
         }},
    };

    for (const Sample& s : samples) {
        const std::vector<std::uint8_t> bmp =
            MakeBmp(s.width, s.height, s.bits, s.bits == 8 ? Palette256() : Palette16(), s.pixel);
        std::string error;
        if (!award::ReplaceFile(dir + "/" + s.name, bmp, error)) {
            std::fprintf(stderr, "award_mklogos: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
