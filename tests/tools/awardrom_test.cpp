// The ROM image library: finding and walking the chain in every trailer layout, the
// checks a board relies on, and rebuilding the chain without touching anything else.

#include "awardrom.h"
#include "awbm.h"
#include "toolfixture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using award::Bytes;
using award::TrailerLayout;
using toolfixture::ImagePlan;
using toolfixture::MakeImage;

struct LayoutCase {
    const char* name;
    TrailerLayout layout;
    std::size_t chainStart;
};

const LayoutCase kLayouts[] = {
    {"OneByteAt0", TrailerLayout::OneByte, 0},
    {"TwoBytesAt0", TrailerLayout::TwoBytes, 0},
    {"TwoFirstThenOneAt0", TrailerLayout::TwoFirstThenOne, 0},
    {"OneByteAt20000", TrailerLayout::OneByte, 0x20000},
    {"TwoBytesAt20000", TrailerLayout::TwoBytes, 0x20000},
    {"TwoFirstThenOneAt20000", TrailerLayout::TwoFirstThenOne, 0x20000},
};

ImagePlan PlanFor(const LayoutCase& c)
{
    ImagePlan plan;
    plan.layout = c.layout;
    plan.chainStart = c.chainStart;
    return plan;
}

class ImageLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ImageLayouts, WalksTheChain)
{
    const Bytes image = MakeImage(PlanFor(GetParam()));
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    EXPECT_EQ(info.chainStart, GetParam().chainStart);
    EXPECT_EQ(info.layout, GetParam().layout);
    ASSERT_EQ(info.modules.size(), 3u);
    EXPECT_EQ(info.modules[0].header.id, award::kSystemBiosId);
    EXPECT_EQ(info.modules[1].header.name, "awardext.rom");
    EXPECT_EQ(info.modules[2].header.id, award::kEpaLogoId);
    EXPECT_EQ(info.limit, info.decompressionStart);
    EXPECT_FALSE(info.dataAfterChain);
    EXPECT_TRUE(award::VerifyImage(image, info, error)) << error;
}

TEST_P(ImageLayouts, RewritingTheSameModulesGivesTheSameImage)
{
    const Bytes image = MakeImage(PlanFor(GetParam()));
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    Bytes copy = image;
    ASSERT_TRUE(award::RewriteChain(copy, info, award::ChainModules(image, info), error)) << error;
    EXPECT_EQ(copy, image);
}

TEST_P(ImageLayouts, AddedModuleGetsTheLayoutsTrailer)
{
    const Bytes image = MakeImage(PlanFor(GetParam()));
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    std::vector<Bytes> modules = award::ChainModules(image, info);
    const Bytes logo = award::MakeModule(award::kLogoId, "bios.Bmp", toolfixture::MakeBmp(640, 480, 8));
    modules.push_back(logo);
    Bytes edited = image;
    ASSERT_TRUE(award::RewriteChain(edited, info, modules, error)) << error;

    award::ImageInfo after;
    ASSERT_TRUE(award::ReadImage(edited, after, error)) << error;
    EXPECT_EQ(after.layout, GetParam().layout);
    ASSERT_EQ(after.modules.size(), 4u);
    EXPECT_EQ(after.chainEnd - info.chainEnd, award::ChainCost(logo.size(), info.layout, 3));
    EXPECT_TRUE(award::VerifyImage(edited, after, error)) << error;
    // Nothing before the chain or from the limit on moved.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(info.chainStart), edited.begin()));
    EXPECT_TRUE(std::equal(image.begin() + static_cast<std::ptrdiff_t>(info.limit), image.end(),
                           edited.begin() + static_cast<std::ptrdiff_t>(info.limit)));
}

INSTANTIATE_TEST_SUITE_P(Images, ImageLayouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& p) { return std::string(p.param.name); });

// Images that are not Award images, or whose chain is damaged, are refused with a reason.
struct BadImage {
    const char* name;
    Bytes (*make)();
    const char* reason;
};

Bytes Typical() { return MakeImage(ImagePlan{}); }

award::ImageInfo Info(const Bytes& image)
{
    award::ImageInfo info;
    std::string error;
    award::ReadImage(image, info, error);
    return info;
}

