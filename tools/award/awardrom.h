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

// The two block texts; images spell them in different letter cases, so they are matched
// without regard to case.
inline constexpr std::string_view kDecompressionText = "= Award Decompression Bios =";
inline constexpr std::string_view kBootBlockText = "Award BootBlock BIOS";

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
    // The second trailer byte is not the module's sum although the image is sound (seen
    // after the first module of some images): it is kept as it is and not checked.
    bool opaqueTrailer = false;
};

// The checksum over the compressed area that the boot block checks before decompressing.
// With D the offset of the decompression text and P = (D AND NOT 0xFFF) + 0xFFE, the byte
// at P is the 8-bit sum of every byte before it, and the byte at P+1 the 8-bit sum of the
// bytes from D up to and including P. Only some images carry it; whether one does is read
// from the image itself.
//
// A byte at P that is neither 0xFF nor the sum says nothing about damage: sound vendor
// images keep code there (a jump, with code around it) or a lone byte of another meaning,
// often with P+1 holding the sum of D..P, and their boards start. Such an image carries no
// checksum an edit must refresh, and edits leave both bytes alone.
struct AreaChecksum {
    std::size_t offset = 0;    // P
    bool carried = false;      // the byte at P holds the sum of every byte before it
    bool tailCarried = false;  // the byte at P+1 holds the sum of D..P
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
    // Where the compressed-area checksum would stand, when that lies inside the image.
    std::optional<AreaChecksum> areaChecksum;
    // The first byte after the chain that is not 0xFF, when it ends the free space before
    // the decompression text: decompression code, board data or a fixed-offset module.
    std::optional<std::size_t> dataAfterChain;

    // Bytes between the end of the chain and the limit: the run of 0xFF the chain may grow
    // into (with the chain's own end mark).
    std::size_t FreeSpace() const { return limit - chainEnd; }
    bool CarriesAreaChecksum() const { return areaChecksum && areaChecksum->carried; }
    const ChainModule* Find(std::uint16_t id) const;
};

// 8-bit sum of the bytes.
std::uint8_t ByteSum(ByteView bytes);

// What a file is taken for.
enum class ImageKind {
    Award,        // an image with a module chain this library reads and edits
    OlderLayout,  // an Award image of the older layout: no "*MRB*" at its end
    NotAward,
};

// The quick test: 0xEA at EOF-16, "*MRB*" at EOF-11, a size that is a multiple of 1024
// and at most 1 MiB, and both block texts present (in any letter case). An image with the
// reset vector and the Award name but no "*MRB*" is of the older layout, whatever block
// texts or modules it also holds. `why` gets the reason when the answer is not Award.
ImageKind IdentifyImage(ByteView image, std::string* why = nullptr);
bool IsAwardImage(ByteView image, std::string* why = nullptr);

// The message for an image of the older layout.
inline constexpr std::string_view kOlderLayoutText =
    "an Award BIOS of the older layout (no \"*MRB*\" mark at its end), which shows no "
    "full-screen logo";

// Reads the module header at `offset` when it is one: "-lh" at offset+2, a plausible
// header size, a valid header checksum, and header and data inside [offset, end).
std::optional<ModuleHeader> ReadModuleHeader(ByteView image, std::size_t offset, std::size_t end);

// The first offset in [from, end) where a module header stands.
std::optional<std::size_t> FindChain(ByteView image, std::size_t from = 0,
                                     std::size_t end = SIZE_MAX);

// Tests the image and walks its chain. False with a one-line reason when the file is
// not an Award image or its chain is damaged.
//
// The trailer layout is read from the bytes: where the next header stands after each
// module, and after the last one whether the second byte is the module's sum. A chain of
// one module with a two-byte trailer, or of two modules with two bytes after the first and
// one byte after the second that happens to be its sum, cannot show whether later modules
// take one byte or two; it is taken as two after the first and one after the rest, the
// common layout. The free space is the run of 0xFF after the chain, up to the first byte
// that is not 0xFF, the decompression text, the boot block, or the compressed-area
// checksum, whichever comes first.
bool ReadImage(ByteView image, ImageInfo& info, std::string& error);

