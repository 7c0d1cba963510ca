// Whose colours a board draws its full-screen AWBM logo in, read from the BIOS image.
//
// BIOSes whose EPA logo (module 0x4002) is itself an AWBM picture draw a full-screen AWBM
// logo in the picture's own palette. BIOSes whose EPA logo is in the cell form (two-colour
// 8 x 14 cells in the text-mode colours) draw it in the 16 standard text-mode colours, index
// for index, whatever the picture's palette says. Where the image tells neither (no EPA logo,
// or one of neither form) the standard colours are the safe choice: a board that draws the
// file's palette then draws the same colours. Boards whose BIOS shows Windows BMP logos
// take the file's palette and are not concerned.
#pragma once

#include "awardrom.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace award {

enum class LogoPalette {
    Picture,   // the picture's own palette
    Standard,  // the 16 standard text-mode colours, index for index
};

// "picture" or "standard", as Board.ini's LOGO_PALETTE spells them.
std::string_view LogoPaletteName(LogoPalette palette);
// Parses "picture" or "standard" in any letter case.
std::optional<LogoPalette> ParseLogoPalette(std::string_view text);

// The 16 standard text-mode colours in index order, as red, green, blue of 0-255.
using Rgb = std::array<std::uint8_t, 3>;
inline constexpr std::array<Rgb, 16> kStandardColours = {{
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
}};

// Whether `data` is an EPA logo in the cell form: byte 0 the width in cells of 8 pixels,
// byte 1 the height in cells of 14 rows, both at least 1, and the size exactly
// 2 + 15 x cells + 70 (an attribute byte and 14 pattern bytes per cell, then 70 more).
bool IsCellFormEpa(ByteView data);

struct LogoPaletteFindings {
    LogoPalette palette = LogoPalette::Standard;
    std::string evidence; // one sentence: what in the image tells it
};

// Whose colours the BIOS of `image` draws a full-screen AWBM logo in: the first EPA logo
// module (chain first, then fixed-offset modules) decides; an AWBM picture there means the
// picture's palette, anything else or none the standard colours.
LogoPaletteFindings ReadLogoPalette(ByteView image, const ImageInfo& info);

// Whether every colour-table entry a 16-colour BMP carries is the standard colour of its
// index, compared at the six bits per channel an AWBM palette keeps. False for a file that
// is no BMP with a colour table.
bool BmpHasStandardPalette(ByteView bmp);

// The text of a refusal for a logo whose palette is not the standard one on a board that
// draws the standard colours.
inline constexpr std::string_view kStandardPaletteText =
    "this board draws its logo in the 16 standard colours, index for index, not in the "
    "picture's own palette; make the logo with make-logo or New Logo from Picture, which "
    "map it onto those colours";

} // namespace award
