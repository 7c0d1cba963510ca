/*
 * Builds BMP files in memory for the tests. Callers make pixel bytes first, with PackRows for
 * plain rows or EncodeRle8 for RLE8, from per-pixel values given top row first. They put those
 * bytes into a BmpSpec, and MakeBmp wraps them in a 14-byte file header, an info or core header
 * and a colour table. Every multi-byte field is written little-endian through Put16 and Put32.
 * TestColors and TestIndices make fixed palettes and pictures, so each run gets the same files.
 * The write helpers put the bytes on disk, and a sparse writer can make a file far longer than the
 * bytes written.
 */
#include "bmpmaker.h"

#include <algorithm>
#include <fstream>
#include <unistd.h>

namespace {

// Low byte first; bits above the sixteenth are dropped.
void Put16(std::string& out, std::uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

} // namespace

std::string MakeBmp(const BmpSpec& spec)
{
    std::string dib;
    // Headers shorter than 40 bytes take the core layout, whose width and height are 16 bits, so
    // larger values keep only their low 16 bits. With 12, the five fields fill exactly 12 bytes,
    // and the resize pads or cuts to headerSize.
    if (spec.headerSize < 40) {
        Put32(dib, spec.headerSize);
        Put16(dib, static_cast<std::uint32_t>(spec.width));
        Put16(dib, static_cast<std::uint32_t>(spec.height));
        Put16(dib, 1);
        Put16(dib, static_cast<std::uint32_t>(spec.bits));
        dib.resize(spec.headerSize, '\0');
    } else {
        // Info layout: the image-size field is the pixel byte count, the two resolution fields
        // both get 2835, and the important-colour count is 0.
        Put32(dib, spec.headerSize);
        Put32(dib, static_cast<std::uint32_t>(spec.width));
        Put32(dib, static_cast<std::uint32_t>(spec.height));
        Put16(dib, 1);
        Put16(dib, static_cast<std::uint32_t>(spec.bits));
        Put32(dib, spec.compression);
        Put32(dib, static_cast<std::uint32_t>(spec.pixels.size()));
        Put32(dib, 2835);
        Put32(dib, 2835);
        Put32(dib, spec.clrUsed);
        Put32(dib, 0);
        // Masks follow a 40-byte header and sit at the same place inside a longer one.
        for (std::uint32_t m : spec.masks)
            Put32(dib, m);
        // A 108- or 124-byte header is padded with zeros after whatever was written, so masks
        // given here sit at offset 40 inside it.
        if (dib.size() < spec.headerSize)
            dib.resize(spec.headerSize, '\0');
    }
    // Colour entries go blue, green, red; only info headers add the fourth zero byte, so core
    // tables have 3-byte entries.
    for (QRgb c : spec.colors) {
        dib += static_cast<char>(qBlue(c));
        dib += static_cast<char>(qGreen(c));
        dib += static_cast<char>(qRed(c));
        if (spec.headerSize >= 40)
            dib += '\0';
    }
    // The pixel offset counts the 14-byte file header, the header and the table, and is taken
    // before the pixels are appended.
    const std::uint32_t offBits = static_cast<std::uint32_t>(14 + dib.size());
    dib += spec.pixels;

    std::string file = "BM";
    // Without an override, bfSize is the true length: 14 plus the header, table and pixels.
    Put32(file, spec.bfSize.value_or(static_cast<std::uint32_t>(14 + dib.size())));
    Put32(file, 0);
    Put32(file, offBits);
    return file + dib;
}

std::string PackRows(const std::vector<std::uint32_t>& values, int width, int height, int bits,
                     bool topDown)
{
    // Bits per row are rounded up to a multiple of 32 and turned into bytes. Example: width 21 at
    // 4 bits is 84 bits, (84 + 31) / 32 = 3 words, so 12 bytes a row.
    const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    std::string out(stride * static_cast<std::size_t>(height), '\0');
    for (int y = 0; y < height; ++y) {
        // Values come top row first; bottom-up storage puts screen row y at stored row height - 1
        // - y.
        const int stored = topDown ? y : height - 1 - y;
        auto* row = reinterpret_cast<unsigned char*>(out.data()) + stride * static_cast<std::size_t>(stored);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = values[static_cast<std::size_t>(y) * width + x];
            switch (bits) {
            case 1:
                // The leftmost of each eight pixels goes in the most significant bit.
                row[x / 8] |= static_cast<unsigned char>((v & 1) << (7 - x % 8));
                break;
            case 4:
                row[x / 2] |= static_cast<unsigned char>((v & 15) << (x % 2 ? 0 : 4));
                break;
            // The 8-, 16-, 24- and 32-bit depths write bits / 8 bytes, low byte first, so 24-bit
            // 0x00FF00 becomes 00 FF 00. A depth with bits / 8 of 0, such as 2, writes nothing.
            default:
                for (int b = 0; b < bits / 8; ++b)
                    row[x * (bits / 8) + b] = static_cast<unsigned char>(v >> (8 * b));
                break;
            }
        }
    }
    return out;
}