// The module's data, decompressed and checked against the header's CRC-16.
bool UnpackModule(ByteView image, const ModuleHeader& header, Bytes& data, std::string& error);

// Checks what the board checks of one chain module: the data decode strictly, the CRC
// matches and, in two-byte trailers, the trailing sum. The header checksum was checked
// when the chain was read.
bool VerifyModule(ByteView image, const ChainModule& module, std::string& error);

// Checks every chain and fixed-offset module and the compressed-area checksum where the
// image carries it. Damage is told only by what certainly fails: a header sum, a CRC, a
// decompression, a trailer sum.
bool VerifyImage(ByteView image, const ImageInfo& info, std::string& error);

// ReadImage and VerifyImage together: whether the image is one the tools read, edit and
// program (for example a chip's content about to become the probe's sample.bin).
bool IsSoundImage(ByteView image, std::string& error);

// A complete module (header and data, no trailer): -lh5- when that is smaller than the
// data, -lh0- otherwise. The name must be at most kMaxNameLength characters.
Bytes MakeModule(std::uint16_t id, std::string_view name, ByteView data);

// Bytes the chain grows by when `moduleBytes` bytes of module join it at position
// `index`: the module and its trailer.
std::size_t ChainCost(std::size_t moduleBytes, TrailerLayout layout, std::size_t index);

// The chain's modules as they stand in the image (header and data, no trailer).
std::vector<Bytes> ChainModules(ByteView image, const ImageInfo& info);

// Writes `modules` as the new chain of `image` in the image's own trailer layout, fills
// the rest of the chain space with 0xFF and, when the image carries the compressed-area
// checksum, refreshes its bytes (P, and P+1 where the image keeps that one too). An opaque
// second trailer byte after an unchanged first module is kept. The chain must leave at
// least one free byte, the 0xFF that ends it; otherwise, or when the image cannot be
// edited safely, returns false with a reason and leaves `image` as it was.
bool RewriteChain(Bytes& image, const ImageInfo& info, const std::vector<Bytes>& modules,
                  std::string& error);

// Reads the compressed-area checksum's state for decompression text offset `d`; nullopt
// when P+1 lies outside the image.
std::optional<AreaChecksum> ReadAreaChecksum(ByteView image, std::size_t d);

// Sets the byte at `sum.offset` to the sum of every byte before it and, when
// `sum.tailCarried`, the byte after it to the sum of the bytes from `d` through P.
void RefreshAreaChecksum(Bytes& image, const AreaChecksum& sum, std::size_t d);

// Whether the image's chain, read as ReadImage reads it, carries the compressed-area
// checksum. False for anything that is not a readable image.
bool CarriesAreaChecksum(ByteView image);

// A picture the full-screen logo module can hold: an uncompressed BMP of 640x480 with
// 4 or 8 bits per pixel, or 640x464 with 4 bits, whose pixel rows are all in the file.
bool CheckLogoBitmap(ByteView file, std::string& error);

// The part of that test the size probe applies to any BMP it measures: a Windows BMP,
// stored uncompressed, bottom-up, with all its pixel rows in the file.
bool CheckBitmapData(ByteView file, std::string& error);

// The form in which a board's BIOS shows its full-screen logo: the BMP file as it is, or
// Award's own 16-colour AWBM picture. `Auto` reads the form from the image itself
// (ReadLogoForm).
enum class LogoForm { Bmp, Awbm };
enum class LogoFormat { Bmp, Awbm, Auto };

// Parses "BMP", "AWBM" or "auto" in any letter case.
std::optional<LogoFormat> ParseLogoFormat(std::string_view text);
std::string_view LogoFormName(LogoForm form);

// A picture module the BIOS shows in place of the full-screen logo.
inline constexpr std::uint16_t kLogoStandInId = 0x4028;