const BadImage kBadImages[] = {
    {"Empty", [] { return Bytes{}; }, "not an Award BIOS image"},
    {"RandomBytes", [] {
         std::mt19937 rng(5);
         Bytes b(256 * 1024);
         for (auto& v : b)
             v = static_cast<std::uint8_t>(rng());
         return b;
     }, "not an Award BIOS image"},
    {"Truncated", [] {
         Bytes b = Typical();
         b.resize(200 * 1024);
         return b;
     }, "not an Award BIOS image"},
    {"SizeNotWholeKiB", [] {
         Bytes b = Typical();
         b.insert(b.begin(), 0xFF);
         return b;
     }, "not an Award BIOS image"},
    {"NoBootBlock", [] {
         Bytes b = Typical();
         b[Info(b).bootBlockStart] = 'X';
         return b;
     }, "no boot block"},
    {"NoChain", [] {
         Bytes b = Typical();
         std::fill(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(Info(b).chainEnd), std::uint8_t{0xFF});
         return b;
     }, "no module chain"},
    {"DamagedSecondHeader", [] {
         Bytes b = Typical();
         b[Info(b).modules[1].header.offset + 9] ^= 0x55; // header checksum no longer holds
         return b;
     }, "damaged module"},
};

class BadImages : public ::testing::TestWithParam<BadImage> {};

