// award_mkrom: builds the simulated board's flash image at build time.
//
//   award_mkrom BOARD_INI OUT_ROM [COPY...]
//
// The image is 256 KiB: a module chain at offset 0 (system BIOS, CPU micro code,
// extension code, ACPI table, EPA logo; two trailer bytes after the first module and one
// after the rest), then 0xFF free space, then the decompression block and the 8 KiB boot
// block with the reset vector. The image carries the compressed-area checksum, as about
// half of real boards' images do. There is no full-screen logo. The free space is exactly
// the logo space the board's Board.ini reports, so a logo fits the image exactly when the
// program's logo list calls it available. Module contents are made up here from a fixed
// seed; the same inputs always give the same image. The image is written to OUT_ROM and
// to every COPY (the size probe's sample.bin is one).

#include "awardrom.h"
#include "boardini.h"
#include "fileio.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

using award::Bytes;

constexpr std::size_t kImageSize = 256 * 1024;
constexpr std::size_t kBootBlockSize = 8 * 1024;
constexpr std::size_t kMinDecompressionBlock = 4 * 1024;

int Fail(const std::string& text)
{
    std::fprintf(stderr, "award_mkrom: %s\n", text.c_str());
    return 1;
}

// Logo space in KB by the board's logo-space code, as the program's board query reads it.
constexpr unsigned kLogoSpaceKb[16] = {0, 40, 45, 50, 60, 65, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};

// Logo space in bytes from Board.ini's [BOARD] section; 0 with a reason when it gives none.
std::size_t LogoSpace(const std::string& iniPath, std::string& error)
{
    award::BoardIni board;
    if (!award::ReadBoardIni(iniPath, board, error))
        return 0;
    const unsigned code = board.logoSpaceCode.value_or(0) & 0x0F;
    if (code != 0)
        return std::size_t{kLogoSpaceKb[code]} * 1024;
    if (board.logoSpaceAuto) {
        error = iniPath + ": the simulated board's logo space must be a number, not auto";
        return 0;
    }
    if (board.serviceVersion.value_or(0) >= 0xB3 && board.logoSpaceKb.value_or(0) != 0)
        return std::size_t{*board.logoSpaceKb} * 1024;
    error = iniPath + ": no logo space given";
    return 0;
}

// A small deterministic generator, so that the image is the same on every build.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Next()); }

private:
    std::uint64_t m_state;
};

