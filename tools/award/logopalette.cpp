/*
 * Decides whose colours a board draws its AWBM logo in by unpacking the BIOS's EPA logo module and
 * testing its form, and checks whether a 16-colour BMP already carries the standard colours.
 * ReadLogoPalette takes the module list from ImageInfo and the module bytes from UnpackModule. Its
 * finding starts as the standard palette, and only an AWBM EPA logo changes it.
 */
#include "logopalette.h"

#include "awbm.h"

#include <cctype>
#include <cstdio>

namespace award {

std::string_view LogoPaletteName(LogoPalette palette)
{
    return palette == LogoPalette::Standard ? "standard" : "picture";
}

std::optional<LogoPalette> ParseLogoPalette(std::string_view text)
{
    std::string lower;
    // Each character is cast to unsigned char before tolower, so bytes above 127 do not become
    // negative arguments.
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "picture")
        return LogoPalette::Picture;
    if (lower == "standard")
        return LogoPalette::Standard;
    return std::nullopt;
}

bool IsCellFormEpa(ByteView data)
{
    if (data.size() < 2 || data[0] == 0 || data[1] == 0)
        return false;
    // For example, 2 by 3 cells give 6 cells, so the size must be 2 + 90 + 70 = 162.
    const std::size_t cells = std::size_t{data[0]} * data[1];
    return data.size() == 2 + 15 * cells + 70;
}

LogoPaletteFindings ReadLogoPalette(ByteView image, const ImageInfo& info)
{
    const ModuleHeader* epa = nullptr;
    if (const ChainModule* m = info.Find(kEpaLogoId))
        epa = &m->header;
    // A chain module wins over a fixed one, and among fixed modules only the first match is kept,
    // because epa is tested before each assignment.
    for (const ModuleHeader& fixed : info.fixedModules)
        if (!epa && fixed.id == kEpaLogoId)
            epa = &fixed;

    LogoPaletteFindings out;
    if (!epa) {
        out.evidence = "the BIOS has no EPA logo (module 4002h) that tells whose colours it draws, "
                       "so the 16 standard colours are assumed: a board that draws the picture's "
                       "own colours shows those the same";
        return out;
    }
    char label[8];
    std::snprintf(label, sizeof label, "%04Xh", epa->id);
    const std::string module = "module " + std::string(label) + " " + epa->name;
    Bytes data;
    std::string error;
    // If unpacking fails, neither test runs, and the else branch keeps the default standard
    // palette.
    const bool unpacked = UnpackModule(image, *epa, data, error);
    if (unpacked && IsAwbm(data)) {
        out.palette = LogoPalette::Picture;
        out.evidence = "its EPA logo (" + module + ") is an AWBM picture, and BIOSes like it draw "
                       "a logo in the picture's own colours";
    } else if (unpacked && IsCellFormEpa(data)) {
        out.evidence = "its EPA logo (" + module + ") is in the cell form of the text screen, and "
                       "BIOSes like it draw a logo in the 16 standard colours, index for index";
    } else {
        out.evidence = "its EPA logo (" + module + ") is neither an AWBM picture nor in the cell "
                       "form, so the 16 standard colours are assumed: a board that draws the "
                       "picture's own colours shows those the same";
    }
    return out;
}

bool BmpHasStandardPalette(ByteView bmp)
{
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M')
        return false;
    auto le32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bmp[at]) | (static_cast<std::uint32_t>(bmp[at + 1]) << 8) |
               (static_cast<std::uint32_t>(bmp[at + 2]) << 16) |
               (static_cast<std::uint32_t>(bmp[at + 3]) << 24);
    };
    // The info header size sits at offset 14 and the bit count at offset 28; the 54-byte minimum
    // covers every fixed offset read here, up to 46 + 4.
    const std::uint32_t infoSize = le32(14);
    const unsigned bits = static_cast<unsigned>(bmp[28] | (bmp[29] << 8));
    if (infoSize < 40 || infoSize > bmp.size() || bits != 4)
        return false;
    const std::uint32_t used = le32(46);
    // A used-colour count of 0 means a full table, and counts above 16 are capped, so at most 16
    // entries are compared.
    const std::size_t entries = used == 0 || used > 16 ? 16 : used;
    const std::size_t table = 14 + std::size_t{infoSize};
    if (table > bmp.size() || bmp.size() - table < entries * 4)
        return false;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t* e = bmp.data() + table + 4 * i; // blue, green, red, 0
        const Rgb& want = kStandardColours[i];
        // Entries are stored blue, green, red while want is red, green, blue. Only the top six
        // bits count, so a stored 168 through 171 all match 170 (both give 42).
        if ((e[2] >> 2) != (want[0] >> 2) || (e[1] >> 2) != (want[1] >> 2) || (e[0] >> 2) != (want[2] >> 2))
            return false;
    }
    return true;
}

} // namespace award
