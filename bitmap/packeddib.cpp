/*
 * Reads the fields of a packed DIB (header, colour table, then pixels, with no file header) and
 * loads a BMP file into one. The accessors read little-endian fields and tell a core header from a
 * longer one by the header size in the first 4 bytes. From these they derive the table size, the
 * pixel offset and the bytes an uncompressed picture needs. LoadDibFile applies them to the first
 * bytes of the file to decide how much to read, and size sums use saturating 64-bit arithmetic so
 * that header values near 2^32 cannot wrap.
 */
#include "bitmap/packeddib.h"

#include "bitmap/bmpfile.h"
#include "platform/fileutil.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The saturation value; DibUsableSize also returns it for RLE blocks, whose length the header does
// not fix.
constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? kUnlimited : sum;
}

std::uint64_t SaturatingMul(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t product;
    return __builtin_mul_overflow(a, b, &product) ? kUnlimited : product;
}

// Closes the descriptor on every return path of LoadDibFile.
struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

} // namespace

std::uint16_t PackedDib::u16(std::size_t offset) const
{
    return static_cast<std::uint16_t>(u8(offset) | u8(offset + 1) << 8);
}

std::uint32_t PackedDib::u32(std::size_t offset) const
{
    return static_cast<std::uint32_t>(u8(offset)) | static_cast<std::uint32_t>(u8(offset + 1)) << 8 |
           static_cast<std::uint32_t>(u8(offset + 2)) << 16 |
           static_cast<std::uint32_t>(u8(offset + 3)) << 24;
}

std::uint32_t DibHeaderSize(const PackedDib& dib)
{
    return dib.u32(0);
}

// A header size below kInfoHeaderSize counts as core: 16-bit width and height at offsets 4 and 6,
// bit count at 10, and no compression field.
bool DibHasCoreHeader(const PackedDib& dib)
{
    return DibHeaderSize(dib) < kInfoHeaderSize;
}

int DibBitCount(const PackedDib& dib)
{
    return DibHasCoreHeader(dib) ? dib.u16(10) : dib.u16(14);
}

std::uint32_t DibCompression(const PackedDib& dib)
{
    return DibHasCoreHeader(dib) ? kBiRgb : dib.u32(16);
}

// Only a BITFIELDS info header shorter than kV4HeaderSize has its three 4-byte masks after the
// header; a longer header holds them inside itself.
bool DibMasksFollowHeader(const PackedDib& dib)
{
    return !DibHasCoreHeader(dib) && DibCompression(dib) == kBiBitfields &&
           DibHeaderSize(dib) < kV4HeaderSize;
}

// A non-zero biClrUsed wins, even above 256 or at more than 8 bits. Otherwise a depth up to 8
// gives 2^bits (16 for 4 bits) and a deeper one has no table.
std::uint32_t DibColorCount(const PackedDib& dib)
{
    if (!DibHasCoreHeader(dib) && dib.u32(32) != 0)
        return dib.u32(32);
    const int bits = DibBitCount(dib);
    if (bits > 8)
        return 0;
    return 1u << bits;
}

std::uint64_t DibColorTableSize(const PackedDib& dib)
{
    if (DibHasCoreHeader(dib))
        return std::uint64_t{DibColorCount(dib)} * 3;
    // A BITFIELDS block whose header is too short to hold the masks has them first, then
    // the optional table of `biClrUsed` colours.
    const std::uint64_t masks = DibMasksFollowHeader(dib) ? 12 : 0;
    return masks + std::uint64_t{DibColorCount(dib)} * 4;
}

// Clamped to the block's size, so DibPixelBits points at most one past the end.
std::size_t DibPixelOffset(const PackedDib& dib)
{
    const std::uint64_t offset = SaturatingAdd(DibHeaderSize(dib), DibColorTableSize(dib));
    return static_cast<std::size_t>(std::min<std::uint64_t>(offset, dib.size));
}

const std::uint8_t* DibPixelBits(const PackedDib& dib)
{
    return dib.data + DibPixelOffset(dib);
}

// Core sizes are unsigned 16-bit values, so a core block is never top-down; info sizes are signed
// 32-bit values.
DibSize DibDimensions(const PackedDib& dib)
{
    if (DibHasCoreHeader(dib))
        return {dib.u16(4), dib.u16(6)};
    return {dib.i32(4), dib.i32(8)};
}