// What the logo module 0x4000 holds, told by its first bytes: "BM" a Windows BMP, "AWBM"
// an AWBM picture; anything else (one real image keeps a small picture of yet another
// form there, or the module does not unpack) is Other and decides nothing.
enum class HeldLogo { None, Bmp, Awbm, Other };
HeldLogo HeldLogoKind(ByteView image, const ImageInfo& info);
std::string_view HeldLogoName(HeldLogo held); // "BMP", "AWBM", "other form", "none"

// The form of the logo module already in the image; nullopt when there is none or it is of
// another form.
std::optional<LogoForm> HeldLogoForm(ByteView image, const ImageInfo& info);

// What the image itself says about the form its BIOS shows. The held logo's form decides
// when it is a Windows BMP or an AWBM picture; otherwise the AWBM sign does: an AWBM
// picture, or the text "AWBM", in the unpacked data of any module, fixed-offset ones
// included (BIOSes that show AWBM logos carry the form in their EPA logo or system BIOS).
// With neither, the image gives no sign that its BIOS shows a full-screen logo at all.
struct LogoFormFindings {
    HeldLogo held = HeldLogo::None;
    bool awbmSign = false;
    std::string signModule;                   // where the sign stands: "4002h AwardBmp.bmp"
    std::vector<ModuleHeader> standIns;       // modules 0x4028, shown in place of the logo
    std::optional<LogoForm> form;             // the decision; nullopt: no sign of a logo
    std::string evidence;                     // one sentence: why that form, or why none
};
LogoFormFindings ReadLogoForm(ByteView image, const ImageInfo& info);

// The reason given when `auto` meets an image without any sign of a full-screen logo.
inline constexpr std::string_view kNoLogoSignText =
    "the image shows no full-screen logo: it holds none in BMP or AWBM form and no module "
    "carries the AWBM form, so nothing tells which form its BIOS would show";

// The form to insert in: BMP or AWBM as given; for Auto the image's own (ReadLogoForm).
// False with kNoLogoSignText when Auto finds no sign.
bool ResolveLogoForm(LogoFormat format, ByteView image, const ImageInfo& info, LogoForm& form,
                     std::string& error);

// The warning for a logo put in as a Windows BMP into an image that tells AWBM (an AWBM
// logo or the AWBM sign; the user's explicit choice); empty when there is nothing to warn
// about.
std::string BmpFormWarning(LogoForm form, const LogoFormFindings& findings);

// The bytes the logo module holds for `bitmap` in `form`: the BMP file itself, or the
// picture converted to AWBM. False with the editor's reason when it does not take the
// picture (CheckLogoBitmap, and for AWBM a 16-colour picture only).
bool LogoModuleData(ByteView bitmap, LogoForm form, Bytes& data, std::string& error);

// The module name the program gives the editor's copy of a logo.
inline constexpr std::string_view kProgramLogoName = "bios.Bmp";

// The bytes of chain space the editor uses to put `bitmap` into `image` as the full-screen
// logo named `name`: the module (header and data) and its trailer, at the end of the chain
// after every module but an old logo. This is the size probe's whole measurement. For BMP
// every uncompressed BMP with its pixel rows is measured (the editor decides the picture
// size); for AWBM what the editor converts. 0 with a reason when nothing can be measured.
std::size_t LogoCost(ByteView image, ByteView bitmap, LogoFormat format, std::string& error,
                     std::string_view name = kProgramLogoName);

// The bytes a logo may take in the image by its free run: the free space plus what an old
// logo's module and trailer take, since a new logo replaces it.
std::size_t LogoRunRoom(const ImageInfo& info);

// Real boards take a logo module (with its trailer) of less than 88 KiB, whatever room the
// chain has: one board hangs after its video BIOS banner once the logo's compressed data
// reaches 90,177 bytes, in either form, and no byte of its image tells.
inline constexpr std::size_t kMaxLogoRoom = 88 * 1024;

// The bytes a logo may take in the image: LogoRunRoom, at most kMaxLogoRoom. A logo fits
// when its cost is below this.
std::size_t LogoRoom(const ImageInfo& info);

} // namespace award
