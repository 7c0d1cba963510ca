#include "newbitmap/blankbitmap.h"

#include "app/boardinfo.h"
#include "bios/toolrunner.h"
#include "logopalette.h"
#include "platform/fileutil.h"

#include <cmath>
#include <fstream>
#include <limits>

namespace {

constexpr double kInchesPerMetre = 39.370078740157474;
constexpr std::size_t kHeadersSize = 14 + 40;
// A blank page larger than this is not a logo of any kind; it would only eat memory.
constexpr std::uint64_t kMaxImageBytes = 64u * 1024u * 1024u;

// Colour-table entries for a bit count: the table holds every colour a pixel can name.
int ColorsUsed(int bitCount)
{
    switch (bitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

void FillGreyRamp(PaletteBuffer& palette)
{
    for (int i = 0; i < 256; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        palette[4 * i] = level;
        palette[4 * i + 1] = level;
        palette[4 * i + 2] = level;
        palette[4 * i + 3] = 0;
    }
}

// Sixteen even steps from black to white, so that the last entry is white as in the template.
void FillGreySteps16(PaletteBuffer& palette)
{
    for (int i = 0; i < 16; ++i) {
        const auto level = static_cast<std::uint8_t>(i * 17);
        palette[4 * i] = level;
        palette[4 * i + 1] = level;
        palette[4 * i + 2] = level;
        palette[4 * i + 3] = 0;
    }
}

// Reads `count` colour-table bytes of a template, right after its two headers.
bool ReadTemplateTable(const std::string& path, std::size_t count, PaletteBuffer& palette)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(static_cast<std::streamoff>(kHeadersSize));
    PaletteBuffer table{};
    in.read(reinterpret_cast<char*>(table.data()), static_cast<std::streamsize>(count));
    if (static_cast<std::size_t>(in.gcount()) != count)
        return false;
    palette = table;
    return true;
}

void PutU16(std::string& out, std::size_t offset, std::uint16_t value)
{
    out[offset] = static_cast<char>(value & 0xFF);
    out[offset + 1] = static_cast<char>(value >> 8);
}

void PutU32(std::string& out, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[offset + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

std::optional<NewBitmapFormat> NewBitmapFormatFor(int colorIndex)
{
    switch (colorIndex) {
    case 0:
        return NewBitmapFormat{1, 640, 464, false};
    case 1:
        return NewBitmapFormat{4, 640, 464, false};
    case 2:
        return NewBitmapFormat{8, 640, 480, false};
    case 3:
        return NewBitmapFormat{8, 640, 480, true};
    case 4:
        return NewBitmapFormat{24, 640, 480, true};
    default:
        return std::nullopt;
    }
}

std::optional<std::int32_t> PelsPerMeter(std::uint32_t dpi)
{
    const double value = std::floor(static_cast<double>(dpi) * kInchesPerMetre + 0.5);
    if (value > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::uint32_t MaxBitmapDpi()
{
    // The largest whole number whose rounded product still fits; found from the estimate
    // by stepping, so that it agrees with PelsPerMeter exactly.
    auto dpi = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max() / kInchesPerMetre);
    while (PelsPerMeter(dpi + 1))
        ++dpi;
    while (!PelsPerMeter(dpi))
        --dpi;
    return dpi;
}

bool LoadTemplatePalette(int bitCount, bool useTemplatePalette, PaletteBuffer& palette)
{
    const std::string dir = GetProgramDir() + "/utility/";
    switch (bitCount) {
    case 1:
        palette.fill(0);
        palette[4] = palette[5] = palette[6] = 0xFF; // entry 0 black, entry 1 white
        break;
    case 4:
        // A board that draws the 16 standard colours index for index takes a logo only in
        // those, so its new 16-colour bitmaps start with them.
        if (BoardDrawsStandardColours()) {
            palette.fill(0);
            for (std::size_t i = 0; i < award::kStandardColours.size(); ++i) {
                palette[4 * i] = award::kStandardColours[i][2];
                palette[4 * i + 1] = award::kStandardColours[i][1];
                palette[4 * i + 2] = award::kStandardColours[i][0];
            }
        } else if (!ReadTemplateTable(dir + "template4.bmp", 64, palette)) {
            FillGreySteps16(palette);
        }
        break;
    case 8:
        if (!useTemplatePalette || !ReadTemplateTable(dir + "template8.bmp", 1024, palette))
            FillGreyRamp(palette);
        break;
    default: // 24 bits have no colour table
        break;
    }
    return true;
}

std::string MakeBlankBitmapBytes(int width, int height, std::uint32_t xDpi, std::uint32_t yDpi,
                                 int bitCount, bool useTemplatePalette)
{
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
        return {};
    if (width <= 0 || height <= 0)
        return {};
    const std::optional<std::int32_t> xPels = PelsPerMeter(xDpi);
    const std::optional<std::int32_t> yPels = PelsPerMeter(yDpi);
    if (!xPels || !yPels)
        return {};

    // Rows are padded to whole 32-bit words.
    const std::uint64_t rowSize = (static_cast<std::uint64_t>(bitCount) * static_cast<std::uint64_t>(width) + 31) / 32 * 4;
    const std::uint64_t imageSize = rowSize * static_cast<std::uint64_t>(height);
    if (imageSize > kMaxImageBytes)
        return {};

    PaletteBuffer palette{};
    LoadTemplatePalette(bitCount, useTemplatePalette, palette);

    const int colors = ColorsUsed(bitCount);
    const std::size_t tableBytes = static_cast<std::size_t>(colors) * 4;
    const std::size_t offBits = kHeadersSize + tableBytes;
    const std::size_t fileSize = offBits + static_cast<std::size_t>(imageSize);

    std::string out(offBits, '\0');
    // File header.
    PutU16(out, 0, 0x4D42); // "BM"
    PutU32(out, 2, static_cast<std::uint32_t>(fileSize));
    PutU16(out, 6, 0);
    PutU16(out, 8, 0);
    PutU32(out, 10, static_cast<std::uint32_t>(offBits));
    // Info header: bottom-up, uncompressed.
    PutU32(out, 14, 40);
    PutU32(out, 18, static_cast<std::uint32_t>(width));
    PutU32(out, 22, static_cast<std::uint32_t>(height));
    PutU16(out, 26, 1);
    PutU16(out, 28, static_cast<std::uint16_t>(bitCount));
    PutU32(out, 30, 0); // BI_RGB
    PutU32(out, 34, static_cast<std::uint32_t>(imageSize));
    PutU32(out, 38, static_cast<std::uint32_t>(*xPels));
    PutU32(out, 42, static_cast<std::uint32_t>(*yPels));
    PutU32(out, 46, static_cast<std::uint32_t>(colors));
    PutU32(out, 50, static_cast<std::uint32_t>(colors));
    // Colour table, then every pixel byte 0xFF: each pixel is the table's last entry.
    for (std::size_t i = 0; i < tableBytes; ++i)
        out[kHeadersSize + i] = static_cast<char>(palette[i]);
    out.append(static_cast<std::size_t>(imageSize), static_cast<char>(0xFF));
    return out;
}

bool WriteBlankBitmap(const std::string& path, int width, int height, std::uint32_t xDpi,
                      std::uint32_t yDpi, int bitCount, bool useTemplatePalette)
{
    const std::string bytes =
        MakeBlankBitmapBytes(width, height, xDpi, yDpi, bitCount, useTemplatePalette);
    if (bytes.empty())
        return false;
    return platform::WriteFileAtomically(path, bytes);
}
