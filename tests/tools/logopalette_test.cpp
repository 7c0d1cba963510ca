// Whose colours a board draws its AWBM logo in, told from the BIOS image; the cell form of
// the EPA logo; a BMP's palette against the standard colours; Board.ini's LOGO_PALETTE.

#include "awardrom.h"
#include "boardini.h"
#include "logopalette.h"
#include "toolfixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <optional>

namespace {

using award::Bytes;
using award::LogoPalette;
using toolfixture::ImagePlan;
using toolfixture::ModulePlan;

// Tests how the tools decide which palette a board draws its AWBM logo in, and the checks that
// decision and the board settings rest on. Each palette case builds an image from module plans
// with MakeImage and reads it back with ReadImage. It then confirms the logo form is AWBM and
// compares ReadLogoPalette's palette and evidence text with the case. Separate tests cover the
// size check for the cell-form EPA logo, the comparison of a BMP's colour table with
// kStandardColours, and reading or refusing LOGO_PALETTE in Board.ini.
struct PaletteCase {
    const char* name;
    std::vector<ModulePlan> modules;
    bool fixedEpa;        // the EPA logo keeps a fixed offset after the chain
    LogoPalette palette;
    const char* because;  // part of the evidence
};

// Cases that find no AWBM EPA logo, whether it is cell form, absent or of neither form, expect
// Standard; the two with an AWBM EPA logo expect Picture.
std::vector<PaletteCase> PaletteCases()
{
    // The text-sign modules without an EPA module, shared by the NoEpaLogo case and the
    // fixed-offset case.
    std::vector<ModulePlan> noEpa = toolfixture::TextSignModules(false);
    std::vector<ModulePlan> neither = noEpa; // the 70-byte module some real images keep
    neither.push_back({award::kEpaLogoId, "b.epa", Bytes(70, 0x11)});
    return {
        {"EpaLogoIsAnAwbmPicture", toolfixture::AwbmBoardModules(), false, LogoPalette::Picture,
         "4002h AwardBmp.bmp) is an AWBM picture"},
        {"TextSignWithCellFormEpaLogo", toolfixture::TextSignModules(true), false, LogoPalette::Standard,
         "4002h AWARDEPA.BIN) is in the cell form"},
        {"NoEpaLogo", noEpa, false, LogoPalette::Standard, "no EPA logo"},
        {"EpaLogoOfNeitherForm", neither, false, LogoPalette::Standard,
         "neither an AWBM picture nor in the cell form"},
        {"AwbmEpaLogoAtAFixedOffset", noEpa, true, LogoPalette::Picture, "is an AWBM picture"},
    };
}

class LogoPalettes : public ::testing::TestWithParam<PaletteCase> {};

} // namespace

TEST_P(LogoPalettes, AreToldByTheEpaLogo)
{
    const PaletteCase& c = GetParam();
    ImagePlan plan;
    plan.modules = c.modules;
    // The fixed-offset case starts from the chain without an EPA module, so the only AWBM EPA logo
    // is the one placed after the chain.
    if (c.fixedEpa) {
        plan.fixedModule = true;
        plan.fixedPlan = {award::kEpaLogoId, "AwardBmp.bmp", toolfixture::MakeAwbm(136, 84)};
    }
    const Bytes image = toolfixture::MakeImage(plan);
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    // Every case is an AWBM board, so a failed palette check here is not a misread logo form.
    ASSERT_EQ(award::ReadLogoForm(image, info).form, award::LogoForm::Awbm) << "an AWBM board";
    const award::LogoPaletteFindings found = award::ReadLogoPalette(image, info);
    EXPECT_EQ(found.palette, c.palette);
    // Only a phrase is matched, so the evidence may carry more text around it.
    EXPECT_NE(found.evidence.find(c.because), std::string::npos) << found.evidence;
}

