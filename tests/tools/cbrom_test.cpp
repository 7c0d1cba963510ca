// Cbrom.exe on hand-made images of every trailer layout and on the simulated board's
// image: insert, replace, release and extract, the space check, and refusals.

#include "awardrom.h"
#include "toolfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace {

using award::Bytes;
using award::TrailerLayout;
using toolfixture::ImagePlan;
using toolfixture::MakeBmp;
using toolfixture::MakeImage;
using toolfixture::ReadBytes;
using toolfixture::RunResult;
using toolfixture::TempDir;
using toolfixture::WriteBytes;

const std::string kCbrom = CBROM_EXE;
const std::string kFlashRom = std::string(BOOTCREST_PROGRAM_DIR) + "/Board/flash.rom";

award::ImageInfo ReadInfo(const Bytes& image)
{
    award::ImageInfo info;
    std::string error;
    EXPECT_TRUE(award::ReadImage(image, info, error)) << error;
    EXPECT_TRUE(award::VerifyImage(image, info, error)) << error;
    return info;
}

// The bytes of every module but the logo, in chain order.
std::vector<Bytes> OtherModules(const Bytes& image)
{
    const award::ImageInfo info = ReadInfo(image);
    std::vector<Bytes> all = award::ChainModules(image, info);
    std::vector<Bytes> out;
    for (std::size_t k = 0; k < all.size(); ++k)
        if (info.modules[k].header.id != award::kLogoId)
            out.push_back(all[k]);
    return out;
}

bool OneLine(const std::string& text)
{
    return !text.empty() && text.find('\n') == text.size() - 1;
}

// A folder standing in for the utility folder: the image as old.bin and the tool run in it.
class Utility {
public:
    explicit Utility(const Bytes& image) { WriteBytes(Image(), image); }
    std::string Image() const { return m_dir.File("old.bin"); }
    std::string File(const std::string& name) const { return m_dir.File(name); }
    RunResult Cbrom(const std::vector<std::string>& args) const
    {
        std::vector<std::string> all{"old.bin"};
        all.insert(all.end(), args.begin(), args.end());
        return toolfixture::Run(kCbrom, all, m_dir.Path());
    }

private:
    TempDir m_dir;
};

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

class CbromLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CbromLayouts, InsertReplaceExtractRelease)
{
    ImagePlan plan;
    plan.layout = GetParam().layout;
    plan.chainStart = GetParam().chainStart;
    const Bytes original = MakeImage(plan);
    Utility utility(original);
    const Bytes first = MakeBmp(640, 480, 8, 3, 1);
    const Bytes second = MakeBmp(640, 464, 4, 3, 2);
    WriteBytes(utility.File("bios.Bmp"), first);
    WriteBytes(utility.File("other.bmp"), second);

