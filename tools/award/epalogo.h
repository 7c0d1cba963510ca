// The EPA logo: the small picture an Award BIOS draws at the top right of its power-on
// screen, from module 0x4002. Real images hold it in one of two forms:
//
// - The cell form: byte 0 is the width in cells of 8 pixels, byte 1 the height in cells of
//   14 pixel rows; then one attribute byte per cell, row by row (low nibble: the colour of
//   the set bits, high nibble: the colour of the clear bits, both indices into the 16
//   standard text-mode colours); then for each cell, in the same order, 14 bytes, one per
//   pixel row with the leftmost pixel in the most significant bit; then 70 bytes of another
//   meaning, which are kept as they are. Its size is 2 + 15 x cells + 70 bytes. The BIOS
//   draws it in the 16 text-mode colours, index for index.
// - The AWBM form: the same AWBM picture as a full-screen logo (awbm.h), drawn in its own
//   palette.
//
// A module of neither form is named and left alone. Plain functions over bytes: the editor
// lists and extracts the logo with them, and the program makes a board's module data from
// a BMP with them.
#pragma once

#include "awardrom.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace award {

inline constexpr int kEpaCellWidth = 8;
inline constexpr int kEpaCellHeight = 14;
// The bytes after the cells, whose meaning no source tells.
inline constexpr std::size_t kEpaTrailerBytes = 70;
// The size nearly every board holds: 17 x 6 cells, 136 x 84 pixels, in either form.
inline constexpr int kEpaWidth = 136;
inline constexpr int kEpaHeight = 84;

using Rgb = std::array<std::uint8_t, 3>;

// The 16 standard text-mode colours, in index order (red, green, blue).
const std::array<Rgb, 16>& TextModeColours();

enum class EpaForm { Cell, Awbm };
std::string_view EpaFormName(EpaForm form); // "cell form", "AWBM"

// A picture of at most 256 colours: 8-bit RGB palette entries and one index per pixel, rows
// from the top.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> pixels;

    std::uint8_t At(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

// An EPA logo read from module data. For the cell form the picture's palette is the 16
// text-mode colours and each pixel the index of its cell's colour for its bit; for the AWBM
// form the picture's own palette, each 6-bit channel v widened to (v << 2) | (v >> 4).
struct EpaLogo {
    EpaForm form = EpaForm::Cell;
    IndexedPicture picture;
    int columns = 0;  // cell form: width and height in cells
    int rows = 0;
    Bytes data;       // the module data it was read from (the cell form's own bytes are kept)
};

// Reads module 0x4002's data. False, with a reason that says why it is of neither form,
// when it is not a whole, consistent cell-form module or AWBM picture: too short, no cells,
// a size its cell fields do not give, or an AWBM picture that does not read.
bool DecodeEpaLogo(ByteView data, EpaLogo& logo, std::string& error);

// "cell form, 17 x 6 cells (136 x 84)" or "AWBM 136 x 84".
std::string EpaDescription(const EpaLogo& logo);

// The EPA logo of an image, as the editor lists it and the program shows it.
struct EpaFindings {
    std::optional<ModuleHeader> header;   // nullopt: the image holds no module 0x4002
    std::optional<EpaLogo> logo;          // nullopt: none, or of neither form
    std::string why;                      // of neither form: the reason; else empty
    Bytes data;                           // the module's unpacked data, when it unpacks

    // "cell form, 17 x 6 cells (136 x 84)", "AWBM 136 x 84", "neither form (REASON), left
    // alone" or "none".
    std::string Description() const;
};
EpaFindings ReadEpaLogo(ByteView image, const ImageInfo& info);

// The cell-form module data of `logo`'s picture, whose pixels are indices into the 16
// text-mode colours and whose size is whole cells. Each cell holds at most two colours; a
// cell whose pixels are those `original` (the board's module, when given, of the same size)
// shows keeps its bytes as they are, so that reading and writing an unchanged module gives
// the same bytes. A new cell of two colours takes the more common one (the lower index on a
// tie) for its clear bits; a cell of one colour has that colour for both and no set bits.
// The 70 trailing bytes are the original's, or 70 zero bytes without one. False with a
// reason naming the first cell of more than two colours.
bool EncodeEpaCells(const IndexedPicture& picture, const EpaLogo* original, Bytes& data, std::string& error);

// Reads an uncompressed 4- or 8-bit Windows BMP (bottom-up or top-down) whose pixel rows
// are all in the file and whose pixels all index its palette. False with a reason otherwise.
bool ReadIndexedBmp(ByteView bmp, IndexedPicture& picture, std::string& error);

// The picture as a 16-colour (4-bit) uncompressed bottom-up Windows BMP with a 16-entry
// palette (missing entries black). The picture must use indices below 16.
Bytes IndexedBmp(const IndexedPicture& picture);

// The EPA logo as the BMP file the editor extracts and the program saves.
Bytes EpaLogoBmp(const EpaLogo& logo);

// The data module 0x4002 holds for the BMP `bmp` on a board whose module holds `held`: the
// same form at the same size. For the cell form every pixel must be one of the 16 text-mode
// colours (by its RGB value) and each 8 x 14 cell may hold two of them; the conversion is
// then exact, and unchanged cells and the trailing bytes are kept from `held`. For the AWBM
// form the picture may index 16 palette entries, which are cut to 6 bits per channel. False
// with a reason that names the picture's size, the cell or the pixel at fault.
bool EpaModuleData(ByteView bmp, const EpaLogo& held, Bytes& data, std::string& error);

// The same for a board whose form is known but which holds no readable EPA logo: the size
// is the picture's own (whole cells for the cell form), the cell form's trailing bytes 70
// zero bytes.
bool EpaModuleDataForForm(ByteView bmp, EpaForm form, Bytes& data, std::string& error);

// The bytes of chain space an EPA logo may take in the image: the free run after the chain
// plus what the EPA module the image holds takes now (module and trailer), since a new one
// replaces it in its place. 0 when the image holds no module 0x4002 in its chain. A new EPA
// logo fits when its cost (EpaCost) is below this: the chain keeps its 0xFF end mark.
std::size_t EpaRoom(const ImageInfo& info);

// The bytes of chain space the editor's EPA module for the BMP `bmp` takes in `image`: the
// module it stores (EpaModuleData of the held logo, under the held module's name) and its
// trailer, in the held module's place. This is the size probe's measurement of an EPA logo.
// 0 with a reason when the image holds no EPA logo of a form the editor reads, or the
// picture cannot be the board's EPA logo (EpaModuleData's reason).
std::size_t EpaCost(ByteView image, const ImageInfo& info, ByteView bmp, std::string& error);

// `image` with the data of its module 0x4002 replaced by `data`, in place in the chain and
// under the module's own name; every other module keeps its bytes. False with a reason when
// the image holds no EPA logo, or the new chain does not fit or does not check out.
bool ReplaceEpaModule(ByteView image, ByteView data, Bytes& edited, std::string& error);

// `image` with module 0x4002 put back exactly as `module` (header and data, as ChainModules
// gives it, for example kept from the original image). False with a reason when the image
// holds no EPA logo, `module` is not a module 0x4002, or the chain does not fit.
bool RestoreEpaModule(ByteView image, ByteView module, Bytes& edited, std::string& error);

} // namespace award
