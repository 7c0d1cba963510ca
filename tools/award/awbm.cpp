/*
 * Converts between AWBM pictures, 16-colour Windows BMP files and a decoded picture of one colour
 * index per pixel. DecodeAwbm and EncodeAwbm read and write the planar layout, splitting each
 * index across four bit planes per row. BmpToAwbm checks and unpacks a 4-bit BMP into an
 * AwbmPicture and then goes through EncodeAwbm, while AwbmToBmp widens the palette and hands the
 * pixels to FourBitBmp. The little-endian and plane-size helpers serve both directions, so the
 * byte count the decoder checks against is the same one the encoder allocates.
 */
#include "awbm.h"

#include <algorithm>
#include <cstring>

namespace award {

namespace {

constexpr std::size_t kHeaderBytes = 8;
// The palette block: the four-byte "RGB " tag, then 16 entries of three bytes, 52 bytes in all.
constexpr std::size_t kPaletteBytes = 4 + 16 * 3;

// Reads a little-endian 32-bit value at `at`; the caller must already have checked that four bytes
// are there.
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Writes the low `bytes` bytes of v, least significant first; out must already be long enough.
void PutLe(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        out[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Bytes one bit plane of a row takes, rounded up to whole bytes: a width of 640 gives 80, a width
// of 9 gives 2.
std::size_t PlaneBytes(int width)
{
    return (static_cast<std::size_t>(width) + 7) / 8;
}

// Sets the reason and returns false, so callers can fail in a single return statement.
bool Fail(std::string& error, std::string text)
{
    error = std::move(text);
    return false;
}

} // namespace

// Only the four magic bytes are checked; the size and palette are left to DecodeAwbm.
bool IsAwbm(std::span<const std::uint8_t> data)
{
    return data.size() >= 4 && std::memcmp(data.data(), "AWBM", 4) == 0;
}

std::size_t AwbmSize(int width, int height)
{
    // Example: 640x480 takes 8 + 480 * 4 * 80 + 52 = 153660 bytes.
    return kHeaderBytes + static_cast<std::size_t>(height) * 4 * PlaneBytes(width) + kPaletteBytes;
}

bool DecodeAwbm(std::span<const std::uint8_t> data, AwbmPicture& picture, std::string& error)
{
    // Cleared first so that on any failure the caller holds an empty picture rather than a
    // half-read one.
    picture = AwbmPicture{};
    if (data.size() < kHeaderBytes || !IsAwbm(data))
        return Fail(error, "not an AWBM picture");
    // Width and height are 16-bit little-endian, so each is at most 65535.
    const int width = data[4] | (data[5] << 8);
    const int height = data[6] | (data[7] << 8);
    if (width == 0 || height == 0)
        return Fail(error, "AWBM picture of no size");
    // The whole size is checked before the palette is read, because the palette sits at the end.
    const std::size_t size = AwbmSize(width, height);
    if (data.size() < size)
        return Fail(error, "AWBM picture of " + std::to_string(width) + "x" + std::to_string(height) +
                               " is cut short: " + std::to_string(data.size()) + " of " +
                               std::to_string(size) + " bytes");
    const std::size_t paletteAt = size - kPaletteBytes;
    if (std::memcmp(data.data() + paletteAt, "RGB ", 4) != 0)
        return Fail(error, "AWBM picture without its \"RGB \" palette");
    for (std::size_t c = 0; c < 16; ++c) {
        const std::uint8_t* e = data.data() + paletteAt + 4 + 3 * c;
        if (e[0] > 63 || e[1] > 63 || e[2] > 63)
            return Fail(error, "AWBM palette entry " + std::to_string(c) + " is beyond 63");
        // The file keeps blue, green, red; the picture keeps red, green, blue.
        picture.palette[c] = {e[2], e[1], e[0]};
    }
    const std::size_t plane = PlaneBytes(width);
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        // Each row holds its four planes back to back, with plane k starting k * plane bytes into
        // the row.
        const std::uint8_t* row = data.data() + kHeaderBytes + static_cast<std::size_t>(y) * 4 * plane;
        std::uint8_t* out = picture.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            const std::size_t byte = static_cast<std::size_t>(x) / 8;
            // Pixel x sits at bit 7 - x % 8 of byte x / 8, so x = 10 reads bit 5 of byte 1 in each
            // plane.
            const int bit = 7 - x % 8;
            std::uint8_t v = 0;
            for (std::size_t k = 0; k < 4; ++k)
                v |= static_cast<std::uint8_t>(((row[k * plane + byte] >> bit) & 1) << k);
            out[x] = v;
        }
    }
    return true;
}

std::vector<std::uint8_t> EncodeAwbm(const AwbmPicture& picture)
{
    const std::size_t plane = PlaneBytes(picture.width);
    // Starts all zero so that only set bits need ORing in; picture.pixels must hold at least width
    // * height indices.
    std::vector<std::uint8_t> out(AwbmSize(picture.width, picture.height), 0);
    std::memcpy(out.data(), "AWBM", 4);
    PutLe(out, 4, static_cast<std::uint32_t>(picture.width), 2);
    PutLe(out, 6, static_cast<std::uint32_t>(picture.height), 2);
    for (int y = 0; y < picture.height; ++y) {
        std::uint8_t* row = out.data() + kHeaderBytes + static_cast<std::size_t>(y) * 4 * plane;
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t v = picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                                                  static_cast<std::size_t>(x)];
            for (std::size_t k = 0; k < 4; ++k)
                if ((v >> k) & 1)
                    row[k * plane + static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    const std::size_t paletteAt = out.size() - kPaletteBytes;
    std::memcpy(out.data() + paletteAt, "RGB ", 4);
    for (std::size_t c = 0; c < 16; ++c) {
        // Each channel is cut to six bits and written back in blue, green, red order.
        out[paletteAt + 4 + 3 * c + 0] = picture.palette[c][2] & 0x3F;
        out[paletteAt + 4 + 3 * c + 1] = picture.palette[c][1] & 0x3F;
        out[paletteAt + 4 + 3 * c + 2] = picture.palette[c][0] & 0x3F;
    }
    return out;
}

bool BmpToAwbm(std::span<const std::uint8_t> bmp, std::vector<std::uint8_t>& awbm, std::string& error)
{
    // The 54 bytes are the 14-byte file header plus the 40-byte information header whose fields
    // are read below.
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M')
        return Fail(error, "not a BMP file");
    const std::uint32_t infoSize = Le32(bmp, 14);
    const auto width = static_cast<std::int32_t>(Le32(bmp, 18));
    const auto height = static_cast<std::int32_t>(Le32(bmp, 22));
    const int bits = bmp[28] | (bmp[29] << 8);
    // The field at offset 30 is the compression, which must be zero.
    if (infoSize < 40 || Le32(bmp, 30) != 0)
        return Fail(error, "the logo must be an uncompressed Windows BMP");
    if (bits != 4)
        return Fail(error, "picture has " + std::to_string(bits) +
                               " bits per pixel; this board shows 16 colours: the logo must be a "
                               "16-colour (4-bit) BMP of 640x480 or 640x464");
    // A negative height, which marks a top-down BMP, also fails here, since only the two positive
    // heights pass.
    if (width != 640 || (height != 480 && height != 464))
        return Fail(error, "picture is " + std::to_string(width) + "x" + std::to_string(height) +
                               "; this board shows a 16-colour logo of 640x480 or 640x464");
    // Rows are padded to four bytes: 640 pixels of 4 bits take 2560 bits, which is 320 bytes.
    const std::size_t stride = ((4u * static_cast<std::size_t>(width) + 31) / 32) * 4;
    const std::size_t pixelsAt = Le32(bmp, 10);
    // The rows are compared against the remaining length, so a large offset cannot wrap the sum.
    if (pixelsAt > bmp.size() || stride * static_cast<std::size_t>(height) > bmp.size() - pixelsAt)
        return Fail(error, "BMP file is shorter than its pixel rows");

    AwbmPicture picture;
    picture.width = width;
    picture.height = height;
    // This is the colours-used field; zero, or anything above 16, means all 16 entries are read.
    std::uint32_t colours = Le32(bmp, 46);
    if (colours == 0 || colours > 16)
        colours = 16;
    // The colour table follows the information header, whatever its size, and each entry is blue,
    // green, red and a spare byte.
    const std::size_t paletteAt = 14 + static_cast<std::size_t>(infoSize);
    for (std::size_t c = 0; c < colours; ++c) {
        const std::size_t at = paletteAt + 4 * c;
        // Entries that lie beyond the end of the file are left black.
        if (at + 3 > bmp.size())
            break;
        // Shifting right by two cuts each 8-bit channel to six bits, so 255 becomes 63.
        picture.palette[c] = {static_cast<std::uint8_t>(bmp[at + 2] >> 2), static_cast<std::uint8_t>(bmp[at + 1] >> 2),
                              static_cast<std::uint8_t>(bmp[at] >> 2)};
    }
    picture.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        // BMP rows run from the bottom up.
        const std::uint8_t* row = bmp.data() + pixelsAt + static_cast<std::size_t>(height - 1 - y) * stride;
        std::uint8_t* out = picture.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t b = row[x / 2];
            // The first pixel of each pair is in the high nibble.
            out[x] = (x % 2 == 0) ? static_cast<std::uint8_t>(b >> 4) : static_cast<std::uint8_t>(b & 0x0F);
        }
    }
    awbm = EncodeAwbm(picture);
    return true;
}