void Append(Bytes& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// Something that looks and compresses like 16-bit BIOS code: instruction patterns with
// varying operands, the messages a BIOS prints, and lookup tables.
Bytes CodeLike(std::size_t size, std::uint64_t seed)
{
    static constexpr std::string_view kMessages[] = {
        "Press DEL to enter SETUP\0", "Memory Test :\0", "Detecting IDE drives ...\0",
        "Keyboard error or no keyboard present\0", "CMOS checksum error - Defaults loaded\0",
        "Floppy disk(s) fail\0", "Primary Master  : None\0", "Secondary Slave : None\0",
        "Verifying DMI Pool Data ........\0", "Boot from CD :\0", "PCI device listing ...\0",
        "Bootcrest simulated board BIOS\0", "CPU Clock\0", "Cache Memory\0",
    };
    static constexpr std::uint8_t kOpcodes[][3] = {
        {0x8B, 0x46, 0}, {0x89, 0x46, 0}, {0xB8, 0, 0}, {0xE8, 0, 0}, {0x74, 0, 0},
        {0x75, 0, 0}, {0x3C, 0, 0}, {0x80, 0xFC, 0}, {0xEB, 0, 0}, {0x50, 0x53, 0x51},
        {0x59, 0x5B, 0x58}, {0xC3, 0, 0}, {0xE6, 0x80, 0}, {0xEC, 0, 0}, {0x66, 0x0F, 0x01},
        {0x2E, 0x8A, 0x07}, {0xBA, 0xF8, 0x0C}, {0xEF, 0, 0}, {0xCD, 0x10, 0}, {0x1E, 0x06, 0},
    };
    Random rnd(seed);
    Bytes out;
    out.reserve(size + 64);
    while (out.size() < size) {
        const unsigned pick = rnd.Below(100);
        if (pick < 3) {
            Append(out, kMessages[rnd.Below(std::size(kMessages))]);
        } else if (pick < 5) {
            // A table of ascending words.
            unsigned v = rnd.Below(0x8000);
            const unsigned step = 1 + rnd.Below(16);
            for (unsigned k = 0; k < 16; ++k, v += step) {
                out.push_back(static_cast<std::uint8_t>(v));
                out.push_back(static_cast<std::uint8_t>(v >> 8));
            }
        } else {
            const std::uint8_t* op = kOpcodes[rnd.Below(std::size(kOpcodes))];
            out.push_back(op[0]);
            if (op[1] != 0 || op[2] != 0) {
                out.push_back(op[1] != 0 ? op[1] : rnd.Byte());
                if (op[2] != 0)
                    out.push_back(op[2]);
            } else if (op[0] != 0xC3 && op[0] != 0xEC && op[0] != 0xEF) {
                out.push_back(static_cast<std::uint8_t>(rnd.Below(8) * 2));
            }
        }
    }
    out.resize(size);
    return out;
}

Bytes RandomBytes(std::size_t size, std::uint64_t seed)
{
    Random rnd(seed);
    Bytes out(size);
    for (std::uint8_t& b : out)
        b = rnd.Byte();
    return out;
}

void PutLe(Bytes& out, std::size_t at, std::uint64_t v, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        out[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}

// A few ACPI tables: standard headers with checksums, and bodies of plausible values.
Bytes AcpiTables()
{
    Bytes out;
    Random rnd(0xAC91);
    for (std::string_view sig : {"RSDT", "FACP", "DSDT", "APIC", "SSDT"}) {
        const std::size_t length = sig == "DSDT" ? 4096 : 36 + 8 * (4 + rnd.Below(12));
        Bytes t(length, 0);
        std::copy(sig.begin(), sig.end(), t.begin());
        PutLe(t, 4, length, 4);
        t[8] = 1;
        const std::string_view oem = "BOOTCRSIMBOARD  ";
        std::copy(oem.begin(), oem.begin() + 6, t.begin() + 10);
        std::copy(oem.begin() + 6, oem.end(), t.begin() + 16);
        PutLe(t, 24, 0x1000, 4);
        std::copy_n("AWRD", 4, t.begin() + 28);
        PutLe(t, 32, 0x20260101, 4);
        const Bytes body = CodeLike(length - 36, rnd.Next());
        std::copy(body.begin(), body.end(), t.begin() + 36);
        t[9] = static_cast<std::uint8_t>(0x100 - award::ByteSum(t));
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

// The small EPA logo: a 136x84, 16-colour BMP with a framed badge.
Bytes EpaLogo()
{
    constexpr int kWidth = 136;
    constexpr int kHeight = 84;
    constexpr int kStride = ((4 * kWidth + 31) / 32) * 4;
    constexpr int kPixels = 14 + 40 + 64;
    Bytes bmp(kPixels + kStride * kHeight, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutLe(bmp, 2, bmp.size(), 4);
    PutLe(bmp, 10, kPixels, 4);
    PutLe(bmp, 14, 40, 4);
    PutLe(bmp, 18, kWidth, 4);
    PutLe(bmp, 22, kHeight, 4);
    PutLe(bmp, 26, 1, 2);
    PutLe(bmp, 28, 4, 2);
    PutLe(bmp, 34, kStride * kHeight, 4);
    PutLe(bmp, 46, 16, 4);
    for (int c = 0; c < 16; ++c) {
        bmp[54 + 4 * c + 0] = static_cast<std::uint8_t>((c & 1) ? 0xC0 : 0x20);
        bmp[54 + 4 * c + 1] = static_cast<std::uint8_t>((c & 2) ? 0xC0 : 0x20);
        bmp[54 + 4 * c + 2] = static_cast<std::uint8_t>((c & 4) ? 0xC0 : 0x20);
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int colour = 1;
            if (x < 4 || x >= kWidth - 4 || y < 4 || y >= kHeight - 4)
                colour = 14;
            else if ((x - 68) * (x - 68) + (y - 42) * (y - 42) * 3 < 900)
                colour = 2 + ((x / 8 + y / 6) % 3);
            const std::size_t at = kPixels + static_cast<std::size_t>(y * kStride + x / 2);
            bmp[at] |= static_cast<std::uint8_t>((x % 2 == 0) ? colour << 4 : colour);
        }
    }
    return bmp;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "award_mkrom: usage: award_mkrom BOARD_INI OUT_ROM [COPY...]\n");
        return 2;
    }
    std::string error;
    const std::size_t logoSpace = LogoSpace(argv[1], error);
    if (logoSpace == 0)
        return Fail(error);

    const std::vector<Bytes> modules = {
        award::MakeModule(award::kSystemBiosId, "original.tmp", CodeLike(128 * 1024, 0x5000)),
        award::MakeModule(0x4001, "CPUCODE.BIN", RandomBytes(24 * 1024, 0x4001)),
        award::MakeModule(0x4100, "awardext.rom", CodeLike(32 * 1024, 0x4100)),
        award::MakeModule(award::kAcpiTableId, "ACPITBL.BIN", AcpiTables()),
        award::MakeModule(award::kEpaLogoId, "AwardBmp.bmp", EpaLogo()),
    };
    constexpr auto kLayout = award::TrailerLayout::TwoFirstThenOne;

    Bytes image(kImageSize, 0xFF);
    std::size_t at = 0;
    for (std::size_t k = 0; k < modules.size(); ++k) {
        std::copy(modules[k].begin(), modules[k].end(), image.begin() + static_cast<std::ptrdiff_t>(at));
        at += modules[k].size();
        image[at++] = 0x00;
        if (award::TrailerBytes(kLayout, k) == 2)
            image[at++] = award::ByteSum(modules[k]);
    }

    // The decompression code starts where the free space ends; as in real images its text
    // stands a little above the next 4 KiB boundary, and the compressed-area checksum at
    // the end of the text's 4 KiB page. The code runs on to the boot block.
    const std::size_t code = at + logoSpace;
    const std::size_t decompression = ((code + 0xFFF) & ~std::size_t{0xFFF}) + 0x400;
    const std::size_t bootBlock = kImageSize - kBootBlockSize;
    if (decompression + kMinDecompressionBlock > bootBlock)
        return Fail("the modules and the logo space do not fit a 256 KiB image");
    const Bytes decompressor = CodeLike(bootBlock - code, 0xDEC0);
    std::copy(decompressor.begin(), decompressor.end(), image.begin() + static_cast<std::ptrdiff_t>(code));
    std::copy(award::kDecompressionText.begin(), award::kDecompressionText.end(),
              image.begin() + static_cast<std::ptrdiff_t>(decompression));

    std::copy(award::kBootBlockText.begin(), award::kBootBlockText.end(),
              image.begin() + static_cast<std::ptrdiff_t>(bootBlock));
    const Bytes boot = CodeLike(kBootBlockSize - 256, 0xB007);
    std::copy(boot.begin(), boot.end(), image.begin() + static_cast<std::ptrdiff_t>(bootBlock + 32));
    // Reset vector: jmp far F000:E05B, then the "*MRB*" mark.
    static constexpr std::uint8_t kReset[] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0, '*', 'M', 'R', 'B', '*',
                                              0x00, 0xFC, 0x00, 0x00, 0x00, 0x00};
    std::copy(std::begin(kReset), std::end(kReset), image.end() - 16);

    // The compressed-area checksum the boot block checks.
    const std::optional<award::AreaChecksum> area = award::ReadAreaChecksum(image, decompression);
    if (!area)
        return Fail("no room for the compressed-area checksum");
    award::AreaChecksum sum = *area;
    sum.tailCarried = true;
    award::RefreshAreaChecksum(image, sum, decompression);

    // Check the result as the editor will read it.
    award::ImageInfo info;
    if (!award::ReadImage(image, info, error) || !award::VerifyImage(image, info, error))
        return Fail("built image does not check out: " + error);
    if (info.layout != kLayout || info.FreeSpace() != logoSpace || info.Find(award::kLogoId) ||
        !info.CarriesAreaChecksum() || !info.areaChecksum->tailCarried)
        return Fail("built image does not have the intended layout");

    for (int k = 2; k < argc; ++k)
        if (!award::ReplaceFile(argv[k], image, error))
            return Fail(error);
    return 0;
}