    RunResult r = utility.Cbrom({"/logo", "bios.Bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes image = ReadBytes(utility.Image());
    award::ImageInfo info = ReadInfo(image);
    EXPECT_EQ(info.layout, GetParam().layout);
    ASSERT_TRUE(info.Find(award::kLogoId));
    EXPECT_EQ(info.Find(award::kLogoId)->header.name, "bios.Bmp");
    EXPECT_EQ(OtherModules(image), OtherModules(original));
    EXPECT_TRUE(std::equal(original.begin() + static_cast<std::ptrdiff_t>(info.limit), original.end(),
                           image.begin() + static_cast<std::ptrdiff_t>(info.limit)));

    r = utility.Cbrom({"/logo", "extract", "back.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(utility.File("back.bmp")), first);

    r = utility.Cbrom({"/logo", "other.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    image = ReadBytes(utility.Image());
    info = ReadInfo(image);
    EXPECT_EQ(std::count_if(info.modules.begin(), info.modules.end(),
                            [](const award::ChainModule& m) { return m.header.id == award::kLogoId; }),
              1);
    EXPECT_EQ(info.Find(award::kLogoId)->header.name, "other.bmp");
    EXPECT_EQ(OtherModules(image), OtherModules(original));
    r = utility.Cbrom({"/logo", "extract", "back.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(utility.File("back.bmp")), second);

    // Taking the logo out gives back the image as it was, byte for byte.
    r = utility.Cbrom({"/logo", "release"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(utility.Image()), original);
}

INSTANTIATE_TEST_SUITE_P(Images, CbromLayouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& p) { return std::string(p.param.name); });

// The space rule at its edge: a logo that would leave no free byte is refused and the
// image stays as it was; one byte more of space and it goes in.
TEST(CbromSpace, LogoOneByteTooBigIsRefused)
{
    const Bytes bitmap = MakeBmp(640, 480, 8, 20, 4);
    const std::size_t cost = award::ChainCost(award::MakeModule(award::kLogoId, "bios.Bmp", bitmap).size(),
                                              TrailerLayout::TwoFirstThenOne, 3);
    ImagePlan plan;
    plan.freeSpace = cost;
    const Bytes tight = MakeImage(plan);
    Utility refused(tight);
    WriteBytes(refused.File("bios.Bmp"), bitmap);
    const RunResult r = refused.Cbrom({"/logo", "bios.Bmp"});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find(std::to_string(cost)), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(refused.Image()), tight);

    plan.freeSpace = cost + 1;
    Utility taken(MakeImage(plan));
    WriteBytes(taken.File("bios.Bmp"), bitmap);
    const RunResult ok = taken.Cbrom({"/logo", "bios.Bmp"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ReadInfo(ReadBytes(taken.Image())).FreeSpace(), 1u);
}

struct Refusal {
    const char* name;
    Bytes image;
    Bytes bitmap;
    std::vector<std::string> args;
};

std::vector<Refusal> Refusals()
{
    const Bytes good = MakeImage(ImagePlan{});
    const Bytes logo = MakeBmp(640, 480, 8);
    Bytes truncated = good;
    truncated.resize(good.size() / 2 + 100);
    std::mt19937 rng(1);
    Bytes noise(256 * 1024);
    for (auto& v : noise)
        v = static_cast<std::uint8_t>(rng());
    Bytes damaged = good;
    const award::ImageInfo info = ReadInfo(good);
    damaged[info.modules[1].header.DataOffset() + 10] ^= 0x20; // CRC no longer matches
    Bytes rle = logo;
    rle[30] = 1;
    return {
        {"TruncatedImage", truncated, logo, {"/logo", "bios.Bmp"}},
        {"NotAnAwardImage", noise, logo, {"/logo", "bios.Bmp"}},
        {"DamagedModule", damaged, logo, {"/logo", "bios.Bmp"}},
        {"DamagedModuleRelease", damaged, logo, {"/logo", "release"}},
        {"WrongPictureSize", good, MakeBmp(800, 600, 8), {"/logo", "bios.Bmp"}},
        {"TrueColourPicture", good, MakeBmp(640, 480, 24), {"/logo", "bios.Bmp"}},
        {"RlePicture", good, rle, {"/logo", "bios.Bmp"}},
        {"MissingPicture", good, logo, {"/logo", "missing.bmp"}},
        {"ExtractWithoutLogo", good, logo, {"/logo", "extract", "out.bmp"}},
        {"UnknownSwitch", good, logo, {"/epa", "bios.Bmp"}},
        {"TruncatedImageListing", truncated, logo, {"/D"}},
    };
}

class CbromRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(CbromRefusals, ChangeNothing)
{
    Utility utility(GetParam().image);
    WriteBytes(utility.File("bios.Bmp"), GetParam().bitmap);
    const RunResult r = utility.Cbrom(GetParam().args);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_EQ(ReadBytes(utility.Image()), GetParam().image);
    EXPECT_FALSE(std::filesystem::exists(utility.File("out.bmp")));
    // No temporary file is left behind.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(utility.Image()).parent_path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CbromRefusals, ::testing::ValuesIn(Refusals()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(CbromAreaChecksum, IsRefreshedAndReported)
{
    ImagePlan plan;
    plan.areaChecksum = true;
    Utility utility(MakeImage(plan));
    WriteBytes(utility.File("bios.Bmp"), MakeBmp(640, 464, 4, 5));
    const RunResult r = utility.Cbrom({"/logo", "bios.Bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("compressed-area checksum"), std::string::npos) << r.out;
    const Bytes image = ReadBytes(utility.Image());
    const award::ImageInfo info = ReadInfo(image); // verifies the checksum too
    ASSERT_TRUE(info.areaChecksumOffset);
    EXPECT_TRUE(info.Find(award::kLogoId));
}

TEST(CbromRelease, WithoutALogoChangesNothing)
{
    const Bytes image = MakeImage(ImagePlan{});
    Utility utility(image);
    const RunResult r = utility.Cbrom({"/logo", "release"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(utility.Image()), image);
}

TEST(CbromBoard, ListsTheSimulatedImage)
{
    Utility utility(ReadBytes(kFlashRom));
    const RunResult r = utility.Cbrom({"/D"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* text : {"original.tmp", "awardext.rom", "AwardBmp.bmp", "ACPITBL.BIN", "5000h", "4002h",
                             "Remaining compressed space = 11800h ( 70.00K)"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}

TEST(CbromBoard, TakesASampleLogoAndGivesItBack)
{
    const Bytes board = ReadBytes(kFlashRom);
    Utility utility(board);
    const Bytes logo = ReadBytes(std::string(BOOTCREST_PROGRAM_DIR) + "/BmpDir/Sunrise.bmp");
    WriteBytes(utility.File("bios.Bmp"), logo);
    RunResult r = utility.Cbrom({"/logo", "bios.Bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(OtherModules(ReadBytes(utility.Image())), OtherModules(board));
    r = utility.Cbrom({"/LOGO", "Release"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(utility.Image()), board);
}

} // namespace
