#pragma once
// A bitmap held in memory as one block, "packed": the BMP file without its 14-byte file
// header, that is the info header, then the colour table, then the pixel bits. The helpers
// find the parts of such a block. They read only inside the block, whatever its headers
// claim: a header that announces more than the block holds gives results that point at
// the end of the block, never past it.

#include <QRgb>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A view of a block owned by someone else (the preview pane owns the one it shows).
struct PackedDib {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    // Little-endian fields; bytes outside the block read as zero.
    std::uint8_t u8(std::size_t offset) const { return offset < size ? data[offset] : 0; }
    std::uint16_t u16(std::size_t offset) const;
    std::uint32_t u32(std::size_t offset) const;
    std::int32_t i32(std::size_t offset) const { return static_cast<std::int32_t>(u32(offset)); }
};

// Header kinds: a first word below 40 means the 12-byte core header, else an info header
// (40 bytes, or one of its longer later versions).
inline constexpr std::uint32_t kInfoHeaderSize = 40;
inline constexpr std::uint32_t kV4HeaderSize = 108;

// Compression codes of `biCompression`.
inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kBiRle4 = 2;
inline constexpr std::uint32_t kBiBitfields = 3;

// The header's first word: its length in bytes.
std::uint32_t DibHeaderSize(const PackedDib& dib);
bool DibHasCoreHeader(const PackedDib& dib);
// `biBitCount` or `bcBitCount`.
int DibBitCount(const PackedDib& dib);
// `biCompression`; a core header is never compressed.
std::uint32_t DibCompression(const PackedDib& dib);

// True for a BITFIELDS block whose three colour masks follow its (short) info header.
bool DibMasksFollowHeader(const PackedDib& dib);

// Colour-table entries: `biClrUsed` when set, else 2, 16 or 256 for 1, 4 or 8 bits, and 0
// above 8 bits.
std::uint32_t DibColorCount(const PackedDib& dib);
// Bytes between the end of the header and the pixel bits: the colour table, after the three
// colour masks of a BITFIELDS block whose header is too short to hold them.
std::uint64_t DibColorTableSize(const PackedDib& dib);
// Offset of the first pixel byte in the block, at most the block's size.
std::size_t DibPixelOffset(const PackedDib& dib);
// The first pixel byte; the end of the block when the headers claim more than it holds.
const std::uint8_t* DibPixelBits(const PackedDib& dib);

struct DibSize {
    std::int32_t width = 0;
    std::int32_t height = 0; // negative for a top-down info header
    bool operator==(const DibSize&) const = default;
};
// Width and height: signed 32-bit from an info header, unsigned 16-bit from a core header.
DibSize DibDimensions(const PackedDib& dib);

// A logical palette: the colours a palette display reserves to draw a block. On a
// true-colour display realising one changes nothing, but the pane still makes one per
// draw so that the code keeps the shape of a palette-aware program.
struct DibPalette {
    std::vector<QRgb> entries;
    bool stock = false; // the system's default palette, which nobody owns
};

// The system's stock default palette: the 20 static colours.
const DibPalette& StockDefaultPalette();

// The palette for drawing `dib`: its own colour table for 4- and 8-bit blocks (or as many
// entries as `biClrUsed` says, up to 65535), else the stock default palette. Table entries
// the block does not hold are black. Nothing when no memory can be had for it.
std::optional<DibPalette> MakeDibPalette(const PackedDib& dib);

// Bytes of the block that its headers can use: header, colour table and, for uncompressed
// pixels, the rows its dimensions need. Compressed pixels can use anything.
std::uint64_t DibUsableSize(const PackedDib& dib);

// A block owned in memory.
struct DibBlock {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;

    PackedDib view() const { return {bytes.get(), size}; }
    explicit operator bool() const { return bytes != nullptr; }
};

// The largest block the loader takes: the pixel rows of a 64-megapixel picture at 32 bits
// (256 MiB) and 1 MiB more for the longest headers and a colour table of 65,535 entries. A
// logo is at most 640 x 480; this keeps any ordinary picture while a file that is sparse or
// merely large cannot make the preview or the thumbnails take gigabytes.
inline constexpr std::uint64_t kMaxDibBlockBytes = (std::uint64_t{256} << 20) + (std::uint64_t{1} << 20);

enum class DibLoadResult {
    Loaded,
    NotBmpName,   // the name does not end in .bmp
    CannotOpen,   // missing, unreadable, or not a regular file
    NotBmpFormat, // shorter than a file header, or not beginning with "BM"
    NoMemory,
    TooLarge,     // the block would be longer than kMaxDibBlockBytes; nothing was taken
};

// Why a bitmap was not loaded, for the user: "the file is not a BMP file" ... Empty for
// Loaded.
std::string DibLoadFailure(DibLoadResult result);

// Reads a BMP file into a block: the bytes after the 14-byte file header, in pieces of at
// most 8,192 bytes, with the pixels taken from where `bfOffBits` says when it points past
// the colour table (a packed block has them right after the table). The block is as long as `bfSize` declares, but never longer than the
// file or than what its headers can use, so an absurd `bfSize` cannot claim memory that
// nothing would fill. Whatever the drawing reads beyond the block counts as zero. A block
// longer than kMaxDibBlockBytes is refused, before any of its memory is taken.
DibLoadResult LoadDibFile(const std::string& path, DibBlock* block);
