#pragma once
// Builds BMP files byte by byte for the bitmap tests and benchmarks, so that every field,
// including broken ones, is under the test's control.

#include <QRgb>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BmpSpec {
    std::int32_t width = 0;
    std::int32_t height = 0; // negative: top-down
    int bits = 8;
    std::uint32_t compression = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t headerSize = 40; // 12 writes a core header
    std::vector<QRgb> colors;      // the colour table, written as the header kind wants
    std::vector<std::uint32_t> masks; // written at block offset 40 (after or inside the header)
    std::string pixels;            // the pixel bits exactly as stored
    std::optional<std::uint32_t> bfSize; // default: the true file size
};

// The whole file.
std::string MakeBmp(const BmpSpec& spec);

// Packs pixel values (colour indices, or 16/24/32-bit values), given top row first, into
// rows of `bits` padded to 4 bytes, stored bottom-up unless `topDown`.
std::string PackRows(const std::vector<std::uint32_t>& values, int width, int height, int bits,
                     bool topDown = false);

// Encodes 8-bit indices (top row first) as an RLE8 stream: runs of equal pixels, absolute
// runs for the rest, an end of line after each row and an end of bitmap.
std::string EncodeRle8(const std::vector<std::uint8_t>& indices, int width, int height);

// A palette of `count` distinct colours.
std::vector<QRgb> TestColors(int count);

// A picture of `count` colour indices with areas of one colour and some detail, as logos have.
std::vector<std::uint32_t> TestIndices(int width, int height, int count);

// Writes `bytes` to `path`; false on failure.
bool WriteBytes(const std::string& path, const std::string& bytes);

// Writes the headers of `spec` (its pixels left out) and makes the file `fileSize` bytes long
// without writing the rest: a file that declares and seems to hold a huge picture while it
// takes a few kilobytes on disk. bfSize says `fileSize`.
bool WriteSparseBmp(const std::string& path, BmpSpec spec, std::uint64_t fileSize);
