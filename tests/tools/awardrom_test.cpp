// The ROM image library: finding and walking the chain in every trailer layout, the
// checks a board relies on, and rebuilding the chain without touching anything else.

#include "awardrom.h"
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
    EXPECT_FALSE(info.strayByte);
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

TEST(ImageLayout, OneModuleWithTwoTrailerBytesIsNotGuessed)
{
    ImagePlan plan;
    plan.layout = TrailerLayout::TwoBytes;
    plan.modules.resize(1);
    const Bytes image = MakeImage(plan);
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    ASSERT_EQ(info.modules.size(), 1u);
    EXPECT_EQ(info.layout, TrailerLayout::Unknown);
    Bytes copy = image;
    EXPECT_FALSE(award::RewriteChain(copy, info, award::ChainModules(image, info), error));
    EXPECT_EQ(copy, image);
}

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

TEST(AreaChecksum, IsRefreshedAfterAnEdit)
{
    ImagePlan plan;
    plan.areaChecksum = true;
    const Bytes image = MakeImage(plan);
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    ASSERT_TRUE(info.areaChecksumOffset);
    EXPECT_EQ(*info.areaChecksumOffset, (info.decompressionStart & ~std::size_t{0xFFF}) + 0xFFE);
    EXPECT_EQ(info.limit, info.decompressionStart);
    ASSERT_TRUE(award::VerifyImage(image, info, error)) << error;

    std::vector<Bytes> modules = award::ChainModules(image, info);
    modules.push_back(award::MakeModule(award::kLogoId, "bios.Bmp", toolfixture::MakeBmp(640, 480, 8)));
    Bytes edited = image;
    ASSERT_TRUE(award::RewriteChain(edited, info, modules, error)) << error;
    EXPECT_NE(edited[*info.areaChecksumOffset], image[*info.areaChecksumOffset]);
    award::ImageInfo after;
    ASSERT_TRUE(award::ReadImage(edited, after, error)) << error;
    EXPECT_TRUE(award::VerifyImage(edited, after, error)) << error;
}

TEST(StrayData, InTheFreeSpaceStopsEditing)
{
    Bytes image = Typical();
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    image[info.chainEnd + 100] = 0x12;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    ASSERT_TRUE(info.strayByte);
    EXPECT_EQ(*info.strayByte, info.chainEnd + 100);
    Bytes copy = image;
    EXPECT_FALSE(award::RewriteChain(copy, info, award::ChainModules(image, info), error));
    EXPECT_EQ(copy, image);
}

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
