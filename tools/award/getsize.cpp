// GetSize.pif: the size probe.
//
//   GetSize.pif DIR/sample.bin /logo BITMAP [/format:BMP|AWBM|auto]
//   GetSize.pif DIR/sample.bin /epa BITMAP
//
// It works out how many bytes of the ROM's compressed space BITMAP would take once the
// ROM image editor inserts it as the full-screen logo: the module header, the compressed
// data and the trailer bytes the image's layout puts after it. It writes that as a rate
// to RATE.TXT in $BOOTCREST_WORK_DIR (an absolute path; the program sets it) or else in
// DIR, "Rate: R %", where R is 100 x those bytes / the bitmap's raw pixel
// size (stride x height), rounded up at six decimals. Whoever multiplies the raw size by
// R / 100 and truncates then gets the module's exact size, never less.
//
// sample.bin is an image of the target ROM; the probe reads its module chain to learn
// the trailer layout and where the logo module would go. The editor is always handed the
// logo as "bios.Bmp", so the module header is measured with that name. The measurement is
// award::LogoCost, the very code the program can call itself. The logo's form (a BMP as it
// is, or converted to AWBM) comes from the switch, otherwise from LOGO_FORMAT in Board.ini
// beside this program (or in $BOOTCREST_STATE_DIR, see award::BoardFolder), otherwise BMP; `auto` takes the form sample.bin tells
// (award::ReadLogoForm) and refuses a sample that tells none.
//
// With /epa it measures BITMAP as the small EPA logo (module 0x4002) instead: the module
// the editor would store in place of the one sample.bin holds, in that module's form and
// under its name, with its trailer (award::EpaCost). The rate is written the same way.
//
// On failure the probe removes any old RATE.TXT, so that no earlier bitmap's rate is taken
// for this one, and prints one line on standard error.

#include "awardrom.h"
#include "boardini.h"
#include "epalogo.h"
#include "fileio.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

constexpr std::string_view kModuleName = award::kProgramLogoName;

std::string g_rateFile;
std::string g_samplePath;
std::string g_bitmapPath;

int Fail(const std::string& text)
{
    if (!g_rateFile.empty() && ::unlink(g_rateFile.c_str()) != 0 && errno != ENOENT)
        std::fprintf(stderr, "GetSize: cannot remove %s\n", g_rateFile.c_str());
    std::fprintf(stderr, "GetSize: %s\n", text.c_str());
    return 1;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The raw pixel size as the program computes it: ((bitCount x width + 31) / 32) x 4 x
// height. Returns 0 when the file is not a BMP or the size is not a positive int32.
std::int64_t RawPixelSize(const award::Bytes& file)
{
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M')
        return 0;
    auto le32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(file[at]) |
                                         (static_cast<std::uint32_t>(file[at + 1]) << 8) |
                                         (static_cast<std::uint32_t>(file[at + 2]) << 16) |
                                         (static_cast<std::uint32_t>(file[at + 3]) << 24));
    };
    const std::int64_t bits = file[28] | (file[29] << 8);
    const std::int64_t width = le32(18);
    const std::int64_t height = le32(22);
    const std::int64_t stride = ((bits * width + 31) >> 5) * 4;
    const std::int64_t raw = stride * height;
    if (raw <= 0 || raw > INT32_MAX)
        return 0;
    return raw;
}

// The program's estimate from a rate text: raw x rate x 0.01 in double, truncated.
std::int64_t Estimate(std::int64_t raw, const char* rateText)
{
    const double rate = std::atof(rateText);
    return static_cast<std::int32_t>(static_cast<double>(static_cast<std::int32_t>(raw)) * rate * 0.01);
}

// The full-screen logo's cost in the form the switch, Board.ini or the image gives; 0 with
// the reason.
std::size_t MeasureFullScreen(const award::Bytes& sample, const award::ImageInfo& info, const award::Bytes& bitmap,
                           std::optional<award::LogoFormat> format, std::string& measured, std::string& error)
{
    if (!format) {
        award::LogoFormat fromBoard = award::LogoFormat::Bmp;
        if (!award::BoardLogoFormat(award::BoardFolder(award::ExecutableDir()), fromBoard, error))
            return 0;
        format = fromBoard;
    }
    award::LogoForm form = award::LogoForm::Bmp;
    if (!award::ResolveLogoForm(*format, sample, info, form, error)) {
        error = g_samplePath + ": " + error;
        return 0;
    }
    const award::LogoFormat resolved = form == award::LogoForm::Awbm ? award::LogoFormat::Awbm : award::LogoFormat::Bmp;
    const std::size_t cost = award::LogoCost(sample, bitmap, resolved, error, kModuleName);
    if (cost == 0)
        error = g_bitmapPath + ": " + error;
    measured = award::LogoFormName(form);
    return cost;
}

