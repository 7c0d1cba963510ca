// The EPA logo (module 0x4002) in its two forms: reading it, telling a module of neither
// form by a clear reason, making module data from a BMP, and putting it into an image and
// the original back. The modules are built here byte by byte from the form's description.

#include "awbm.h"
#include "epalogo.h"
#include "toolfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using award::Bytes;
using award::EpaForm;
using award::EpaLogo;
using award::IndexedPicture;

// Builds a cell-form module of `columns` x `rows` cells through the fixture, passing the seed on;
// the cases below give different seeds so that their modules differ.
Bytes CellModule(int columns, int rows, std::uint32_t seed = 7)
{
    return toolfixture::MakeEpaCells(columns, rows, seed);
}

// Uses EXPECT rather than ASSERT because a gtest ASSERT cannot sit in a function that returns a
// value. On failure the decoder's reason is printed, and the logo is returned as the decoder left
// it, so the calling test goes on and fails later.
EpaLogo Decode(const Bytes& data)
{
    EpaLogo logo;
    std::string error;
    EXPECT_TRUE(award::DecodeEpaLogo(data, logo, error)) << error;
    return logo;
}

TEST(EpaLogoCells, DecodeReadsAttributesPatternsAndOrder)
{
    // Two cells side by side, then a second row of two: blue on yellow with a diagonal,
    // then solid red, and two cells whose set bits run down the right-hand column.
    Bytes data{2, 2, 0x1E, 0x04, 0x20, 0x2F};
    // First cell: 0x80 >> (y % 8) sets the bit of column y % 8, so a diagonal that starts again at
    // row 8; that is why (0,8) reads as set below.
    for (int y = 0; y < 14; ++y)
        data.push_back(static_cast<std::uint8_t>(0x80 >> (y % 8)));
    // Second cell: no set bits, so every pixel takes the clear-bit (high) nibble of 0x04, which is
    // 0.
    for (int y = 0; y < 14; ++y)
        data.push_back(0x00);
    // Third and fourth cells: 0x01 sets only the rightmost pixel of each row, x = 7 within the
    // cell.
    for (int c = 0; c < 2; ++c)
        for (int y = 0; y < 14; ++y)
            data.push_back(0x01);
    // Trailer bytes: the decoder must ignore their content, so an arbitrary fill is used.
    data.resize(data.size() + 70, 0x5A);
    // Module length is 2 grid bytes, then one attribute and 14 pattern bytes per cell, then a
    // 70-byte trailer: 2 + 15 * 4 + 70 = 132.
    ASSERT_EQ(data.size(), 2u + 15u * 4u + 70u);
    const EpaLogo logo = Decode(data);
    EXPECT_EQ(logo.form, EpaForm::Cell);
    // Each cell is 8 x 14 pixels, so 2 x 2 cells give 16 x 28.
    EXPECT_EQ(award::EpaDescription(logo), "cell form, 2 x 2 cells (16 x 28)");
    const IndexedPicture& p = logo.picture;
    ASSERT_EQ(p.width, 16);
    ASSERT_EQ(p.height, 28);
    EXPECT_EQ(p.At(0, 0), 14);  // set bit: low nibble
    EXPECT_EQ(p.At(1, 0), 1);   // clear bit: high nibble
    EXPECT_EQ(p.At(1, 1), 14);
    EXPECT_EQ(p.At(7, 7), 14);
    EXPECT_EQ(p.At(0, 8), 14);
    EXPECT_EQ(p.At(8, 0), 0);   // attribute 0x04 and no set bits: all black
    EXPECT_EQ(p.At(15, 13), 0);
    // Third cell, attribute 0x20: clear bits take 2 and set bits take 0, so (0,14) is 2 and
    // (7,14), the set column, is 0.
    EXPECT_EQ(p.At(0, 14), 2);  // second row of cells
    EXPECT_EQ(p.At(7, 14), 0);
    // Fourth cell, attribute 0x2F: (8,27) is a clear bit (2), and (15,27) is its set rightmost
    // column (15).
    EXPECT_EQ(p.At(8, 27), 2);
    EXPECT_EQ(p.At(15, 27), 15);
    EXPECT_EQ(p.palette[6], (award::Rgb{170, 85, 0}));
}

