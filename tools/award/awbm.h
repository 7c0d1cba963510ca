// Award's own logo picture, AWBM: the form in which generic Award BIOSes show their
// full-screen logo. The file is "AWBM", the width and height as 16-bit little-endian
// numbers, then for each row from the top four bit planes of (width + 7) / 8 bytes (plane k
// holds bit k of each pixel's colour index, the leftmost pixel in the most significant
// bit), then "RGB " and 16 palette entries of three bytes in the order blue, green, red,
// each 0 to 63.
//
// Plain functions over bytes: the editor converts a 16-colour BMP into this form, turns an
// AWBM logo back into a BMP when it is extracted, and the program's preview decodes one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace award {

struct AwbmPicture {
    int width = 0;
    int height = 0;
    // Red, green and blue of each palette entry, each 0 to 63.
    std::array<std::array<std::uint8_t, 3>, 16> palette{};
    // One colour index per pixel, rows from the top.
    std::vector<std::uint8_t> pixels;
};

// Whether the bytes begin like an AWBM picture.
bool IsAwbm(std::span<const std::uint8_t> data);

// Bytes an AWBM picture of this size takes.
std::size_t AwbmSize(int width, int height);

// Reads an AWBM picture; false with a reason when the bytes are not a whole one.
bool DecodeAwbm(std::span<const std::uint8_t> data, AwbmPicture& picture, std::string& error);
std::vector<std::uint8_t> EncodeAwbm(const AwbmPicture& picture);

// A 16-colour, uncompressed, bottom-up BMP of 640x480 or 640x464 as AWBM: the palette cut
// to 6 bits per channel. Any other picture is refused with a reason that says what the
// board shows.
bool BmpToAwbm(std::span<const std::uint8_t> bmp, std::vector<std::uint8_t>& awbm, std::string& error);

// An AWBM picture as a 16-colour Windows BMP with the same pixels; each 6-bit channel v
// becomes (v << 2) | (v >> 4).
std::vector<std::uint8_t> AwbmToBmp(const AwbmPicture& picture);

// An uncompressed, bottom-up 4-bit Windows BMP of `width` x `height`: `palette` gives red,
// green and blue (0-255) of up to 16 entries (the rest black), `pixels` one index per pixel,
// rows from the top (only the low four bits count).
std::vector<std::uint8_t> FourBitBmp(int width, int height,
                                     std::span<const std::array<std::uint8_t, 3>> palette,
                                     std::span<const std::uint8_t> pixels);

} // namespace award