std::string EncodeRle8(const std::vector<std::uint8_t>& indices, int width, int height)
{
    std::string out;
    // Rows are encoded bottom row first, the order a bottom-up RLE picture is stored in.
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* row = indices.data() + static_cast<std::size_t>(y) * width;
        int x = 0;
        while (x < width) {
            int run = 1;
            // A run counts equal indices, up to the 255 a count byte can hold.
            while (x + run < width && run < 255 && row[x + run] == row[x])
                ++run;
            // Runs of three or more become encoded runs. So does anything within the last two
            // pixels of a row, because an absolute run needs at least three pixels: counts 0, 1
            // and 2 after a zero byte are escapes.
            if (run >= 3 || width - x < 3) {
                out += static_cast<char>(run);
                out += static_cast<char>(row[x]);
                x += run;
                continue;
            }
            // An absolute run up to the next run of three equal pixels.
            int count = 0;
            // The absolute run grows until three equal pixels begin, the row ends or 255 pixels
            // are reached.
            while (x + count < width && count < 255 &&
                   !(x + count + 2 < width && row[x + count] == row[x + count + 1] &&
                     row[x + count] == row[x + count + 2]))
                ++count;
            // One or two pixels cannot form an absolute run, so each goes out as a run of one.
            if (count < 3) {
                for (int i = 0; i < count; ++i) {
                    out += '\x01';
                    out += static_cast<char>(row[x + i]);
                }
            } else {
                out += '\0';
                out += static_cast<char>(count);
                out.append(reinterpret_cast<const char*>(row + x), static_cast<std::size_t>(count));
                // An absolute run is padded to an even byte count.
                if (count % 2)
                    out += '\0';
            }
            x += count;
        }
        // Every row ends with the end-of-line escape 0, 0, and the stream ends with end-of-bitmap
        // 0, 1.
        out += '\0';
        out += '\0';
    }
    out += '\0';
    out += '\x01';
    return out;
}

// Each channel is a linear function of i wrapped at 256, so the palette is the same on every run.
std::vector<QRgb> TestColors(int count)
{
    std::vector<QRgb> colors;
    for (int i = 0; i < count; ++i)
        colors.push_back(qRgb((i * 37 + 11) & 255, (i * 91 + 7) & 255, (i * 13 + 201) & 255));
    return colors;
}

// Indices are reduced modulo count, so every value is a valid colour index.
std::vector<std::uint32_t> TestIndices(int width, int height, int count)
{
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Bands of one colour, a diagonal stripe and a speckled corner.
            std::uint32_t v = static_cast<std::uint32_t>(y / 16 + x / 64);
            if ((x + y) % 97 < 5)
                v = static_cast<std::uint32_t>(x + y);
            if (x < width / 8 && y < height / 8)
                v = static_cast<std::uint32_t>(x * 7 + y * 13);
            // The stripes and speckles can exceed count before this modulo.
            out[static_cast<std::size_t>(y) * width + x] = v % static_cast<std::uint32_t>(count);
        }
    return out;
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    // The result is the stream state after the write, so it is false when either the open or the
    // write failed.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// bfSize is capped at 0xFFFFFFFF because the field is 32 bits. The pixels are cleared, so only the
// headers and colour table are written. truncate then extends the file to fileSize, and the
// extended part reads as zero bytes.
bool WriteSparseBmp(const std::string& path, BmpSpec spec, std::uint64_t fileSize)
{
    spec.bfSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(fileSize, 0xFFFFFFFF));
    spec.pixels.clear();
    return WriteBytes(path, MakeBmp(spec)) && ::truncate(path.c_str(), static_cast<off_t>(fileSize)) == 0;
}