TEST_P(BadImages, AreRefused)
{
    award::ImageInfo info;
    std::string error;
    EXPECT_FALSE(award::ReadImage(GetParam().make(), info, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Images, BadImages, ::testing::ValuesIn(kBadImages),
                         [](const auto& p) { return std::string(p.param.name); });

// Damage the header checksum does not cover shows when the image is verified.
TEST(VerifyImage, FindsBadDataCrcAndTrailingSum)
{
    const Bytes image = Typical();
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;

    Bytes badData = image;
    badData[info.modules[1].header.DataOffset() + 40] ^= 0x01;
    EXPECT_FALSE(award::VerifyImage(badData, info, error));
    EXPECT_NE(error.find("module 1"), std::string::npos) << error;

    Bytes badSum = image;
    ASSERT_EQ(info.modules[0].trailerBytes, 2u);
    badSum[info.modules[0].header.End() + 1] ^= 0x01;
    EXPECT_FALSE(award::VerifyImage(badSum, info, error));
    EXPECT_NE(error.find("trailing sum"), std::string::npos) << error;
}

TEST(UnpackModule, RejectsDataThatDoesNotMatchTheCrc)
{
    const Bytes data = toolfixture::MakeBmp(64, 64, 8);
    Bytes module = award::MakeModule(award::kLogoId, "x.bmp", data);
    // Change the stored CRC and make the header checksum agree again.
    const std::size_t crcAt = 0x16 + 5;
    module[crcAt] ^= 0xFF;
    module[1] = award::ByteSum(award::ByteView(module).subspan(2, module[0]));
    const auto header = award::ReadModuleHeader(module, 0, module.size());
    ASSERT_TRUE(header);
    Bytes out;
    std::string error;
    EXPECT_FALSE(award::UnpackModule(module, *header, out, error));
    EXPECT_NE(error.find("CRC"), std::string::npos) << error;
}

TEST(MakeModule, StoresDataThatDoesNotShrink)
{
    std::mt19937 rng(9);
    Bytes noise(5000);
    for (auto& v : noise)
        v = static_cast<std::uint8_t>(rng());
    for (const Bytes& data : {noise, toolfixture::MakeBmp(64, 64, 8), Bytes{}}) {
        const Bytes module = award::MakeModule(0x4001, "data.bin", data);
        const auto header = award::ReadModuleHeader(module, 0, module.size());
        ASSERT_TRUE(header);
        EXPECT_EQ(header->method, data.size() > 1000 && data != noise ? "-lh5-" : "-lh0-");
        EXPECT_EQ(header->headerBytes, award::kHeaderFixedBytes + 8);
        EXPECT_EQ(header->originalSize, data.size());
        Bytes out;
        std::string error;
        ASSERT_TRUE(award::UnpackModule(module, *header, out, error)) << error;
        EXPECT_EQ(out, data);
    }
}

// A module after the free space keeps its place and caps the space the chain may use.
TEST(FixedOffsetModule, LimitsTheChainAndStaysPut)
{
    Bytes image = Typical();
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    const Bytes fixed = award::MakeModule(0x4080, "vga.rom", toolfixture::MakeBmp(32, 32, 8));
    const std::size_t at = info.chainEnd + 5000;
    std::copy(fixed.begin(), fixed.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    image[at + fixed.size()] = 0x00;

    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    ASSERT_EQ(info.fixedModules.size(), 1u);
    EXPECT_EQ(info.limit, at);
    EXPECT_EQ(info.FreeSpace(), 5000u);
    EXPECT_TRUE(award::VerifyImage(image, info, error)) << error;

    std::vector<Bytes> modules = award::ChainModules(image, info);
    std::mt19937 rng(3);
    Bytes noise(4980);
    for (auto& v : noise)
        v = static_cast<std::uint8_t>(rng());
    modules.push_back(award::MakeModule(award::kLogoId, "big.bmp", noise));
    Bytes edited = image;
    // A stored module of 27 + 7 + 4980 bytes plus its trailer: more than the 5000 free.
    EXPECT_FALSE(award::RewriteChain(edited, info, modules, error));
    EXPECT_EQ(edited, image);
    modules.back() = award::MakeModule(award::kLogoId, "small.bmp", toolfixture::MakeBmp(64, 64, 8));
    ASSERT_TRUE(award::RewriteChain(edited, info, modules, error)) << error;
    EXPECT_TRUE(std::equal(fixed.begin(), fixed.end(), edited.begin() + static_cast<std::ptrdiff_t>(at)));
}

// The compressed-area checksum is refreshed exactly when the original carries it, and its
// second byte only when the original keeps that one too.
struct AreaCase {
    const char* name;
    toolfixture::AreaSum state;
    bool spoilTail;     // the byte at P+1 is not the sum of D..P
};

class AreaChecksums : public ::testing::TestWithParam<AreaCase> {};

TEST_P(AreaChecksums, AreRefreshedOnlyWhenCarried)
{
    ImagePlan plan;
    plan.decompressionCode = 0x36000;
    plan.decompressionText = 0x37400;
    plan.areaSum = GetParam().state;
    Bytes image = MakeImage(plan);
    const std::size_t p = 0x37FFE;
    if (GetParam().spoilTail)
        image[p + 1] ^= 0x33;
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    ASSERT_TRUE(info.areaChecksum);
    EXPECT_EQ(info.areaChecksum->offset, p);
    const bool carried = GetParam().state == toolfixture::AreaSum::Carried;
    EXPECT_EQ(info.CarriesAreaChecksum(), carried);
    EXPECT_EQ(info.areaChecksum->tailCarried, carried && !GetParam().spoilTail);
    ASSERT_TRUE(award::VerifyImage(image, info, error)) << error;

    std::vector<Bytes> modules = award::ChainModules(image, info);
    modules.push_back(award::MakeModule(award::kLogoId, "bios.Bmp", toolfixture::MakeBmp(640, 480, 8)));
    Bytes edited = image;
    ASSERT_TRUE(award::RewriteChain(edited, info, modules, error)) << error;
    award::ImageInfo after;
    ASSERT_TRUE(award::ReadImage(edited, after, error)) << error;
    EXPECT_EQ(after.CarriesAreaChecksum(), carried);
    EXPECT_EQ(edited[p] != image[p], carried) << "the byte at P changes only when carried";
    if (carried && !GetParam().spoilTail) {
        EXPECT_TRUE(after.areaChecksum->tailCarried);
        EXPECT_EQ(edited[p + 1], award::ByteSum(award::ByteView(edited).subspan(0x37400, p + 1 - 0x37400)));
    } else {
        EXPECT_EQ(edited[p + 1], image[p + 1]) << "a second byte the original does not keep stays";
    }
    EXPECT_TRUE(award::VerifyImage(edited, after, error)) << error;
    // Nothing but the chain's space and P, P+1 changed.
    for (std::size_t i = info.limit; i < image.size(); ++i)
        if (i != p && i != p + 1) {
            ASSERT_EQ(edited[i], image[i]) << i;
        }
}

INSTANTIATE_TEST_SUITE_P(States, AreaChecksums,
                         ::testing::Values(AreaCase{"Carried", toolfixture::AreaSum::Carried, false},
                                           AreaCase{"CarriedWithoutSecondByte", toolfixture::AreaSum::Carried, true},
                                           AreaCase{"AbsentAsFF", toolfixture::AreaSum::Absent, false},
                                           AreaCase{"AbsentAsCode", toolfixture::AreaSum::Code, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// A free run interrupted by one byte that is not 0xFF ends there: the chain grows up to
// it and never over it.
TEST(FreeSpace, EndsAtTheFirstByteThatIsNotFF)
{
    Bytes image = Typical();
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    const std::size_t at = info.chainEnd + 3000;
    image[at] = 0x12;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    ASSERT_TRUE(info.dataAfterChain);
    EXPECT_EQ(*info.dataAfterChain, at);
    EXPECT_EQ(info.limit, at);
    EXPECT_EQ(info.FreeSpace(), 3000u);

    std::vector<Bytes> modules = award::ChainModules(image, info);
    std::mt19937 rng(3);
    Bytes noise(3000 - 27 - 5 - 1);   // stored: header 27 + 5, data, one trailer byte = 3000
    for (auto& v : noise)
        v = static_cast<std::uint8_t>(rng());
    modules.push_back(award::MakeModule(award::kLogoId, "n.bmp", noise));
    Bytes edited = image;
    EXPECT_FALSE(award::RewriteChain(edited, info, modules, error)) << "no 0xFF would be left";
    EXPECT_EQ(edited, image);
    noise.pop_back();
    modules.back() = award::MakeModule(award::kLogoId, "n.bmp", noise);
    ASSERT_TRUE(award::RewriteChain(edited, info, modules, error)) << error;
    EXPECT_EQ(edited[at - 1], 0xFF);
    EXPECT_EQ(edited[at], 0x12);
}

// The older layout is refused with its own message, not as "not an Award image": with a
// date where "*MRB*" would be, whether or not the image already carries both block texts
// and a module chain.
TEST(Identification, OlderLayoutSaysItShowsNoLogo)
{
    ImagePlan plan;
    plan.olderLayout = true;
    for (const Bytes& image : {MakeImage(plan), toolfixture::OlderLayoutWithBlocks()}) {
        award::ImageInfo info;
        std::string error;
        std::string why;
        EXPECT_EQ(award::IdentifyImage(image, &why), award::ImageKind::OlderLayout) << why;
        EXPECT_FALSE(award::ReadImage(image, info, error));
        EXPECT_EQ(error, award::kOlderLayoutText);
        EXPECT_FALSE(award::IsSoundImage(image, error));
        EXPECT_EQ(error, award::kOlderLayoutText);
    }
    // Without the Award name it is no Award image at all.
    Bytes foreign = toolfixture::OlderLayoutWithBlocks();
    for (std::size_t i = 0; i + 5 <= foreign.size(); ++i)
        if ((foreign[i] | 0x20) == 'a' && (foreign[i + 1] | 0x20) == 'w' && (foreign[i + 2] | 0x20) == 'a' &&
            (foreign[i + 3] | 0x20) == 'r' && (foreign[i + 4] | 0x20) == 'd')
            foreign[i] = 'X';
    std::string why;
    EXPECT_EQ(award::IdentifyImage(foreign, &why), award::ImageKind::NotAward);
    EXPECT_NE(why.find("*MRB*"), std::string::npos) << why;
}

// The layouts real images show: read with the right trailer layout, free space and
// checksum state, and edited without touching a byte outside the chain's space.
class RealImageLayouts : public ::testing::TestWithParam<toolfixture::RealLayout> {};

TEST_P(RealImageLayouts, ReadAndEditAsTheBytesSay)
{
    const toolfixture::BuiltImage built = toolfixture::BuildImage(GetParam().plan);
    const Bytes& image = built.bytes;
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    ASSERT_TRUE(award::VerifyImage(image, info, error)) << error;
    EXPECT_EQ(info.modules.size(), GetParam().plan.modules.size());
    EXPECT_EQ(info.layout, GetParam().readAs);
    EXPECT_EQ(info.chainEnd, built.chainEnd);
    EXPECT_EQ(info.limit, built.freeEnd);
    EXPECT_EQ(info.decompressionStart, built.decompressionText);
    EXPECT_EQ(info.CarriesAreaChecksum(), GetParam().plan.areaSum == toolfixture::AreaSum::Carried);
    EXPECT_EQ(info.modules[0].opaqueTrailer, GetParam().plan.opaqueTrailer);
    EXPECT_EQ(info.fixedModules.size(), GetParam().plan.fixedModule ? 1u : 0u);

    std::vector<Bytes> modules = award::ChainModules(image, info);
    const Bytes logo = award::MakeModule(award::kLogoId, "bios.Bmp", toolfixture::MakeBmp(640, 464, 4, 2));
    modules.push_back(logo);
    Bytes edited = image;
    ASSERT_TRUE(award::RewriteChain(edited, info, modules, error)) << error;
    award::ImageInfo after;
    ASSERT_TRUE(award::ReadImage(edited, after, error)) << error;
    ASSERT_TRUE(award::VerifyImage(edited, after, error)) << error;
    EXPECT_EQ(after.modules.size(), info.modules.size() + 1);
    EXPECT_EQ(after.chainEnd - info.chainEnd, award::ChainCost(logo.size(), info.layout, info.modules.size()));
    EXPECT_EQ(after.CarriesAreaChecksum(), info.CarriesAreaChecksum());
    EXPECT_EQ(after.modules[0].opaqueTrailer, info.modules[0].opaqueTrailer);
    for (std::size_t i = 0; i < image.size(); ++i) {
        const bool chainSpace = i >= info.chainStart && i < info.limit;
        const bool areaSum = info.CarriesAreaChecksum() &&
                             (i == info.areaChecksum->offset || i == info.areaChecksum->offset + 1);
        if (!chainSpace && !areaSum) {
            ASSERT_EQ(edited[i], image[i]) << "byte 0x" << std::hex << i;
        }
        if (chainSpace && i > info.chainEnd && image[i] != 0xFF)
            ADD_FAILURE() << "free space held data at 0x" << std::hex << i;
    }
    // Taken out again, the image is what it was.
    Bytes released = edited;
    ASSERT_TRUE(award::RewriteChain(released, after, award::ChainModules(image, info), error)) << error;
    EXPECT_EQ(released, image);
    EXPECT_TRUE(award::IsSoundImage(image, error)) << error;
    EXPECT_TRUE(award::IsSoundImage(edited, error)) << error;
}

INSTANTIATE_TEST_SUITE_P(Layouts, RealImageLayouts, ::testing::ValuesIn(toolfixture::RealLayouts()),
                         [](const auto& p) { return std::string(p.param.name); });

struct BitmapCase {
    const char* name;
    Bytes bitmap;
    bool fits;
};

std::vector<BitmapCase> BitmapCases()
{
    Bytes rle = toolfixture::MakeBmp(640, 480, 8);
    rle[30] = 1; // BI_RLE8
    Bytes cut = toolfixture::MakeBmp(640, 480, 8);
    cut.resize(cut.size() - 1);
    Bytes topDown = toolfixture::MakeBmp(640, 480, 8);
    topDown[22] = 0x20; // height -480
    topDown[23] = 0xFE;
    topDown[24] = 0xFF;
    topDown[25] = 0xFF;
    return {
        {"Bits8At640x480", toolfixture::MakeBmp(640, 480, 8), true},
        {"Bits4At640x480", toolfixture::MakeBmp(640, 480, 4), true},
        {"Bits4At640x464", toolfixture::MakeBmp(640, 464, 4), true},
        {"Bits8At640x464", toolfixture::MakeBmp(640, 464, 8), false},
        {"Bits24At640x480", toolfixture::MakeBmp(640, 480, 24), false},
        {"Size800x600", toolfixture::MakeBmp(800, 600, 8), false},
        {"TopDown", topDown, false},
        {"Rle8", rle, false},
        {"ShortPixelRows", cut, false},
        {"NotBmp", Bytes(400000, 0x42), false},
    };
}

class LogoBitmaps : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(LogoBitmaps, AreJudged)
{
    std::string error;
    EXPECT_EQ(award::CheckLogoBitmap(GetParam().bitmap, error), GetParam().fits) << error;
    if (!GetParam().fits) {
        EXPECT_FALSE(error.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, LogoBitmaps, ::testing::ValuesIn(BitmapCases()),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace

namespace {

// The AWBM codec: the byte layout of rows, planes and palette, and the way back.
TEST(Awbm, LaysOutPlanesRowsAndPaletteAsTheBoardReadsThem)
{
    Bytes bmp = toolfixture::MakeBmp(640, 464, 4);
    const std::size_t pixels = 54 + 64;
    const std::size_t topRow = pixels + 463u * 320u;   // BMP rows run bottom-up
    bmp[topRow] = 0x5A;                                 // top-left pixels: 5, then 10
    bmp[54 + 4 * 5 + 0] = 0x40;                         // entry 5: blue, green, red
    bmp[54 + 4 * 5 + 1] = 0x80;
    bmp[54 + 4 * 5 + 2] = 0xFC;
    Bytes awbm;
    std::string error;
    ASSERT_TRUE(award::BmpToAwbm(bmp, awbm, error)) << error;
    ASSERT_EQ(awbm.size(), 148540u);
    EXPECT_EQ(Bytes(awbm.begin(), awbm.begin() + 8), (Bytes{'A', 'W', 'B', 'M', 0x80, 0x02, 0xD0, 0x01}));
    // Row 0, planes 0..3 of 80 bytes each: bit k of 5 (0101) and of 10 (1010).
    EXPECT_EQ(awbm[8 + 0 * 80] & 0xC0, 0x80);
    EXPECT_EQ(awbm[8 + 1 * 80] & 0xC0, 0x40);
    EXPECT_EQ(awbm[8 + 2 * 80] & 0xC0, 0x80);
    EXPECT_EQ(awbm[8 + 3 * 80] & 0xC0, 0x40);
    const std::size_t palette = awbm.size() - 52;
    EXPECT_EQ(Bytes(awbm.begin() + static_cast<std::ptrdiff_t>(palette), awbm.begin() + static_cast<std::ptrdiff_t>(palette) + 4),
              (Bytes{'R', 'G', 'B', ' '}));
    EXPECT_EQ(awbm[palette + 4 + 15], 0x10);   // blue 0x40 >> 2
    EXPECT_EQ(awbm[palette + 4 + 16], 0x20);   // green
    EXPECT_EQ(awbm[palette + 4 + 17], 0x3F);   // red

    // Back to a BMP: the same pixel rows, and the same AWBM again.
    award::AwbmPicture picture;
    ASSERT_TRUE(award::DecodeAwbm(awbm, picture, error)) << error;
    const Bytes back = award::AwbmToBmp(picture);
    EXPECT_TRUE(std::equal(back.begin() + static_cast<std::ptrdiff_t>(pixels), back.end(),
                           bmp.begin() + static_cast<std::ptrdiff_t>(pixels)));
    Bytes again;
    ASSERT_TRUE(award::BmpToAwbm(back, again, error)) << error;
    EXPECT_EQ(again, awbm);
    ASSERT_TRUE(award::BmpToAwbm(toolfixture::MakeBmp(640, 480, 4), again, error)) << error;
    EXPECT_EQ(again.size(), 153660u);
}

TEST(Awbm, TakesOnlyWhatTheBoardShows)
{
    Bytes topDown = toolfixture::MakeBmp(640, 464, 4);
    topDown[22] = 0x30;
    topDown[23] = 0xFE;
    topDown[24] = 0xFF;
    topDown[25] = 0xFF;
    Bytes rle = toolfixture::MakeBmp(640, 480, 4);
    rle[30] = 2;
    Bytes cut = toolfixture::MakeBmp(640, 480, 4);
    cut.resize(cut.size() - 1);
    const std::pair<Bytes, const char*> cases[] = {
        {toolfixture::MakeBmp(640, 480, 8), "this board shows 16 colours"},
        {toolfixture::MakeBmp(800, 600, 4), "640x480 or 640x464"},
        {topDown, "640x480 or 640x464"},
        {rle, "uncompressed"},
        {cut, "shorter than its pixel rows"},
    };
    for (const auto& [bmp, reason] : cases) {
        Bytes awbm;
        std::string error;
        EXPECT_FALSE(award::LogoModuleData(bmp, award::LogoForm::Awbm, awbm, error)) << reason;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

} // namespace

namespace {

// A block text inside a stored module is not taken for the block: the texts are looked
// for after the chain.
TEST(Identification, BlockTextsInsideAStoredModuleDoNotCutTheChain)
{
    std::mt19937 rng(21);
    Bytes stored(3000);
    for (auto& v : stored)
        v = static_cast<std::uint8_t>(rng());
    const std::string text = std::string(award::kDecompressionText) + std::string(award::kBootBlockText);
    std::copy(text.begin(), text.end(), stored.begin() + 100);
    ImagePlan plan;
    plan.modules.insert(plan.modules.begin() + 1, {0x4001, "CPUCODE.BIN", stored});
    const toolfixture::BuiltImage built = toolfixture::BuildImage(plan);
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(built.bytes, info, error)) << error;
    EXPECT_EQ(info.modules.size(), 4u);
    EXPECT_EQ(info.modules[1].header.method, "-lh0-");
    EXPECT_EQ(info.decompressionStart, built.decompressionText);
    EXPECT_EQ(info.limit, built.freeEnd);
}

} // namespace

namespace {

// A chain that ends at a 0x00 header-size byte keeps that end mark when it is rewritten.
TEST(ChainEnd, AZeroEndMarkIsKept)
{
    Bytes image = Typical();
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    image[info.chainEnd] = 0x00;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    EXPECT_FALSE(info.dataAfterChain);
    Bytes same = image;
    ASSERT_TRUE(award::RewriteChain(same, info, award::ChainModules(image, info), error)) << error;
    EXPECT_EQ(same, image);

    std::vector<Bytes> modules = award::ChainModules(image, info);
    modules.push_back(award::MakeModule(award::kLogoId, "bios.Bmp", toolfixture::MakeBmp(640, 464, 4)));
    ASSERT_TRUE(award::RewriteChain(same, info, modules, error)) << error;
    award::ImageInfo after;
    ASSERT_TRUE(award::ReadImage(same, after, error)) << error;
    EXPECT_EQ(same[after.chainEnd], 0x00);
    EXPECT_EQ(same[after.chainEnd + 1], 0xFF);
}

} // namespace

namespace {

// The byte sum behind every checksum, worked eight bytes at a time, against the plain sum:
// lengths that end inside a word and on either side of a 1,024-byte round, with all-0xFF
// bytes (the most a lane can take) and with noise, at every start within a word.
TEST(ByteSum, IsThePlainSumModulo256)
{
    std::mt19937 rng(5);
    Bytes noise(4200);
    for (auto& v : noise)
        v = static_cast<std::uint8_t>(rng());
    const Bytes ones(4200, 0xFF);
    for (const Bytes* bytes : {&ones, static_cast<const Bytes*>(&noise)}) {
        for (std::size_t start = 0; start < 8; ++start) {
            for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 1023u, 1024u, 1025u, 2048u, 2049u, 4100u}) {
                const award::ByteView view = award::ByteView(*bytes).subspan(start, length);
                unsigned plain = 0;
                for (std::uint8_t b : view)
                    plain += b;
                EXPECT_EQ(award::ByteSum(view), static_cast<std::uint8_t>(plain))
                    << "start " << start << ", length " << length;
            }
        }
    }
}

} // namespace

namespace {

// The form a BIOS shows its logo in, read from the image: the held logo's form when it is
// a BMP or an AWBM picture, else AWBM when any module (fixed-offset ones included) carries
// the AWBM sign, else no sign at all; `auto` follows and measures in that form.
class LogoForms : public ::testing::TestWithParam<toolfixture::FormImage> {};

TEST_P(LogoForms, AreReadFromTheImage)
{
    const toolfixture::FormImage& c = GetParam();
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(c.image, info, error)) << error;
    ASSERT_TRUE(award::VerifyImage(c.image, info, error)) << error;
    const award::LogoFormFindings findings = award::ReadLogoForm(c.image, info);
    EXPECT_EQ(findings.held, c.held);
    EXPECT_EQ(findings.form, c.form);
    EXPECT_NE(findings.evidence.find(c.evidence), std::string::npos) << findings.evidence;
    EXPECT_EQ(findings.standIns.size(), c.standIns);
    for (const award::ModuleHeader& h : findings.standIns)
        EXPECT_EQ(h.id, award::kLogoStandInId);

    award::LogoForm form = award::LogoForm::Bmp;
    const bool resolved = award::ResolveLogoForm(award::LogoFormat::Auto, c.image, info, form, error);
    const Bytes picture = toolfixture::MakeBmp(640, 464, 4, 2, 3);
    const std::size_t cost = award::LogoCost(c.image, picture, award::LogoFormat::Auto, error);
    if (c.form) {
        ASSERT_TRUE(resolved) << error;
        EXPECT_EQ(form, *c.form);
        const auto explicitFormat = *c.form == award::LogoForm::Awbm ? award::LogoFormat::Awbm : award::LogoFormat::Bmp;
        EXPECT_EQ(cost, award::LogoCost(c.image, picture, explicitFormat, error));
    } else {
        EXPECT_FALSE(resolved);
        EXPECT_EQ(error, award::kNoLogoSignText);
        EXPECT_EQ(cost, 0u);
        EXPECT_EQ(error, award::kNoLogoSignText);
    }

    // BMP insisted on where the image tells AWBM is warned about, naming where it tells it.
    const std::string warning = award::BmpFormWarning(award::LogoForm::Bmp, findings);
    EXPECT_EQ(warning.empty(), c.form != award::LogoForm::Awbm) << warning;
    if (!warning.empty()) {
        const std::string where = findings.held == award::HeldLogo::Awbm ? "its logo is an AWBM picture"
                                                                        : findings.signModule;
        EXPECT_NE(warning.find(where), std::string::npos) << warning;
    }
    EXPECT_TRUE(award::BmpFormWarning(award::LogoForm::Awbm, findings).empty());
}

INSTANTIATE_TEST_SUITE_P(Images, LogoForms, ::testing::ValuesIn(toolfixture::FormImages()),
                         [](const auto& p) { return std::string(p.param.name); });

// However large the free run, a logo gets less than 88 KiB: one real board hangs with a
// larger logo module. A smaller run is offered as it is.
TEST(LogoRoom, IsAtMost88KiB)
{
    const Bytes roomy = MakeImage(ImagePlan{});
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(roomy, info, error)) << error;
    ASSERT_GT(award::LogoRunRoom(info), 90112u + 1000u) << "the fixture's free run is larger than the limit";
    EXPECT_EQ(award::LogoRoom(info), 90112u);

    ImagePlan tight;
    tight.freeSpace = 60000;
    ASSERT_TRUE(award::ReadImage(MakeImage(tight), info, error)) << error;
    EXPECT_EQ(award::LogoRoom(info), 60000u);
    EXPECT_EQ(award::LogoRunRoom(info), 60000u);
}

// A byte at P that is neither 0xFF nor the sum is no sign of damage, even while P+1 holds
// the sum of D..P: sound vendor images keep a jump there. Such an image reads, checks and
// is edited, and the edit leaves both bytes as they were. Only an image whose byte at P is
// the sum carries a checksum that edits refresh.
TEST(AreaChecksum, CodeAtItsPlaceIsSoundAndLeftAlone)
{
    for (const toolfixture::AreaSum state : {toolfixture::AreaSum::Absent, toolfixture::AreaSum::Code,
                                             toolfixture::AreaSum::JumpAtP, toolfixture::AreaSum::Carried}) {
        ImagePlan plan;
        plan.areaSum = state;
        const Bytes sound = MakeImage(plan);
        award::ImageInfo info;
        std::string error;
        ASSERT_TRUE(award::ReadImage(sound, info, error)) << error;
        ASSERT_TRUE(info.areaChecksum);
        EXPECT_EQ(info.CarriesAreaChecksum(), state == toolfixture::AreaSum::Carried);
        EXPECT_TRUE(award::VerifyImage(sound, info, error)) << error;
        EXPECT_TRUE(award::IsSoundImage(sound, error)) << error;

        std::vector<Bytes> modules = award::ChainModules(sound, info);
        modules.push_back(award::MakeModule(award::kLogoId, "bios.Bmp", toolfixture::MakeBmp(640, 464, 4, 1)));
        Bytes edited = sound;
        ASSERT_TRUE(award::RewriteChain(edited, info, modules, error)) << error;
        const std::size_t p = info.areaChecksum->offset;
        if (state == toolfixture::AreaSum::Carried) {
            EXPECT_EQ(edited[p], award::ByteSum(award::ByteView(edited).first(p)));
        } else {
            EXPECT_EQ(edited[p], sound[p]);
            EXPECT_EQ(edited[p + 1], sound[p + 1]);
        }
        EXPECT_TRUE(award::IsSoundImage(edited, error)) << error;
    }
}

} // namespace