// The EPA logo's cost in the form and under the name of the module the image holds; 0 with
// the reason.
std::size_t MeasureEpa(const award::Bytes& sample, const award::ImageInfo& info, const award::Bytes& bitmap,
                       std::string& measured, std::string& error)
{
    const std::size_t cost = award::EpaCost(sample, info, bitmap, error);
    if (cost == 0) {
        error = g_bitmapPath + ": " + error;
        return 0;
    }
    measured = "EPA logo, " + std::string(award::EpaFormName(award::ReadEpaLogo(sample, info).logo->form));
    return cost;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<award::LogoFormat> format;
    if (argc == 5 && ::strncasecmp(argv[4], "/format:", 8) == 0)
        format = award::ParseLogoFormat(argv[4] + 8);
    // The EPA logo takes the form of the module the image holds: no /format goes with it.
    const bool epa = argc == 4 && ::strcasecmp(argv[2], "/epa") == 0;
    if (!epa && ((argc != 4 && !(argc == 5 && format)) || ::strcasecmp(argv[2], "/logo") != 0)) {
        std::fprintf(stderr, "GetSize: usage: GetSize.pif DIR/sample.bin /logo BITMAP [/format:BMP|AWBM|auto]\n"
                             "       GetSize.pif DIR/sample.bin /epa BITMAP\n");
        return 2;
    }
    const std::string samplePath = g_samplePath = argv[1];
    const std::string bitmapPath = g_bitmapPath = argv[3];
    // The program names the folder for RATE.TXT; by hand it goes beside sample.bin.
    const char* workDir = std::getenv("BOOTCREST_WORK_DIR");
    g_rateFile = (workDir && workDir[0] == '/' ? std::string(workDir) : FolderOf(samplePath)) + "/RATE.TXT";

    award::Bytes sample;
    std::string error;
    if (!award::ReadWholeFile(samplePath, sample, error))
        return Fail(error);
    award::ImageInfo info;
    if (!award::ReadImage(sample, info, error))
        return Fail(samplePath + ": " + error);
    award::Bytes bitmap;
    if (!award::ReadWholeFile(bitmapPath, bitmap, error, 16u * 1024 * 1024))
        return Fail(error);
    std::string measured; // what it was measured as, for the line on standard output
    const std::size_t cost = epa ? MeasureEpa(sample, info, bitmap, measured, error)
                                 : MeasureFullScreen(sample, info, bitmap, format, measured, error);
    if (cost == 0)
        return Fail(error);
    const std::int64_t raw = RawPixelSize(bitmap);
    if (raw == 0)
        return Fail(bitmapPath + ": not a BMP file with pixel rows to measure");
    const auto bytes = static_cast<std::int64_t>(cost);

    // Smallest rate with six decimals whose estimate reaches the real size. Start from the
    // exact quotient rounded up and step on while double rounding leaves the estimate short.
    std::uint64_t micro = (static_cast<std::uint64_t>(bytes) * 100000000u + static_cast<std::uint64_t>(raw) - 1) /
                          static_cast<std::uint64_t>(raw);
    char rateText[64];
    for (;;) {
        std::snprintf(rateText, sizeof rateText, "%llu.%06llu",
                      static_cast<unsigned long long>(micro / 1000000),
                      static_cast<unsigned long long>(micro % 1000000));
        if (Estimate(raw, rateText) >= bytes)
            break;
        ++micro;
    }
    if (Estimate(raw, rateText) > bytes + 1)
        return Fail(bitmapPath + ": the rate cannot express the size to within a byte");

    const std::string text = std::string("Rate: ") + rateText + " %\n";
    if (!award::ReplaceFile(g_rateFile, award::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error))
        return Fail(error);
    std::printf("%s: %lld bytes of compressed space (%s) for %lld bytes of pixels: rate %s %%\n",
                bitmapPath.c_str(), static_cast<long long>(bytes),
                measured.c_str(),
                static_cast<long long>(raw), rateText);
    return 0;
}
