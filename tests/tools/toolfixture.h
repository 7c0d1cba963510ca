// Helpers for the ROM tool tests: temporary folders, running a tool with an argument
// vector, small BMP pictures, and hand-made Award images of every chain layout.
#pragma once

#include "awardrom.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace toolfixture {

using award::Bytes;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

struct RunResult {
    int status = -1;     // exit status, or -1 when the tool did not end normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` in `cwd`, without a shell, and collects its output.
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd);

// The same, as the user `uid` (group `uid` too, no others; needs root), with `environment`
// ("NAME=VALUE") added to this program's and `input` on standard input (then closed).
RunResult RunAs(unsigned uid, const std::string& program, const std::vector<std::string>& args,
                const std::string& cwd, const std::vector<std::string>& environment = {},
                const std::string& input = {});

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);

// An uncompressed BMP. `detail` 0 gives flat bands; higher values add pseudo-random
// pixels to that share in percent, to make it harder to compress.
Bytes MakeBmp(int width, int height, int bits, int detail = 0, std::uint32_t seed = 1);

struct ModulePlan {
    std::uint16_t id;
    std::string name;
    Bytes data;
};

// Modules a typical image carries: system BIOS, extension code and an EPA logo.
std::vector<ModulePlan> TypicalModules();

// An AWBM picture of the given size with a few colour bands.
Bytes MakeAwbm(int width, int height);
// An EPA logo in the cell form of columns x rows cells, byte by byte: pseudo-random
// attributes and patterns, some cells of one colour (an attribute with equal nibbles, or no
// set bits) and a recognisable 70-byte trailer.
Bytes MakeEpaCells(int columns, int rows, std::uint32_t seed = 7);
// The modules of a board whose BIOS shows AWBM logos: as TypicalModules, but the EPA logo
// is itself an AWBM picture (the sign such BIOSes carry).
std::vector<ModulePlan> AwbmBoardModules();
// An EPA logo in the cell form: byte 0 the width in 8-pixel cells, byte 1 the height in
// 14-row cells, one attribute byte per cell, 14 pattern bytes per cell, then 70 more bytes.
Bytes MakeCellEpa(int widthCells, int heightCells);
// The modules of a board whose BIOS carries the AWBM sign only as text in its system BIOS
// module: as TypicalModules, the EPA logo in the cell form (`cellEpa`) or left out.
std::vector<ModulePlan> TextSignModules(bool cellEpa);
// The modules of a board whose BIOS shows no full-screen logo (no AWBM sign anywhere) but
// draws an EPA logo in the cell form, as most boards without a full-screen logo do.
std::vector<ModulePlan> EpaOnlyModules();
// A small picture of yet another form (neither BMP nor AWBM), as one real image keeps in
// its logo module: 582 bytes beginning 11 02 0a 0a.
Bytes OtherFormPicture();

// The state of the compressed-area checksum an image is made with.
enum class AreaSum {
    Absent,   // the bytes at P and P+1 are 0xFF
    Carried,  // P holds the sum of every byte before it, P+1 the sum of D..P
    Code,     // P and P+1 hold code that is not the sum
    // P holds code (the opcode of a jump) that is not the sum while P+1 holds the sum of
    // D..P, as in sound vendor images whose boards start
    JumpAtP,
};

struct ImagePlan {
    std::size_t size = 256 * 1024;
    std::size_t chainStart = 0;
    award::TrailerLayout layout = award::TrailerLayout::TwoFirstThenOne;
    std::vector<ModulePlan> modules = TypicalModules();
    // Offset of the decompression text; 0 puts it 4 KiB below the 8 KiB boot block.
    std::size_t decompressionText = 0;
    // Where the decompression code starts (below the text, as in real images); 0 means at
    // the text. The code runs up to the boot block.
    std::size_t decompressionCode = 0;
    // When not 0, one byte of board data stands this many bytes after the chain's end: the
    // free space is exactly this large.
    std::size_t freeSpace = 0;
    // Board data (bytes that are not 0xFF) of this length, `boardDataGap` bytes after the
    // chain's end.
    std::size_t boardData = 0;
    std::size_t boardDataGap = 0x6000;
    // A module that keeps its offset, `boardDataGap` bytes after the chain's end.
    bool fixedModule = false;
    ModulePlan fixedPlan = {0x4080, "vgabios.rom", MakeBmp(64, 40, 8)};
    // The first module's second trailer byte is not its sum.
    bool opaqueTrailer = false;
    AreaSum areaSum = AreaSum::Absent;
    std::string bootText = std::string(award::kBootBlockText);
    std::string decompressionTextSpelling = std::string(award::kDecompressionText);
    // The older layout: a date text where "*MRB*" would be and no decompression block.
    bool olderLayout = false;
};

// An Award image laid out as `plan` says, and where its free space is. Leading bytes
// before the chain are 0xFF.
struct BuiltImage {
    Bytes bytes;
    std::size_t chainEnd = 0;  // after the last module's trailer
    std::size_t freeEnd = 0;   // the first byte the chain may not use
    std::size_t decompressionText = 0;
};
BuiltImage BuildImage(const ImagePlan& plan);
Bytes MakeImage(const ImagePlan& plan);

// An image of the older layout that already carries both block texts and a module chain:
// a date where "*MRB*" would be.
Bytes OlderLayoutWithBlocks();

// A sound image whose byte at P holds code (a jump) rather than the sum before it, while
// the byte at P+1 holds the sum of D..P: such images carry no checksum an edit refreshes.
Bytes JumpAtChecksumImage();

// Images that tell the form their BIOS shows its logo in, in each way real images do, and
// what the tools must read from them.
struct FormImage {
    const char* name;
    Bytes image;
    award::HeldLogo held;
    std::optional<award::LogoForm> form;   // nullopt: no sign of a full-screen logo
    const char* evidence;                  // part of the findings' evidence sentence
    std::size_t standIns = 0;              // modules 0x4028
};
const std::vector<FormImage>& FormImages();
inline void PrintTo(const FormImage& image, std::ostream* os) { *os << image.name; }

// The layouts real boards' images show, made synthetically: each tool is run over all of
// them.
struct RealLayout {
    const char* name;
    ImagePlan plan;
    award::TrailerLayout readAs;   // the trailer layout the tools read from the bytes
};
std::vector<RealLayout> RealLayouts();
// Names the layout in test listings.
inline void PrintTo(const RealLayout& layout, std::ostream* os) { *os << layout.name; }

} // namespace toolfixture
