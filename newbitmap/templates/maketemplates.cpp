// Writes the two colour templates that new bitmaps take their colour tables from:
//   template4.bmp  16 colours, evenly spaced greys from black to white
//   template8.bmp  256 colours, a general palette: a 6 x 6 x 6 colour cube, then 40 greys
//                  ending in white
// Only the colour tables matter to the program; the pixels show each colour once as a
// 16 x 16 swatch so that the files are useful to look at. Each table ends in white, so a new
// bitmap whose every pixel is the last entry is a white page.
//
// Usage: maketemplates OUTPUT_DIR

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

std::vector<Rgb> GreyTable16()
{
    std::vector<Rgb> table;
    for (int i = 0; i < 16; ++i) {
        const auto level = static_cast<std::uint8_t>(i * 17);
        table.push_back({level, level, level});
    }
    return table;
}

std::vector<Rgb> GeneralTable256()
{
    std::vector<Rgb> table;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                table.push_back({static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51),
                                 static_cast<std::uint8_t>(b * 51)});
    for (int k = 1; k <= 40; ++k) {
        const auto level = static_cast<std::uint8_t>(k * 255 / 40);
        table.push_back({level, level, level});
    }
    return table;
}

void Put(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A 16 x 16 bitmap, bottom-up, with `pixel(x, y)` giving each pixel's index (y counted from
// the top row).
template <typename PixelFn>
std::string MakeTemplate(int bitCount, const std::vector<Rgb>& table, PixelFn pixel)
{
    const int width = 16;
    const int height = 16;
    const int rowSize = (bitCount * width + 31) / 32 * 4;
    const auto tableBytes = static_cast<std::uint32_t>(table.size() * 4);
    const std::uint32_t offBits = 54 + tableBytes;
    const auto imageSize = static_cast<std::uint32_t>(rowSize * height);

    std::string out;
    out += "BM";
    Put(out, offBits + imageSize, 4);
    Put(out, 0, 4);
    Put(out, offBits, 4);
    Put(out, 40, 4);
    Put(out, static_cast<std::uint32_t>(width), 4);
    Put(out, static_cast<std::uint32_t>(height), 4);
    Put(out, 1, 2);
    Put(out, static_cast<std::uint32_t>(bitCount), 2);
    Put(out, 0, 4);
    Put(out, imageSize, 4);
    Put(out, 3780, 4); // 96 dpi
    Put(out, 3780, 4);
    Put(out, static_cast<std::uint32_t>(table.size()), 4);
    Put(out, static_cast<std::uint32_t>(table.size()), 4);
    for (const Rgb& c : table) {
        out.push_back(static_cast<char>(c.b));
        out.push_back(static_cast<char>(c.g));
        out.push_back(static_cast<char>(c.r));
        out.push_back('\0');
    }
    for (int row = height - 1; row >= 0; --row) {
        std::string bits(static_cast<std::size_t>(rowSize), '\0');
        for (int x = 0; x < width; ++x) {
            const int index = pixel(x, row);
            if (bitCount == 8) {
                bits[static_cast<std::size_t>(x)] = static_cast<char>(index);
            } else { // 4 bits: the high nibble is the left pixel
                auto& byte = bits[static_cast<std::size_t>(x / 2)];
                byte = static_cast<char>(byte | (x % 2 == 0 ? index << 4 : index));
            }
        }
        out += bits;
    }
    return out;
}

bool WriteFile(const std::string& path, const std::string& data)
{
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out)
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: maketemplates OUTPUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string t4 = MakeTemplate(4, GreyTable16(), [](int x, int) { return x; });
    const std::string t8 = MakeTemplate(8, GeneralTable256(), [](int x, int y) { return y * 16 + x; });
    if (!WriteFile(dir + "/template4.bmp", t4) || !WriteFile(dir + "/template8.bmp", t8)) {
        std::fprintf(stderr, "maketemplates: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