std::vector<std::uint8_t> FourBitBmp(int width, int height,
                                     std::span<const std::array<std::uint8_t, 3>> palette,
                                     std::span<const std::uint8_t> pixels)
{
    const std::size_t stride = ((4u * static_cast<std::size_t>(width) + 31) / 32) * 4;
    // Pixels start after the 14-byte file header, the 40-byte information header and 16 four-byte
    // colours, which is 118 bytes.
    const std::size_t pixelsAt = 14 + 40 + 16 * 4;
    std::vector<std::uint8_t> bmp(pixelsAt + stride * static_cast<std::size_t>(height), 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutLe(bmp, 2, static_cast<std::uint32_t>(bmp.size()), 4);
    PutLe(bmp, 10, static_cast<std::uint32_t>(pixelsAt), 4);
    PutLe(bmp, 14, 40, 4);
    PutLe(bmp, 18, static_cast<std::uint32_t>(width), 4);
    // A positive height marks the rows as bottom-up; the compression field at offset 30 stays
    // zero, meaning uncompressed.
    PutLe(bmp, 22, static_cast<std::uint32_t>(height), 4);
    PutLe(bmp, 26, 1, 2);
    PutLe(bmp, 28, 4, 2);
    PutLe(bmp, 34, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height)), 4);
    PutLe(bmp, 46, 16, 4);
    // Palette entries not given stay black, and any entries past 16 are ignored.
    for (std::size_t c = 0; c < 16 && c < palette.size(); ++c) {
        bmp[54 + 4 * c + 0] = palette[c][2];
        bmp[54 + 4 * c + 1] = palette[c][1];
        bmp[54 + 4 * c + 2] = palette[c][0];
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bmp.data() + pixelsAt + static_cast<std::size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            // Pixels missing from a short span are written as colour 0.
            const std::uint8_t v = at < pixels.size() ? pixels[at] & 0x0F : 0;
            row[x / 2] |= (x % 2 == 0) ? static_cast<std::uint8_t>(v << 4) : v;
        }
    }
    return bmp;
}

std::vector<std::uint8_t> AwbmToBmp(const AwbmPicture& picture)
{
    std::array<std::array<std::uint8_t, 3>, 16> rgb{};
    for (std::size_t c = 0; c < 16; ++c)
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint8_t v = picture.palette[c][k];
            // Widens six bits to eight by repeating the top two bits in the low two: 63 gives 255,
            // 32 gives 130, and 0 stays 0.
            rgb[c][k] = static_cast<std::uint8_t>((v << 2) | (v >> 4));
        }
    return FourBitBmp(picture.width, picture.height, rgb, picture.pixels);
}

} // namespace award
