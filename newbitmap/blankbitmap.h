#pragma once
// Blank bitmaps in the boot-logo shapes. A new bitmap takes its colour table from a template
// bitmap in the program's utility folder (or makes one itself) and sets every pixel byte to
// 0xFF, which paints the page in the table's last colour: white in both templates.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// One choice of the colour page, by its index there.
struct NewBitmapFormat {
    int bitCount;
    int width;
    int height;
    bool useTemplatePalette; // the 256 colours of template8.bmp rather than the grey ramp
};

// The format of colour choice `colorIndex` (0 "Black and Whilte" to 4 "True Color-24 bits");
// nothing for an index outside the page's five buttons.
std::optional<NewBitmapFormat> NewBitmapFormatFor(int colorIndex);

// The colour-table buffer: room for 256 entries of blue, green, red and a zero byte.
using PaletteBuffer = std::array<std::uint8_t, 1024>;

// Dots per inch in pixels per metre, rounded to the nearest whole number; nothing when the
// value does not fit the header's signed 32-bit field.
std::optional<std::int32_t> PelsPerMeter(std::uint32_t dpi);
// The largest resolution whose pixels-per-metre value fits the header.
std::uint32_t MaxBitmapDpi();

// Fills `palette` with the colour table for `bitCount` bits: 16 colours from
// utility/template4.bmp, 256 from utility/template8.bmp (when `useTemplatePalette`) or the
// 256-entry grey ramp, black and white for 1 bit, nothing for 24. A template that is missing
// or too short gives grey steps instead: 16 of them for 4 bits, the ramp for 8. On a board
// that draws the 16 standard colours (BoardDrawsStandardColours) 4 bits get those.
bool LoadTemplatePalette(int bitCount, bool useTemplatePalette, PaletteBuffer& palette);

// The whole file of a blank bitmap: file header, info header, colour table, every pixel byte
// 0xFF. Empty for a bit count other than 1, 4, 8 or 24, a size that is not positive or too
// large, or a resolution that does not fit the header.
std::string MakeBlankBitmapBytes(int width, int height, std::uint32_t xDpi, std::uint32_t yDpi,
                                 int bitCount, bool useTemplatePalette);

// Writes that file to `path` (with its extension) through a temporary file beside it and a
// rename, replacing any file of that name. False when nothing could be written.
bool WriteBlankBitmap(const std::string& path, int width, int height, std::uint32_t xDpi,
                      std::uint32_t yDpi, int bitCount, bool useTemplatePalette);
