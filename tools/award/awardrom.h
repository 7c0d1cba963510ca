// Reading, checking and rewriting Award BIOS flash images.
//
// An image is the whole flash chip. From low to high addresses it holds optional leading
// data, the module chain (LHA level-1 style modules one after another), free space of
// 0xFF bytes, possibly modules that keep a fixed offset, the decompression block and the
// boot block with the reset vector. This library finds and walks the chain, checks every
// checksum a board relies on, and rebuilds the chain with modules added or taken out
// while every byte outside the chain stays as it was.
//
// Nothing here writes files or prints; callers decide what to do with the results. Every
// function accepts any bytes at all and answers with a reason instead of failing hard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace award {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Module IDs (kept in the header where LHA keeps the date).
inline constexpr std::uint16_t kLogoId = 0x4000;        // full-screen logo
inline constexpr std::uint16_t kEpaLogoId = 0x4002;     // EPA pattern, the small logo
inline constexpr std::uint16_t kAcpiTableId = 0x4003;
inline constexpr std::uint16_t kSystemBiosId = 0x5000;

inline constexpr std::string_view kDecompressionText = "= Award Decompression Bios =";
inline constexpr std::string_view kBootBlockText = "Award BootBlock Bios";
inline constexpr std::string_view kAreaChecksumMarker = "6.00PG";

inline constexpr std::size_t kMaxImageSize = 1024 * 1024;
// Header bytes of a module whose file name has n characters: 27 + n.
inline constexpr std::size_t kHeaderFixedBytes = 27;
inline constexpr std::size_t kMaxNameLength = 255 - 25;

// What follows each module's data: one byte 0x00, or 0x00 and the 8-bit sum of the module.
enum class TrailerLayout {
    Unknown,          // a chain too short to tell
    OneByte,          // one byte after every module
    TwoBytes,         // two bytes after every module
    TwoFirstThenOne,  // two after the first module, one after the rest
};

// Trailer bytes after the module at `index` (0 = first) in a chain of the given layout.
std::size_t TrailerBytes(TrailerLayout layout, std::size_t index);
std::string_view LayoutName(TrailerLayout layout);

struct ModuleHeader {
    std::size_t offset = 0;        // of the header-size byte in the image
    std::size_t headerBytes = 0;   // size byte + checksum byte + the checksummed part
    std::string method;            // "-lh5-", "-lh0-", ...
    std::uint32_t compressedSize = 0;
    std::uint32_t originalSize = 0;
    std::uint16_t id = 0;
    std::string name;
    std::uint16_t crc = 0;

    std::size_t DataOffset() const { return offset + headerBytes; }
    std::size_t End() const { return DataOffset() + compressedSize; } // without trailer
    std::size_t Bytes() const { return headerBytes + compressedSize; }
};

struct ChainModule {
    ModuleHeader header;
    std::size_t trailerBytes = 0;
};

struct ImageInfo {
    std::size_t imageSize = 0;
    std::size_t chainStart = 0;
    std::size_t chainEnd = 0;          // after the last module's trailer
    std::size_t limit = 0;             // end of the space the chain may use
    std::size_t decompressionStart = 0;
    std::size_t bootBlockStart = 0;
    TrailerLayout layout = TrailerLayout::Unknown;
    std::vector<ChainModule> modules;
    std::vector<ModuleHeader> fixedModules;   // found after the chain; never moved
    // The compressed-area checksum of 6.00PG images: two bytes the boot block checks.
    std::optional<std::size_t> areaChecksumOffset;
    // First byte between the chain and the limit that is neither 0xFF nor the chain's
    // end mark; such an image is listed but not edited.
    std::optional<std::size_t> strayByte;

    // Bytes between the end of the chain and the limit.
    std::size_t FreeSpace() const { return limit - chainEnd; }
    const ChainModule* Find(std::uint16_t id) const;
};

// 8-bit sum of the bytes.
std::uint8_t ByteSum(ByteView bytes);

// The quick test: 0xEA at EOF-16, "*MRB*" at EOF-11, a size that is a multiple of 1024
// and at most 1 MiB, and both block texts present. `why` gets the first failed condition.
bool IsAwardImage(ByteView image, std::string* why = nullptr);

// Reads the module header at `offset` when it is one: "-lh" at offset+2, a plausible
// header size, a valid header checksum, and header and data inside [offset, end).
std::optional<ModuleHeader> ReadModuleHeader(ByteView image, std::size_t offset, std::size_t end);

// The first offset in [from, end) where a module header stands.
std::optional<std::size_t> FindChain(ByteView image, std::size_t from = 0,
                                     std::size_t end = SIZE_MAX);

// Tests the image and walks its chain. False with a one-line reason when the file is
// not an Award image or its chain is damaged.
bool ReadImage(ByteView image, ImageInfo& info, std::string& error);

// The module's data, decompressed and checked against the header's CRC-16.
bool UnpackModule(ByteView image, const ModuleHeader& header, Bytes& data, std::string& error);

// Checks what the board checks of one chain module: the data decode strictly, the CRC
// matches and, in two-byte trailers, the trailing sum. The header checksum was checked
// when the chain was read.
bool VerifyModule(ByteView image, const ChainModule& module, std::string& error);

// Checks every chain and fixed-offset module and the compressed-area checksum where the
// image has one.
bool VerifyImage(ByteView image, const ImageInfo& info, std::string& error);

// A complete module (header and data, no trailer): -lh5- when that is smaller than the
// data, -lh0- otherwise. The name must be at most kMaxNameLength characters.
Bytes MakeModule(std::uint16_t id, std::string_view name, ByteView data);

// Bytes the chain grows by when `moduleBytes` bytes of module join it at position
// `index`: the module and its trailer.
std::size_t ChainCost(std::size_t moduleBytes, TrailerLayout layout, std::size_t index);

// The chain's modules as they stand in the image (header and data, no trailer).
std::vector<Bytes> ChainModules(ByteView image, const ImageInfo& info);

// Writes `modules` as the new chain of `image` in the image's own trailer layout, fills
// the rest of the chain space with 0xFF and refreshes the compressed-area checksum where
// the image has one. The chain must leave at least one free byte, the 0xFF that ends it;
// otherwise, or when the image cannot be edited safely, returns false with a reason and
// leaves `image` as it was.
bool RewriteChain(Bytes& image, const ImageInfo& info, const std::vector<Bytes>& modules,
                  std::string& error);

// The compressed-area checksum (6.00PG): the 8-bit sum of every byte before `offset`,
// then that sum + 0xF8.
void RefreshAreaChecksum(Bytes& image, std::size_t offset);

// A picture the full-screen logo module can hold: an uncompressed BMP of 640x480 with
// 4 or 8 bits per pixel, or 640x464 with 4 bits, whose pixel rows are all in the file.
bool CheckLogoBitmap(ByteView file, std::string& error);

} // namespace award