TEST(EpaLogoAwbm, DecodeWidensThePalette)
{
    const Bytes data = toolfixture::MakeAwbm(136, 84);
    award::AwbmPicture awbm;
    std::string error;
    ASSERT_TRUE(award::DecodeAwbm(data, awbm, error)) << error;
    const EpaLogo logo = Decode(data);
    EXPECT_EQ(logo.form, EpaForm::Awbm);
    EXPECT_EQ(award::EpaDescription(logo), "AWBM 136 x 84");
    EXPECT_EQ(logo.picture.pixels, awbm.pixels);
    ASSERT_EQ(logo.picture.palette.size(), 16u);
    // Each 6-bit AWBM component v is widened as (v << 2) | (v >> 4), so 63 becomes 252 | 3 = 255
    // and 32 becomes 128 | 2 = 130, and 0 stays 0.
    for (std::size_t k = 0; k < 16; ++k)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_EQ(logo.picture.palette[k][c], (awbm.palette[k][c] << 2) | (awbm.palette[k][c] >> 4));
}

// One module for the round-trip suite; `name` becomes the gtest parameter name.
struct FormCase {
    const char* name;
    Bytes data;
};

// Three cell grids (6, 2 and 9 rows) and two AWBM sizes, each with its own seed or size.
std::vector<FormCase> Modules()
{
    return {
        {"Cells17x6", CellModule(17, 6)},
        {"Cells17x2", CellModule(17, 2, 3)},
        {"Cells17x9", CellModule(17, 9, 4)},
        {"Awbm136x84", toolfixture::MakeAwbm(136, 84)},
        {"Awbm200x60", toolfixture::MakeAwbm(200, 60)},
    };
}

class EpaRoundTrip : public ::testing::TestWithParam<FormCase> {};

// The extracted BMP put back gives the module's bytes exactly: unchanged cells keep their
// own bytes (attributes naming an unseen colour, patterns of one-colour cells) and the
// trailing bytes stay.
TEST_P(EpaRoundTrip, ExtractedBmpGivesTheSameModule)
{
    // The decoded module is the "held" original that EpaModuleData uses to keep unchanged bytes.
    const EpaLogo held = Decode(GetParam().data);
    const Bytes bmp = award::EpaLogoBmp(held);
    IndexedPicture back;
    std::string error;
    ASSERT_TRUE(award::ReadIndexedBmp(bmp, back, error)) << error;
    EXPECT_EQ(back.pixels, held.picture.pixels);
    Bytes data;
    // Given the original, the rebuilt module must equal the input byte for byte, trailer included.
    ASSERT_TRUE(award::EpaModuleData(bmp, held, data, error)) << error;
    EXPECT_EQ(data, GetParam().data);

    // Without the original the same picture comes back, though the cell bytes may differ.
    Bytes fresh;
    // The form alone, with no original: only the decoded picture and palette are compared, not the
    // bytes.
    ASSERT_TRUE(award::EpaModuleDataForForm(bmp, held.form, fresh, error)) << error;
    const EpaLogo again = Decode(fresh);
    EXPECT_EQ(again.picture.pixels, held.picture.pixels);
    EXPECT_EQ(again.picture.palette, held.picture.palette);
}

// The lambda turns FormCase::name into the test's name, so names must be valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Forms, EpaRoundTrip, ::testing::ValuesIn(Modules()),
                         [](const auto& p) { return std::string(p.param.name); });

// A module that must be refused; `reason` is a substring that the error text must contain.
struct NeitherCase {
    const char* name;
    Bytes data;
    const char* reason;
};

// Drops the last `bytes` bytes of a copy; `bytes` must not exceed the size.
Bytes Cut(Bytes data, std::size_t bytes)
{
    data.resize(data.size() - bytes);
    return data;
}

// Returns a copy with one byte replaced; `at` must lie inside the data.
Bytes WithByte(Bytes data, std::size_t at, std::uint8_t value)
{
    data[at] = value;
    return data;
}