// A fixed 20-colour table, built once on first use and shared by every caller.
const DibPalette& StockDefaultPalette()
{
    static const DibPalette stock{
        {
            qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(0, 128, 0),     qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128),   qRgb(0, 128, 128),   qRgb(192, 192, 192),
            qRgb(192, 220, 192), qRgb(166, 202, 240), qRgb(255, 251, 240), qRgb(160, 160, 164),
            qRgb(128, 128, 128), qRgb(255, 0, 0),     qRgb(0, 255, 0),     qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255),   qRgb(255, 255, 255),
        },
        true};
    return stock;
}

std::optional<DibPalette> MakeDibPalette(const PackedDib& dib)
{
    // A core header has 3-byte table entries; an info header 4-byte ones, and a `biClrUsed`
    // whose low 16 bits give the count when it is set.
    const bool core = DibHasCoreHeader(dib);
    const std::uint64_t entrySize = core ? 3 : 4;
    std::uint32_t count = 0;
    const std::uint32_t used = core ? 0 : dib.u32(32);
    // Only the low 16 bits of biClrUsed count, so at most 65535 entries. Without biClrUsed only 4-
    // and 8-bit blocks get their own table, and every other depth, 1 bit included, gets the stock
    // one.
    if (used != 0) {
        count = used & 0xFFFF;
    } else {
        const int bits = DibBitCount(dib);
        count = bits == 4 ? 16 : bits == 8 ? 256 : 0;
    }
    if (count == 0)
        return StockDefaultPalette();

    DibPalette palette;
    // An allocation failure yields no palette rather than an exception.
    try {
        palette.entries.resize(count);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // The table starts after the masks when those follow the header.
    const std::uint64_t table = std::uint64_t{DibHeaderSize(dib)} + (DibMasksFollowHeader(dib) ? 12 : 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = table + entrySize * i;
        // Entries that would pass the block's end are black.
        if (at + 3 > dib.size) {
            palette.entries[i] = qRgb(0, 0, 0);
            continue;
        }
        const auto offset = static_cast<std::size_t>(at);
        palette.entries[i] = qRgb(dib.data[offset + 2], dib.data[offset + 1], dib.data[offset]);
    }
    return palette;
}

// Returns kUnlimited for any compression other than uncompressed and BITFIELDS. An empty picture
// needs only its header and table. Otherwise rows are padded to 32 bits: 640 pixels at 4 bits take
// 2560 bits, so 320 bytes a row, and 464 rows add 148480 bytes to the head.
std::uint64_t DibUsableSize(const PackedDib& dib)
{
    const std::uint64_t head = SaturatingAdd(DibHeaderSize(dib), DibColorTableSize(dib));
    const std::uint32_t compression = DibCompression(dib);
    if (compression != kBiRgb && compression != kBiBitfields)
        return kUnlimited;
    const DibSize dims = DibDimensions(dib);
    if (dims.width <= 0 || dims.height == 0)
        return head;
    const std::uint64_t rowBits = SaturatingMul(static_cast<std::uint64_t>(dims.width),
                                                static_cast<std::uint64_t>(DibBitCount(dib)));
    const std::uint64_t stride = SaturatingMul(SaturatingAdd(rowBits, 31) / 32, 4);
    // A negative height is negated in 64 bits, so -480 gives 480 rows and even the smallest int32
    // stays positive.
    const std::uint64_t rows =
        dims.height < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(std::int64_t{dims.height})
                        : static_cast<std::uint64_t>(dims.height);
    return SaturatingAdd(head, SaturatingMul(stride, rows));
}

std::string DibLoadFailure(DibLoadResult result)
{
    switch (result) {
    case DibLoadResult::Loaded:
        return {};
    case DibLoadResult::NotBmpName:
        return "the name does not end in .bmp";
    case DibLoadResult::CannotOpen:
        return "the file cannot be opened";
    case DibLoadResult::NotBmpFormat:
        return "the file is not a BMP file";
    case DibLoadResult::NoMemory:
        return "there is not enough memory to read it";
    case DibLoadResult::TooLarge:
        return "the picture is too large to show: it needs more than " +
               std::to_string(kMaxDibBlockBytes >> 20) + " MiB of memory";
    }
    return {};
}

DibLoadResult LoadDibFile(const std::string& path, DibBlock* block)
{
    if (!IsBmpFileName(path))
        return DibLoadResult::NotBmpName;
    // Non-blocking, so that a FIFO named like a bitmap cannot hang the caller; anything but
    // a regular file is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return DibLoadResult::CannotOpen;
    FileCloser closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return DibLoadResult::CannotOpen;

    constexpr std::size_t kFileHeaderSize = 14;
    constexpr std::size_t kPiece = 8192;
    std::uint8_t fileHeader[kFileHeaderSize];
    // A file shorter than the 14-byte file header, or one not starting with "BM", is not a BMP.
    if (platform::ReadFully(fd, fileHeader, kFileHeaderSize, kPiece) < kFileHeaderSize)
        return DibLoadResult::NotBmpFormat;
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return DibLoadResult::NotBmpFormat;

    const PackedDib fileView{fileHeader, kFileHeaderSize};
    // The DIB is bfSize minus the file header, cut to what the file really holds past that header.
    // A bfSize of 14 or less leaves length 0, which loads as an empty block.
    const std::uint64_t declared = fileView.u32(2) > kFileHeaderSize ? fileView.u32(2) - kFileHeaderSize : 0;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t available = fileSize > kFileHeaderSize ? fileSize - kFileHeaderSize : 0;
    std::uint64_t length = std::min(declared, available);

    // The headers come first; they say how much of the rest a drawing can use.
    std::uint8_t prefix[256];
    // At most the first 256 bytes of the DIB are read first, so that its header fields can size
    // the rest; the file position then stays right after them for the second read.
    const std::size_t prefixLength =
        platform::ReadFully(fd, prefix, static_cast<std::size_t>(std::min<std::uint64_t>(length, sizeof prefix)), kPiece);
    const PackedDib head{prefix, prefixLength};
    // The pixels start at bfOffBits when it points past the colour table and into the
    // file: whatever lies between the table and the pixels is skipped, so that in the block
    // they follow the table as a packed DIB has them.
    const std::uint64_t tableEnd = SaturatingAdd(DibHeaderSize(head), DibColorTableSize(head));
    const std::uint64_t offBits = fileView.u32(10);
    std::uint64_t gap = 0;
    // With a 40-byte header and 16 colours the table ends at 104; a bfOffBits of 200 puts the
    // pixels at 186, so an 82-byte gap is dropped. A bfOffBits that falls inside the table or past
    // the data is ignored, and the pixels are taken to follow the table.
    if (offBits >= kFileHeaderSize && offBits - kFileHeaderSize > tableEnd &&
        offBits - kFileHeaderSize < length)
        gap = offBits - kFileHeaderSize - tableEnd;
    // The block holds no more than an uncompressed picture can use plus the gap, so trailing bytes
    // are never read.
    length = std::min(length, SaturatingAdd(DibUsableSize(head), gap));
    if (length > kMaxDibBlockBytes)
        return DibLoadResult::TooLarge;

    const auto readLength = static_cast<std::size_t>(length);
    // At least 1 byte is allocated, so a zero length still has a buffer; a failed allocation
    // returns NoMemory.
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[std::max<std::size_t>(readLength, 1)]);
    if (!bytes)
        return DibLoadResult::NoMemory;
    // When the length was cut below what the prefix already holds, the prefix alone fills the
    // block; otherwise the rest is read after it.
    const std::size_t fromPrefix = std::min(prefixLength, readLength);
    std::memcpy(bytes.get(), prefix, fromPrefix);
    std::size_t done = fromPrefix;
    if (fromPrefix == prefixLength)
        done += platform::ReadFully(fd, bytes.get() + done, readLength - done, kPiece);
    // Bytes a short read did not deliver are zeroed, so the whole block is defined.
    std::memset(bytes.get() + done, 0, readLength - done);
    std::size_t size = readLength;
    if (gap > 0) {
        // gap > 0 means tableEnd + gap < length, so both fit in size_t.
        const auto at = static_cast<std::size_t>(tableEnd);
        const auto skip = static_cast<std::size_t>(gap);
        // Moves the pixels down onto the end of the table, so in the block they follow the table
        // as in a packed DIB.
        std::memmove(bytes.get() + at, bytes.get() + at + skip, readLength - at - skip);
        size = readLength - skip;
    }

    block->bytes = std::move(bytes);
    block->size = size;
    return DibLoadResult::Loaded;
}