INSTANTIATE_TEST_SUITE_P(Images, LogoPalettes, ::testing::ValuesIn(PaletteCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(CellFormEpa, IsToldByItsSize)
{
    EXPECT_EQ(toolfixture::MakeCellEpa(17, 6).size(), 1602u);
    EXPECT_TRUE(award::IsCellFormEpa(toolfixture::MakeCellEpa(17, 6)));
    EXPECT_TRUE(award::IsCellFormEpa(toolfixture::MakeCellEpa(17, 2)));
    // One byte more than the fixture makes is refused, so the size has to match exactly.
    Bytes longer = toolfixture::MakeCellEpa(17, 9);
    longer.push_back(0);
    EXPECT_FALSE(award::IsCellFormEpa(longer));
    Bytes zeroWidth = toolfixture::MakeCellEpa(17, 6);
    // A first byte of zero is refused even at the right size.
    zeroWidth[0] = 0;
    EXPECT_FALSE(award::IsCellFormEpa(zeroWidth));
    EXPECT_FALSE(award::IsCellFormEpa(Bytes(70, 0x00))) << "the 70-byte module of neither form";
    EXPECT_FALSE(award::IsCellFormEpa(toolfixture::MakeAwbm(136, 84)));
    EXPECT_FALSE(award::IsCellFormEpa(Bytes{}));
}

namespace {

// A 4-bit BMP whose 16-entry colour table is overwritten with the standard colours.
Bytes StandardBmp()
{
    Bytes bmp = toolfixture::MakeBmp(640, 464, 4);
    for (std::size_t i = 0; i < 16; ++i) {
        const award::Rgb& c = award::kStandardColours[i];
        // BMP colour entries start at offset 54, after the 14-byte file header and 40-byte info
        // header, and are stored blue, green, red, reserved, so c[2] goes first.
        bmp[54 + 4 * i] = c[2];
        bmp[55 + 4 * i] = c[1];
        bmp[56 + 4 * i] = c[0];
    }
    return bmp;
}

} // namespace

TEST(StandardPalette, IsComparedAtTheSixBitsAnAwbmPaletteKeeps)
{
    EXPECT_TRUE(award::BmpHasStandardPalette(StandardBmp()));
    Bytes nearly = StandardBmp();
    // Entry 7's blue drops from 170 to 168; both shift right by two to 42, so the 6-bit comparison
    // still matches.
    nearly[54 + 4 * 7] = 168; // 170 as some boards show it: the same 6-bit value
    EXPECT_TRUE(award::BmpHasStandardPalette(nearly));
    Bytes other = StandardBmp();
    other[54 + 4 * 15 + 1] = 200; // white's green
    EXPECT_FALSE(award::BmpHasStandardPalette(other));
    Bytes fewer = StandardBmp(); // a table of 4 entries, all standard
    // Offset 46 is the info header's colours-used count; with 4 entries, entry 9 lies outside the
    // table and its changed value must be ignored.
    fewer[46] = 4;
    fewer[54 + 4 * 9] = 0x12;
    EXPECT_TRUE(award::BmpHasStandardPalette(fewer));
    EXPECT_FALSE(award::BmpHasStandardPalette(toolfixture::MakeBmp(640, 480, 8)));
    const Bytes whole = StandardBmp();
    // Eighty bytes end before the 64-byte colour table that starts at offset 54, so the check
    // refuses the cut file.
    EXPECT_FALSE(award::BmpHasStandardPalette(Bytes(whole.begin(), whole.begin() + 80)));
    Bytes hugeHeader = StandardBmp();
    // Offsets 14 to 17 hold the info header's size; these two bytes raise it far above 40.
    hugeHeader[14] = 0xF0; // an info header that claims to run past the file
    hugeHeader[16] = 0x02;
    EXPECT_FALSE(award::BmpHasStandardPalette(hugeHeader));
}

TEST(BoardIniPalette, IsReadOrRefusedNamingTheLine)
{
    toolfixture::TempDir dir;
    const std::string path = dir.File("Board.ini");
    struct Case {
        const char* text;
        std::optional<LogoPalette> palette;
        const char* error;
    };
    // Section, key and value match without regard to case, spaces around the equals sign and a
    // trailing semicolon comment are dropped, and a missing key leaves the palette unset.
    for (const Case& c : {Case{"[BOARD]\nLOGO_PALETTE=standard\n", LogoPalette::Standard, nullptr},
                          Case{"[board]\nlogo_palette = Picture ; from setup\n", LogoPalette::Picture, nullptr},
                          Case{"[BOARD]\nLOGO_FORMAT=AWBM\n", std::nullopt, nullptr},
                          Case{"[BOARD]\nLOGO_FORMAT=AWBM\nLOGO_PALETTE=vivid\n", std::nullopt,
                               "line 3: LOGO_PALETTE=vivid is not picture or standard"}}) {
        toolfixture::WriteBytes(path, Bytes(c.text, c.text + std::strlen(c.text)));
        award::BoardIni board;
        std::string error;
        // ReadBoardIni must succeed exactly in the cases that expect no error.
        EXPECT_EQ(award::ReadBoardIni(path, board, error), c.error == nullptr) << c.text;
        if (c.error)
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        else
            EXPECT_EQ(board.logoPalette, c.palette) << c.text;
    }
}