std::vector<NeitherCase> NeitherForm()
{
    // The 17 x 6 cell module is 2 + 15 * 102 + 70 = 1,602 bytes, which gives the sizes below:
    // 1,601 cut by one, 1,532 without the trailer, 1,603 with one extra byte.
    const Bytes cells = CellModule(17, 6);
    const Bytes awbm = toolfixture::MakeAwbm(136, 84);
    // A 4-bit Windows BMP, which must be named as such rather than read as either form.
    Bytes bmp = toolfixture::MakeBmp(136, 84, 4);
    // Worked sizes: seventy bytes of 0x11 read as 17 x 17 cells, so 289 * 15 + 72 = 4,407; rows
    // changed to 7 give 119 * 15 + 72 = 1,857; 255 x 255 gives 65,025 * 15 + 72 = 975,447.
    return {
        {"Empty", {}, "0 bytes long"},
        {"OneByte", {17}, "1 bytes long"},
        {"SeventyBytes", Bytes(70, 0x11), "17 x 17 cells, which take 4,407 bytes, but it holds 70"},
        {"NoColumns", WithByte(cells, 0, 0), "0 x 6 cells: no cells"},
        {"NoRows", WithByte(cells, 1, 0), "17 x 0 cells: no cells"},
        {"TruncatedByOne", Cut(cells, 1), "take 1,602 bytes, but it holds 1,601"},
        {"TrailerMissing", Cut(cells, 70), "but it holds 1,532"},
        {"OneByteTooMany", [&] { Bytes d = cells; d.push_back(0); return d; }(), "but it holds 1,603"},
        {"RowsLie", WithByte(cells, 1, 7), "17 x 7 cells, which take 1,857 bytes, but it holds 1,602"},
        {"ColumnsLie", WithByte(cells, 0, 16), "16 x 6 cells"},
        {"HugeFields", WithByte(WithByte(cells, 0, 255), 1, 255), "255 x 255 cells, which take 975,447 bytes"},
        {"WindowsBmp", bmp, "Windows BMP"},
        {"AwbmTruncated", Cut(awbm, 1), "cut short"},
        {"AwbmHeaderOnly", Bytes(awbm.begin(), awbm.begin() + 6), "begins like an AWBM picture"},
        {"AwbmNoSize", WithByte(WithByte(awbm, 4, 0), 5, 0), "of no size"},
        {"AwbmWithoutPalette", WithByte(awbm, awbm.size() - 52, 'X'), "palette"},
    };
}

class EpaNeitherForm : public ::testing::TestWithParam<NeitherCase> {};

TEST_P(EpaNeitherForm, IsRefusedWithItsReason)
{
    EpaLogo logo;
    std::string error;
    // A refusal must also leave `logo` without pixels, so nothing half-decoded is left behind.
    EXPECT_FALSE(award::DecodeEpaLogo(GetParam().data, logo, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
    EXPECT_TRUE(logo.picture.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(Modules, EpaNeitherForm, ::testing::ValuesIn(NeitherForm()),
                         [](const auto& p) { return std::string(p.param.name); });

// A picture over the 16 text-mode colours, two per cell, as a BMP: `palette` gives the
// BMP's own palette order (the file's indices need not be the text-mode ones).
Bytes TwoColourCellsBmp(int width, int height, std::vector<award::Rgb> palette)
{
    IndexedPicture p;
    p.width = width;
    p.height = height;
    p.palette = std::move(palette);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Cells are numbered row by row, with width / 8 cells per row.
            const int cell = (y / 14) * (width / 8) + x / 8;
            const bool set = ((x * 3 + y) % 5) < 2;
            // Each cell uses index cell % 16 and (cell + 5) % 16, which always differ, so every
            // whole cell has exactly two colours; cell 12, for example, uses 12 and 1.
            p.pixels.push_back(static_cast<std::uint8_t>((cell + (set ? 5 : 0)) % 16));
        }
    return award::IndexedBmp(p);
}

// Text-mode colours in reverse order, so file index i names text-mode colour 15 - i.
std::vector<award::Rgb> Reversed()
{
    const auto& text = award::TextModeColours();
    return std::vector<award::Rgb>(text.rbegin(), text.rend());
}

TEST(EpaLogoCells, ANewPictureKeepsTheTrailerAndUnchangedCells)
{
    const Bytes original = CellModule(17, 6);
    const EpaLogo held = Decode(original);
    // The held picture with its first cell repainted: pixels matched by colour, so the
    // reversed palette of the file does not matter.
    IndexedPicture edited = held.picture;
    // Of the first cell's 112 pixels, 37 have (x + y) % 3 == 0 and get 12; the other 75 get 1.
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 8; ++x)
            edited.pixels[static_cast<std::size_t>(y * edited.width + x)] = (x + y) % 3 == 0 ? 12 : 1;
    // Reversing the palette and flipping every index to 15 - v leaves each pixel's colour
    // unchanged, so only matching by RGB can give the edited picture back.
    IndexedPicture file = edited;
    file.palette = Reversed();
    for (auto& v : file.pixels)
        v = static_cast<std::uint8_t>(15 - v);
    Bytes data;
    std::string error;
    ASSERT_TRUE(award::EpaModuleData(award::IndexedBmp(file), held, data, error)) << error;
    // The grid is unchanged, so the length is kept.
    ASSERT_EQ(data.size(), original.size());
    const EpaLogo made = Decode(data);
    EXPECT_EQ(made.picture.pixels, edited.pixels);
    const std::size_t cells = 17 * 6;
    // 75 pixels of index 1 against 37 of 12: the clear-bit (high) nibble is 1, the set-bit (low)
    // nibble is 0xC.
    EXPECT_EQ(data[2], 0x1C) << "blue is the more common colour, so it takes the clear bits";
    // The attributes of all other cells, from index 3 to 2 + cells, match the original.
    EXPECT_TRUE(std::equal(data.begin() + 3, data.begin() + 2 + cells, original.begin() + 3));
    // Everything after the first cell's 14 pattern bytes, other cells' patterns and the trailer,
    // matches the original.
    EXPECT_TRUE(std::equal(data.begin() + 2 + cells + 14, data.end(), original.begin() + 2 + cells + 14));
}

TEST(EpaLogoCells, NewModuleWithoutAnOriginal)
{
    Bytes data;
    std::string error;
    ASSERT_TRUE(award::EpaModuleDataForForm(TwoColourCellsBmp(136, 84, Reversed()), EpaForm::Cell, data, error))
        << error;
    // 136 x 84 is 17 x 6 cells, so 1,602 bytes.
    ASSERT_EQ(data.size(), 1602u);
    EXPECT_EQ(data[0], 17);
    EXPECT_EQ(data[1], 6);
    // Without an original, the 70 trailer bytes are written as zeros.
    EXPECT_TRUE(std::all_of(data.end() - 70, data.end(), [](std::uint8_t b) { return b == 0; }));
    // A one-colour cell: that colour for both nibbles, no set bits.
    IndexedPicture flat;
    flat.width = 8;
    flat.height = 14;
    flat.palette.assign(award::TextModeColours().begin(), award::TextModeColours().end());
    flat.pixels.assign(8 * 14, 9);
    ASSERT_TRUE(award::EpaModuleDataForForm(award::IndexedBmp(flat), EpaForm::Cell, data, error)) << error;
    // Index 9 in both nibbles, and all 14 pattern bytes of the single cell are zero.
    EXPECT_EQ(data[2], 0x99);
    EXPECT_TRUE(std::all_of(data.begin() + 3, data.begin() + 17, [](std::uint8_t b) { return b == 0; }));
}

// A BMP that must be refused for `form`, with `reason` expected in the error text.
struct BadBmpCase {
    const char* name;
    Bytes bmp;
    EpaForm form;
    const char* reason;
};

std::vector<BadBmpCase> BadPictures()
{
    const auto& text = award::TextModeColours();
    std::vector<award::Rgb> offPalette(text.begin(), text.end());
    // Entry 5 becomes a colour outside the sixteen, and TwoColourCellsBmp uses index 5 in the
    // first cell.
    offPalette[5] = {171, 0, 170};
    IndexedPicture threeColours;
    threeColours.width = 136;
    threeColours.height = 84;
    threeColours.palette.assign(text.begin(), text.end());
    threeColours.pixels.assign(136 * 84, 0);
    // The cell in the third column of the second row gets a third colour.
    threeColours.pixels[static_cast<std::size_t>(20 * 136 + 17)] = 1;
    threeColours.pixels[static_cast<std::size_t>(21 * 136 + 18)] = 2;
    IndexedPicture wide = threeColours;
    wide.palette.resize(256);
    Bytes eightBit = toolfixture::MakeBmp(136, 84, 8, 50);
    // NotWholeCells uses a width of 130, which is not a multiple of 8; TooManyCells uses 8 * 256
    // pixels, that is 256 columns, above the 255 limit.
    return {
        {"ColourOutsideTheSixteen", TwoColourCellsBmp(136, 84, offPalette), EpaForm::Cell, "(171,0,170), which is not one"},
        {"ThreeColoursInACell", award::IndexedBmp(threeColours), EpaForm::Cell,
         "cell (column 3, row 2; pixels 16,14 to 23,27) has 3 colours"},
        {"NotWholeCells", TwoColourCellsBmp(130, 84, Reversed()), EpaForm::Cell, "whole cells of 8 x 14"},
        {"TooManyCells", TwoColourCellsBmp(8 * 256, 14, Reversed()), EpaForm::Cell, "at most 255 x 255"},
        {"AwbmOver16Entries", eightBit, EpaForm::Awbm, "the AWBM form holds 16 colours"},
        {"TwentyFourBits", toolfixture::MakeBmp(136, 84, 24), EpaForm::Awbm, "24 bits per pixel"},
        {"NotABmp", Bytes(200, 0x42), EpaForm::Cell, "not a Windows BMP"},
        {"CutShort", Cut(TwoColourCellsBmp(136, 84, Reversed()), 10), EpaForm::Cell, "shorter than its pixel rows"},
    };
}

class EpaBadPicture : public ::testing::TestWithParam<BadBmpCase> {};

TEST_P(EpaBadPicture, IsRefusedNamingTheFault)
{
    // A sentinel: a refusal must leave the output exactly as it was.
    Bytes data{1, 2, 3};
    std::string error;
    EXPECT_FALSE(award::EpaModuleDataForForm(GetParam().bmp, GetParam().form, data, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
    EXPECT_EQ(data, (Bytes{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Pictures, EpaBadPicture, ::testing::ValuesIn(BadPictures()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(EpaLogoSize, APictureOfAnotherSizeThanTheHeldOneIsRefused)
{
    for (const FormCase& c : Modules()) {
        const EpaLogo held = Decode(c.data);
        Bytes data;
        std::string error;
        // 136 x 98 is 17 x 7 cells, a size that matches none of the held modules (heights 84, 28,
        // 126, 84, 60), so every one refuses it.
        EXPECT_FALSE(award::EpaModuleData(TwoColourCellsBmp(136, 98, Reversed()), held, data, error)) << c.name;
        EXPECT_NE(error.find("the picture is 136 x 98; the board's EPA logo is " + award::EpaDescription(held)),
                  std::string::npos)
            << error;
    }
}

TEST(EpaLogoAwbm, PaletteIsCutToSixBits)
{
    IndexedPicture p;
    p.width = 136;
    p.height = 84;
    // Red runs 0 to 255 and green 255 down to 15; blue 200 must become 200 >> 2 = 50 in the
    // module.
    for (int k = 0; k < 16; ++k)
        p.palette.push_back({static_cast<std::uint8_t>(k * 17), static_cast<std::uint8_t>(255 - k * 16), 200});
    // Runs of 7 pixels per index, cycling through all 16.
    for (int i = 0; i < 136 * 84; ++i)
        p.pixels.push_back(static_cast<std::uint8_t>((i / 7) % 16));
    Bytes data;
    std::string error;
    ASSERT_TRUE(award::EpaModuleDataForForm(award::IndexedBmp(p), EpaForm::Awbm, data, error)) << error;
    award::AwbmPicture awbm;
    ASSERT_TRUE(award::DecodeAwbm(data, awbm, error)) << error;
    EXPECT_EQ(awbm.width, 136);
    EXPECT_EQ(awbm.pixels, p.pixels);
    // Each component is cut by dropping its two low bits, for example 255 >> 2 = 63.
    for (std::size_t k = 0; k < 16; ++k)
        EXPECT_EQ(awbm.palette[k], (std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(p.palette[k][0] >> 2),
                                                               static_cast<std::uint8_t>(p.palette[k][1] >> 2), 50}));
}

// An image fixture: the EPA module's content plus the trailer layout and area-checksum choice.
struct ImageCase {
    const char* name;
    Bytes epa;
    award::TrailerLayout layout;
    toolfixture::AreaSum areaSum;
};

std::vector<ImageCase> Images()
{
    using award::TrailerLayout;
    using toolfixture::AreaSum;
    return {
        {"CellsTwoFirstThenOne", CellModule(17, 6), TrailerLayout::TwoFirstThenOne, AreaSum::Absent},
        {"CellsTwoBytesAreaSum", CellModule(17, 6), TrailerLayout::TwoBytes, AreaSum::Carried},
        {"AwbmOneByte", toolfixture::MakeAwbm(136, 84), TrailerLayout::OneByte, AreaSum::Absent},
        {"AwbmAreaSum", toolfixture::MakeAwbm(136, 84), TrailerLayout::TwoFirstThenOne, AreaSum::Carried},
    };
}

Bytes ImageWith(const ImageCase& c)
{
    toolfixture::ImagePlan plan;
    plan.layout = c.layout;
    plan.areaSum = c.areaSum;
    // Only an existing 4002h entry is replaced; if the plan had none, none would be added.
    for (auto& m : plan.modules)
        if (m.id == award::kEpaLogoId)
            m = {award::kEpaLogoId, "AWARDEPA.BIN", c.epa};
    // A module after the EPA logo, which must move with the chain and keep its bytes.
    plan.modules.push_back({0x4001, "cpucode.bin", toolfixture::MakeBmp(40, 30, 8, 30)});
    return toolfixture::MakeImage(plan);
}

class EpaInImage : public ::testing::TestWithParam<ImageCase> {};

// A new logo goes in under the module's own name, in place, every other module unchanged;
// the original module put back gives the image byte for byte.
TEST_P(EpaInImage, ReplaceAndRestore)
{
    const Bytes image = ImageWith(GetParam());
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    const award::EpaFindings found = award::ReadEpaLogo(image, info);
    ASSERT_TRUE(found.logo) << found.why;
    EXPECT_EQ(found.Description(), award::EpaDescription(*found.logo));
    const std::vector<Bytes> before = award::ChainModules(image, info);
    std::size_t epaIndex = 0;
    // The loop has no bound; it relies on the ASSERT above having found the logo.
    while (info.modules[epaIndex].header.id != award::kEpaLogoId)
        ++epaIndex;

    // A new picture: the held one with its colours turned.
    IndexedPicture p = found.logo->picture;
    // Adding 3 mod 16 changes every pixel, so the module must really be rebuilt.
    for (auto& v : p.pixels)
        v = static_cast<std::uint8_t>((v + 3) % 16);
    Bytes data;
    ASSERT_TRUE(award::EpaModuleData(award::IndexedBmp(p), *found.logo, data, error)) << error;
    Bytes edited;
    ASSERT_TRUE(award::ReplaceEpaModule(image, data, edited, error)) << error;
    award::ImageInfo after;
    ASSERT_TRUE(award::ReadImage(edited, after, error)) << error;
    ASSERT_TRUE(award::VerifyImage(edited, after, error)) << error;
    // Whether an area checksum is carried must not change through the replacement.
    EXPECT_EQ(after.CarriesAreaChecksum(), info.CarriesAreaChecksum());
    const award::EpaFindings now = award::ReadEpaLogo(edited, after);
    ASSERT_TRUE(now.logo) << now.why;
    EXPECT_EQ(now.header->name, "AWARDEPA.BIN");
    EXPECT_EQ(now.logo->picture.pixels, p.pixels);
    const std::vector<Bytes> modules = award::ChainModules(edited, after);
    ASSERT_EQ(modules.size(), before.size());
    for (std::size_t k = 0; k < modules.size(); ++k)
        if (k != epaIndex) {
            EXPECT_EQ(modules[k], before[k]) << "module " << k;
        }
    EXPECT_EQ(after.modules[epaIndex].header.id, award::kEpaLogoId);
    // Nothing outside the chain's space changed but the checksum bytes the image carries.
    for (std::size_t i = 0; i < image.size(); ++i) {
        const bool chainSpace = i >= info.chainStart && i < info.limit;
        const bool areaSum = info.CarriesAreaChecksum() &&
                             (i == info.areaChecksum->offset || i == info.areaChecksum->offset + 1);
        if (!chainSpace && !areaSum) {
            ASSERT_EQ(edited[i], image[i]) << "offset " << i;
        }
    }

    Bytes restored;
    // Putting back the module taken before the edit must give the first image exactly.
    ASSERT_TRUE(award::RestoreEpaModule(edited, before[epaIndex], restored, error)) << error;
    EXPECT_EQ(restored, image);
}

INSTANTIATE_TEST_SUITE_P(Images, EpaInImage, ::testing::ValuesIn(Images()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(EpaInImage, RefusalsLeaveNothingHalfDone)
{
    toolfixture::ImagePlan plan;
    // The last module of the default plan is removed, which leaves the image without 4002h.
    plan.modules.pop_back(); // no EPA logo
    const Bytes without = toolfixture::MakeImage(plan);
    const Bytes cells = CellModule(17, 6);
    // A sentinel checked at the end: no refusal may touch the output.
    Bytes edited{9};
    std::string error;
    EXPECT_FALSE(award::ReplaceEpaModule(without, cells, edited, error));
    EXPECT_NE(error.find("holds no EPA logo"), std::string::npos) << error;
    EXPECT_FALSE(award::RestoreEpaModule(without, award::MakeModule(award::kEpaLogoId, "a.epa", cells), edited, error));
    EXPECT_NE(error.find("holds no EPA logo"), std::string::npos) << error;

    const Bytes image = ImageWith(Images()[0]);
    // A module of another id is refused; so is the EPA module cut by one byte, below.
    EXPECT_FALSE(award::RestoreEpaModule(image, award::MakeModule(award::kLogoId, "a.bmp", cells), edited, error));
    EXPECT_NE(error.find("not a whole module 4002h"), std::string::npos) << error;
    EXPECT_FALSE(award::RestoreEpaModule(image, Cut(award::MakeModule(award::kEpaLogoId, "a", cells), 1), edited, error));
    // A module too large for the chain's space.
    Bytes huge(300 * 1024);
    std::mt19937 random(1);
    for (auto& b : huge)
        b = static_cast<std::uint8_t>(random());
    EXPECT_FALSE(award::ReplaceEpaModule(image, huge, edited, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(edited, (Bytes{9}));

    award::ImageInfo info;
    ASSERT_TRUE(award::ReadImage(without, info, error)) << error;
    // With no 4002h module the findings describe themselves as "none".
    EXPECT_EQ(award::ReadEpaLogo(without, info).Description(), "none");
}

TEST(EpaInImage, ModuleOfNeitherFormIsNamed)
{
    toolfixture::ImagePlan plan; // the typical modules hold a Windows BMP as module 4002h
    const Bytes image = toolfixture::MakeImage(plan);
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    const award::EpaFindings found = award::ReadEpaLogo(image, info);
    // A BMP in 4002h gives no logo, and the description gives the reason and says it is left
    // alone.
    EXPECT_FALSE(found.logo);
    EXPECT_EQ(found.Description(), "neither form (it is a Windows BMP, neither the cell form nor an AWBM picture), left alone");
}

} // namespace
