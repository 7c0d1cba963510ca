// Cbrom.exe on hand-made images of every trailer layout and on the simulated board's
// image: insert, replace, release and extract, the space check, and refusals.

#include "awardrom.h"
#include "awbm.h"
#include "epalogo.h"
#include "toolfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

// Runs the built Cbrom.exe as a separate process on disk images and checks its exit status, its
// output and the bytes of the image it leaves behind. Each run goes through Utility, which writes
// the image as old.bin into a fresh temporary folder, puts old.bin first on the command line and
// runs the tool in that folder. Images come from the toolfixture builders: hand-made plans in each
// trailer layout, real layouts, images showing each logo form, EPA logo variants and the simulated
// board's flash.rom. Results are checked through the award library: ReadInfo, ChainModules,
// HeldLogoForm and the EPA decoders read what the tool wrote. Most cases finish with a release or
// restore and expect the image to match the original byte for byte, and every refusal expects the
// image unchanged.
const std::string kCbrom = CBROM_EXE;
const std::string kFlashRom = std::string(BOOTCREST_PROGRAM_DIR) + "/Board/flash.rom";

award::ImageInfo ReadInfo(const Bytes& image)
{
    // Reads and then verifies the image; a failure marks the test failed but still returns the
    // info, so the test goes on and reports later mismatches too.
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
    // ChainModules returns one byte block per entry of info.modules, so index k selects both the
    // bytes and the header whose id is tested.
    std::vector<Bytes> all = award::ChainModules(image, info);
    std::vector<Bytes> out;
    for (std::size_t k = 0; k < all.size(); ++k)
        if (info.modules[k].header.id != award::kLogoId)
            out.push_back(all[k]);
    return out;
}

bool OneLine(const std::string& text)
{
    // True only when the text ends in its first newline: "x\n" passes, "a\nb\n" fails because the
    // first newline is at 1 rather than 3, and "abc" fails because find gives npos. Refusals are
    // held to a single message line this way.
    return !text.empty() && text.find('\n') == text.size() - 1;
}

// A folder standing in for the utility folder: the image as old.bin and the tool run in it.
class Utility {
public:
    // Writes the image on construction, so old.bin exists before any run; pictures written with
    // File() end up in the same folder.
    explicit Utility(const Bytes& image) { WriteBytes(Image(), image); }
    std::string Image() const { return m_dir.File("old.bin"); }
    std::string File(const std::string& name) const { return m_dir.File(name); }
    RunResult Cbrom(const std::vector<std::string>& args) const
    {
        // The image name always goes first, so the tests pass only the switch and its arguments.
        std::vector<std::string> all{"old.bin"};
        all.insert(all.end(), args.begin(), args.end());
        // The folder is the working directory, so relative names such as bios.Bmp and back.bmp are
        // resolved inside it.
        return toolfixture::Run(kCbrom, all, m_dir.Path());
    }

private:
    // Owns the folder for the object's lifetime; every Utility gets its own, so cases cannot see
    // each other's files.
    TempDir m_dir;
};

struct LayoutCase {
    // Suffix of the generated test name, so each entry needs a distinct name made of identifier
    // characters.
    const char* name;
    TrailerLayout layout;
    // Offset passed to the image plan as the start of the module chain.
    std::size_t chainStart;
};

// Each of the three trailer layouts once with the chain at 0 and once at 0x20000, six cases in
// all.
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
    // The plan takes both the layout and the chain start from the case, so the tool must find the
    // chain wherever it starts.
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
    // ASSERT stops the test here, because the following line dereferences the result of Find.
    ASSERT_TRUE(info.Find(award::kLogoId));
    EXPECT_EQ(info.Find(award::kLogoId)->header.name, "bios.Bmp");
    EXPECT_EQ(OtherModules(image), OtherModules(original));
    // Bytes from info.limit to the end lie outside the chain's space, so inserting a logo must
    // leave them exactly as they were.
    EXPECT_TRUE(std::equal(original.begin() + static_cast<std::ptrdiff_t>(info.limit), original.end(),
                           image.begin() + static_cast<std::ptrdiff_t>(info.limit)));

    // Extract must give back the inserted file unchanged, not a re-encoded copy.
    r = utility.Cbrom({"/logo", "extract", "back.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(utility.File("back.bmp")), first);

    // A second insert replaces the logo: the count below proves there is still exactly one module
    // with the logo id, now named other.bmp.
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
    // Release after two inserts still yields the original, so replacing leaves no trace once the
    // logo is gone.
    EXPECT_EQ(ReadBytes(utility.Image()), original);
}

// The name generator uses each case's name as the test suffix.
INSTANTIATE_TEST_SUITE_P(Images, CbromLayouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& p) { return std::string(p.param.name); });

// The space rule at its edge: a logo that would leave no free byte is refused and the
// image stays as it was; one byte more of space and it goes in.
TEST(CbromSpace, LogoOneByteTooBigIsRefused)
{
    const Bytes bitmap = MakeBmp(640, 480, 8, 12, 4);
    // The cost includes the chain overhead for this layout, not just the module size, so the free
    // space below is set to exactly what the insert would use.
    const std::size_t cost = award::ChainCost(award::MakeModule(award::kLogoId, "bios.Bmp", bitmap).size(),
                                              TrailerLayout::TwoFirstThenOne, 3);
    // Keeps the cost below kMaxLogoRoom so the refusal can come only from the free run and not
    // from the size limit checked in the 88 KiB test.
    ASSERT_LT(cost, award::kMaxLogoRoom) << "the free run decides, not the limit of real boards";
    ImagePlan plan;
    plan.freeSpace = cost;
    const Bytes tight = MakeImage(plan);
    Utility refused(tight);
    WriteBytes(refused.File("bios.Bmp"), bitmap);
    const RunResult r = refused.Cbrom({"/logo", "bios.Bmp"});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    // The message must carry the needed byte count as a decimal number.
    EXPECT_NE(r.err.find(std::to_string(cost)), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(refused.Image()), tight);

    plan.freeSpace = cost + 1;
    Utility taken(MakeImage(plan));
    WriteBytes(taken.File("bios.Bmp"), bitmap);
    const RunResult ok = taken.Cbrom({"/logo", "bios.Bmp"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    // With cost + 1 bytes free the insert succeeds and leaves exactly one free byte, so a run left
    // empty is what the first half refuses.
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
    // Half the image plus 100 bytes, so the file is cut short rather than emptied.
    truncated.resize(good.size() / 2 + 100);
    std::mt19937 rng(1);
    // 256 KiB of pseudo-random bytes from a fixed seed, so the case is the same on every run.
    Bytes noise(256 * 1024);
    for (auto& v : noise)
        v = static_cast<std::uint8_t>(rng());
    Bytes damaged = good;
    const award::ImageInfo info = ReadInfo(good);
    damaged[info.modules[1].header.DataOffset() + 10] ^= 0x20; // CRC no longer matches
    Bytes rle = logo;
    // Offset 30 of a BMP file is the compression field of its info header; setting it to 1 marks
    // the pixels as run-length encoded while the rest of the file stays valid.
    rle[30] = 1;
    ImagePlan olderPlan;
    olderPlan.olderLayout = true;
    const Bytes older = MakeImage(olderPlan);
    const Bytes olderWithBlocks = toolfixture::OlderLayoutWithBlocks();
    Bytes otherForm;
    for (const toolfixture::FormImage& f : toolfixture::FormImages())
        if (f.held == award::HeldLogo::Other)
            otherForm = f.image;
    // Each entry pairs an image and the bitmap written as bios.Bmp with the arguments that must be
    // refused; several reuse good and logo so only one thing differs from an accepted run.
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
        {"OlderLayout", older, logo, {"/logo", "bios.Bmp"}},
        {"OlderLayoutRelease", older, logo, {"/logo", "release"}},
        {"OlderLayoutExtract", older, logo, {"/logo", "extract", "out.bmp"}},
        {"OlderLayoutListing", older, logo, {"/D"}},
        {"OlderLayoutWithBlocks", olderWithBlocks, logo, {"/logo", "bios.Bmp"}},
        {"OlderLayoutWithBlocksListing", olderWithBlocks, logo, {"/D"}},
        {"ExtractOtherForm", otherForm, logo, {"/logo", "extract", "out.bmp"}},
        {"NoSignOfALogoForAuto", good, MakeBmp(640, 464, 4), {"/logo", "bios.Bmp", "/format:auto"}},
        {"EightBitPictureOnAnAwbmBoard", good, logo, {"/logo", "bios.Bmp", "/format:AWBM"}},
        {"UnknownFormat", good, MakeBmp(640, 464, 4), {"/logo", "bios.Bmp", "/format:PCX"}},
    };
}

class CbromRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(CbromRefusals, ChangeNothing)
{
    Utility utility(GetParam().image);
    WriteBytes(utility.File("bios.Bmp"), GetParam().bitmap);
    // The same check holds for every refusal, whether it is an insert, release, extract, listing
    // or unknown option.
    const RunResult r = utility.Cbrom(GetParam().args);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_EQ(ReadBytes(utility.Image()), GetParam().image);
    // No partial output may be written, even for extract cases that name out.bmp.
    EXPECT_FALSE(std::filesystem::exists(utility.File("out.bmp")));
    // No temporary file is left behind.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(utility.Image()).parent_path())) {
        (void)entry;
        ++files;
    }
    // Two files are expected: old.bin and the bios.Bmp written above; a third would be something
    // the tool left behind.
    EXPECT_EQ(files, 2u);
}

// Refusals() is called once when the suite is instantiated, building all its images up front.
INSTANTIATE_TEST_SUITE_P(Cases, CbromRefusals, ::testing::ValuesIn(Refusals()),
                         [](const auto& p) { return std::string(p.param.name); });

// Every layout real images show: /D lists every module, the free space and the checksum
// state; insert, replace, extract and release work and change nothing outside the chain's
// space but the checksum bytes the image carries.
class CbromRealLayouts : public ::testing::TestWithParam<toolfixture::RealLayout> {};

TEST_P(CbromRealLayouts, ListInsertReplaceExtractRelease)
{
    // BuildImage also returns where the chain and the free run end, which the listing checks below
    // need.
    const toolfixture::BuiltImage built = toolfixture::BuildImage(GetParam().plan);
    const Bytes& original = built.bytes;
    const award::ImageInfo info = ReadInfo(original);
    Utility utility(original);

    RunResult r = utility.Cbrom({"/D"});
    ASSERT_EQ(r.status, 0) << r.err;
    // /D must name every module the plan put in.
    for (const toolfixture::ModulePlan& m : GetParam().plan.modules)
        EXPECT_NE(r.out.find(m.name), std::string::npos) << m.name << "\n" << r.out;
    char remaining[64];
    // The tool prints the free run in hex padded to five digits, so a run of 0x11800 bytes must
    // show as "11800h".
    std::snprintf(remaining, sizeof remaining, "Remaining compressed space = %05zXh",
                  built.freeEnd - built.chainEnd);
    EXPECT_NE(r.out.find(remaining), std::string::npos) << remaining << "\n" << r.out;
    const bool carried = GetParam().plan.areaSum == toolfixture::AreaSum::Carried;
    EXPECT_NE(r.out.find(carried ? "checksum: carried" : "checksum: not carried"), std::string::npos) << r.out;
    // The end of the free space is checked only when the run stops before the decompression start,
    // the case where the fixture leaves board data after it.
    if (built.freeEnd < info.decompressionStart) {
        char ends[64];
        std::snprintf(ends, sizeof ends, "The free space ends at 0x%05zX", built.freeEnd);
        EXPECT_NE(r.out.find(ends), std::string::npos) << ends << "\n" << r.out;
    }

    const Bytes first = MakeBmp(640, 480, 8, 1, 1);
    const Bytes second = MakeBmp(640, 464, 4, 1, 2);
    WriteBytes(utility.File("bios.Bmp"), first);
    WriteBytes(utility.File("other.bmp"), second);
    r = utility.Cbrom({"/logo", "bios.Bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The refresh message appears exactly when the image carries the area checksum, and is absent
    // otherwise.
    EXPECT_EQ(r.out.find("Refreshed the compressed-area checksum") != std::string::npos, carried) << r.out;
    Bytes image = ReadBytes(utility.Image());
    award::ImageInfo after = ReadInfo(image);
    EXPECT_EQ(after.layout, info.layout);
    EXPECT_EQ(after.CarriesAreaChecksum(), carried);
    EXPECT_EQ(OtherModules(image), OtherModules(original));
    // Checks every byte outside the chain's space [chainStart, limit), allowing only the two
    // checksum bytes to differ when the image carries them.
    for (std::size_t i = 0; i < image.size(); ++i) {
        const bool chainSpace = i >= info.chainStart && i < info.limit;
        const bool areaSum = carried && (i == info.areaChecksum->offset || i == info.areaChecksum->offset + 1);
        if (!chainSpace && !areaSum && image[i] != original[i]) {
            ADD_FAILURE() << "byte 0x" << std::hex << i << " changed";
            // Stops at the first changed byte so a broken edit reports one failure instead of
            // thousands.
            break;
        }
    }
    r = utility.Cbrom({"/logo", "extract", "back.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(utility.File("back.bmp")), first);

    r = utility.Cbrom({"/logo", "other.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    image = ReadBytes(utility.Image());
    EXPECT_EQ(ReadInfo(image).Find(award::kLogoId)->header.name, "other.bmp");
    EXPECT_EQ(OtherModules(image), OtherModules(original));

    r = utility.Cbrom({"/logo", "release"});
    ASSERT_EQ(r.status, 0) << r.err;
    // After insert, replace and release the image matches the original byte for byte, checksum
    // bytes included.
    EXPECT_EQ(ReadBytes(utility.Image()), original);
}

// The space rule at its edge in every layout: the free run is ended by one byte of board
// data; a logo that would leave no 0xFF before it is refused with the image unchanged and
// a message that says what it needs and what is free.
TEST_P(CbromRealLayouts, LogoOneByteTooBigIsRefused)
{
    const Bytes bitmap = MakeBmp(640, 464, 4, 1, 4);
    std::string error;
    // LogoCost computes the cost from the same image plan the tight image is built from, so the
    // free space below matches the real need; zero means the tool would refuse for another reason,
    // reported in error.
    const std::size_t cost = award::LogoCost(toolfixture::MakeImage(GetParam().plan), bitmap,
                                             award::LogoFormat::Bmp, error);
    ASSERT_NE(cost, 0u) << error;
    ImagePlan plan = GetParam().plan;
    plan.freeSpace = cost;
    const Bytes tight = MakeImage(plan);
    Utility refused(tight);
    WriteBytes(refused.File("bios.Bmp"), bitmap);
    const RunResult r = refused.Cbrom({"/logo", "bios.Bmp"});
    // An exit status of 1 specifically, not just nonzero.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    // The message must give the same number twice, as what is needed and what is free, since the
    // free run equals the cost exactly.
    EXPECT_NE(r.err.find("needs " + std::to_string(cost) + " bytes"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::to_string(cost) + " are free"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(refused.Image()), tight);

    plan.freeSpace = cost + 1;
    const Bytes roomy = MakeImage(plan);
    Utility taken(roomy);
    WriteBytes(taken.File("bios.Bmp"), bitmap);
    const RunResult ok = taken.Cbrom({"/logo", "bios.Bmp"});
    ASSERT_EQ(ok.status, 0) << ok.err;
    const Bytes edited = ReadBytes(taken.Image());
    const award::ImageInfo info = ReadInfo(edited);
    EXPECT_EQ(info.FreeSpace(), 1u);
    // The one free byte is the 0xFF right after the chain, before the board data that ends the
    // run.
    EXPECT_EQ(edited[info.chainEnd], 0xFF);
    EXPECT_EQ(edited[info.chainEnd + 1], 0x42) << "the board data stays";
}

INSTANTIATE_TEST_SUITE_P(Layouts, CbromRealLayouts, ::testing::ValuesIn(toolfixture::RealLayouts()),
                         [](const auto& p) { return std::string(p.param.name); });

// AWBM boards: a 16-colour picture goes in converted, comes out as a BMP with the same
// pixels, and `auto` keeps the form of the logo already there.
TEST(CbromAwbm, ConvertsInsertsAndGivesBackTheSamePixels)
{
    ImagePlan plan;
    // The image carries the area checksum, so the AWBM insert also has to keep it right.
    plan.areaSum = toolfixture::AreaSum::Carried;
    const Bytes original = MakeImage(plan);
    Utility utility(original);
    const Bytes picture = MakeBmp(640, 480, 4, 4, 7);
    WriteBytes(utility.File("bios.Bmp"), picture);
    RunResult r = utility.Cbrom({"/logo", "bios.Bmp", "/format:AWBM"});
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes image = ReadBytes(utility.Image());
    award::ImageInfo info = ReadInfo(image);
    ASSERT_TRUE(info.Find(award::kLogoId));
    Bytes data;
    std::string error;
    // The module is unpacked so the test checks the stored bytes, not only the header.
    ASSERT_TRUE(award::UnpackModule(image, info.Find(award::kLogoId)->header, data, error)) << error;
    ASSERT_EQ(data.size(), 153660u);
    EXPECT_TRUE(award::IsAwbm(data));
    // HeldLogoForm reads the form back from the image itself.
    EXPECT_EQ(award::HeldLogoForm(image, info), award::LogoForm::Awbm);
    r = utility.Cbrom({"/D"});
    // The listing tags the logo with its form after its name.
    EXPECT_NE(r.out.find("bios.Bmp (AWBM)"), std::string::npos) << r.out;

    r = utility.Cbrom({"/logo", "extract", "back.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes back = ReadBytes(utility.File("back.bmp"));
    award::AwbmPicture fromModule;
    ASSERT_TRUE(award::DecodeAwbm(data, fromModule, error)) << error;
    Bytes again;
    // Converting the extracted BMP back must give the module's data, so extract loses no pixel or
    // palette entry.
    ASSERT_TRUE(award::BmpToAwbm(back, again, error)) << error;
    EXPECT_EQ(again, data) << "the extracted BMP has the pixels and palette of the logo";
    // The same pixel rows as the picture that went in.
    const std::size_t rows = 320u * 480u;
    EXPECT_TRUE(std::equal(back.end() - static_cast<std::ptrdiff_t>(rows), back.end(),
                           picture.end() - static_cast<std::ptrdiff_t>(rows)));

    // auto: the logo there is AWBM, so a new one goes in as AWBM too.
    WriteBytes(utility.File("next.bmp"), MakeBmp(640, 464, 4, 2, 9));
    // The picture is 640 × 464 this time, a second size the AWBM path accepts.
    r = utility.Cbrom({"/logo", "next.bmp", "/format:auto"});
    ASSERT_EQ(r.status, 0) << r.err;
    image = ReadBytes(utility.Image());
    info = ReadInfo(image);
    EXPECT_EQ(award::HeldLogoForm(image, info), award::LogoForm::Awbm);
    // The original size differs from the 153660 above because this picture has another height.
    EXPECT_EQ(info.Find(award::kLogoId)->header.originalSize, 148540u);

    r = utility.Cbrom({"/logo", "release"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(utility.Image()), original);

    // auto on an image without a logo and without the AWBM sign guesses nothing.
    r = utility.Cbrom({"/logo", "next.bmp", "/format:auto"});
    // Release has removed the logo, so auto has nothing to follow and must refuse with the no-sign
    // text.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(award::kNoLogoSignText), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(utility.Image()), original);
}

// The board's Board.ini decides the form when no switch is given.
TEST(CbromAwbm, FollowsTheBoardsLogoFormat)
{
    TempDir programDir;
    // The executable is copied into a utility folder under a fresh program folder, with Board.ini
    // written one level above it.
    std::filesystem::create_directories(programDir.Path() / "utility");
    const std::string cbrom = programDir.File("utility/Cbrom.exe");
    std::filesystem::copy_file(kCbrom, cbrom);
    // Sets owner read, write and execute so the copy can be run where copying drops the execute
    // bit.
    std::filesystem::permissions(cbrom, std::filesystem::perms::owner_all);
    const Bytes original = MakeImage(ImagePlan{});
    WriteBytes(programDir.File("utility/old.bin"), original);
    WriteBytes(programDir.File("utility/bios.Bmp"), MakeBmp(640, 464, 4, 1));
    // A lower-case awbm value gives AWBM, BMP gives BMP, and a Board.ini without LOGO_FORMAT gives
    // BMP.
    for (const auto& [ini, awbm] : {std::pair{"[BOARD]\nLOGO_FORMAT=awbm\n", true},
                                   std::pair{"[BOARD]\nLOGO_FORMAT=BMP\n", false},
                                   std::pair{"[BOARD]\nSERVICE_VERSION=0xB3\n", false}}) {
        WriteBytes(programDir.File("Board.ini"), Bytes(ini, ini + std::strlen(ini)));
        // old.bin is rewritten each pass because the previous pass inserted a logo into it.
        WriteBytes(programDir.File("utility/old.bin"), original);
        const RunResult r = toolfixture::Run(cbrom, {"old.bin", "/logo", "bios.Bmp"}, programDir.File("utility"));
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes image = ReadBytes(programDir.File("utility/old.bin"));
        EXPECT_EQ(award::HeldLogoForm(image, ReadInfo(image)), awbm ? award::LogoForm::Awbm : award::LogoForm::Bmp) << ini;
    }
    const std::string bad = "[BOARD]\nSERVICE_VERSION=0xB3\nLOGO_FORMAT=GIF\n";
    WriteBytes(programDir.File("Board.ini"), Bytes(bad.begin(), bad.end()));
    WriteBytes(programDir.File("utility/old.bin"), original);
    const RunResult r = toolfixture::Run(cbrom, {"old.bin", "/logo", "bios.Bmp"}, programDir.File("utility"));
    EXPECT_EQ(r.status, 1);
    // The invalid value sits on the third line of the file, and the message must point there.
    EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(programDir.File("utility/old.bin")), original);
}

TEST(CbromRelease, WithoutALogoChangesNothing)
{
    const Bytes image = MakeImage(ImagePlan{});
    Utility utility(image);
    const RunResult r = utility.Cbrom({"/logo", "release"});
    // Release without a logo succeeds with status 0 rather than being refused, and leaves every
    // byte in place.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(utility.Image()), image);
}

TEST(CbromBoard, ListsTheSimulatedImage)
{
    // Runs on the simulated board's flash.rom, so the listing expects its module names, sizes and
    // free space.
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
    // Upper-case /LOGO and Release must work the same as the lower-case forms.
    r = utility.Cbrom({"/LOGO", "Release"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(utility.Image()), board);
}

// Each way an image tells its logo's form: /D names the logo's form and prints the decision
// with its evidence and any picture shown in place of the logo; auto inserts in that form,
// or refuses with the reason and leaves the image as it was; extract gives back BMP and
// AWBM logos and refuses one of another form.
class CbromLogoForms : public ::testing::TestWithParam<toolfixture::FormImage> {};

TEST_P(CbromLogoForms, ListAndAutoFollowTheImage)
{
    // Each case gives the held logo kind, the expected form or none, the evidence text and the
    // count of pictures shown in place of the logo.
    const toolfixture::FormImage& c = GetParam();
    Utility utility(c.image);
    RunResult r = utility.Cbrom({"/D"});
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.held != award::HeldLogo::None) {
        // Only images that hold a logo show its kind in brackets after the module line.
        EXPECT_NE(r.out.find(" (" + std::string(award::HeldLogoName(c.held)) + ")\n"), std::string::npos) << r.out;
    }
    const std::string decision = std::string("Logo form: ") +
                                 (c.form ? std::string(award::LogoFormName(*c.form)) : "none") + " (";
    const std::size_t at = r.out.find(decision);
    ASSERT_NE(at, std::string::npos) << r.out;
    // The evidence is searched from the decision line onward, so it must follow that line.
    EXPECT_NE(r.out.find(c.evidence, at), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("in place of the full-screen logo") != std::string::npos, c.standIns > 0) << r.out;
    if (c.standIns) {
        EXPECT_NE(r.out.find("4028h ROS.BIN"), std::string::npos) << r.out;
    }

    r = utility.Cbrom({"/logo", "extract", "out.bmp"});
    // Only BMP and AWBM logos can be extracted; the other kinds must exit 1 without writing
    // out.bmp.
    const bool extracts = c.held == award::HeldLogo::Bmp || c.held == award::HeldLogo::Awbm;
    EXPECT_EQ(r.status, extracts ? 0 : 1) << r.err;
    EXPECT_EQ(std::filesystem::exists(utility.File("out.bmp")), extracts);
    if (c.held == award::HeldLogo::Other) {
        EXPECT_NE(r.err.find("another form"), std::string::npos) << r.err;
    }

    WriteBytes(utility.File("bios.Bmp"), MakeBmp(640, 464, 4, 2, 8));
    r = utility.Cbrom({"/logo", "bios.Bmp", "/format:auto"});
    // With no form decided, auto refuses with one line naming the missing sign and leaves the
    // image untouched.
    if (!c.form) {
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(OneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find(award::kNoLogoSignText), std::string::npos) << r.err;
        EXPECT_EQ(ReadBytes(utility.Image()), c.image);
        return;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes image = ReadBytes(utility.Image());
    const award::ImageInfo info = ReadInfo(image);
    EXPECT_EQ(award::HeldLogoForm(image, info), *c.form);
    // The insert keeps the number of fixed modules the image had.
    EXPECT_EQ(ReadInfo(image).fixedModules.size(), ReadInfo(c.image).fixedModules.size());
}

INSTANTIATE_TEST_SUITE_P(Images, CbromLogoForms, ::testing::ValuesIn(toolfixture::FormImages()),
                         [](const auto& p) { return std::string(p.param.name); });

// A logo module of 88 KiB or more is refused with the reason real boards give, even where
// the free run would take it; one below the limit goes in.
TEST(CbromSpace, LogoOf88KiBOrMoreIsRefusedWhateverTheFreeRun)
{
    const Bytes original = MakeImage(ImagePlan{});
    const award::ImageInfo info = ReadInfo(original);
    const Bytes big = MakeBmp(640, 480, 8, 20, 6);
    std::string error;
    const std::size_t cost = award::LogoCost(original, big, award::LogoFormat::Bmp, error);
    // The cost is at least kMaxLogoRoom yet below the run room, so only the 88 KiB limit can cause
    // the refusal.
    ASSERT_GE(cost, award::kMaxLogoRoom) << error;
    ASSERT_LT(cost, award::LogoRunRoom(info)) << "the free run would take it";
    Utility utility(original);
    WriteBytes(utility.File("bios.Bmp"), big);
    RunResult r = utility.Cbrom({"/logo", "bios.Bmp", "/format:BMP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("88 KiB"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("real boards"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(utility.Image()), original);

    r = utility.Cbrom({"/D"});
    // 88 KiB is 88 × 1024 = 90112 = 0x16000 bytes, which the listing reports as the logo space.
    EXPECT_NE(r.out.find("Space for a full-screen logo = 16000h ( 88.00K)"), std::string::npos) << r.out;

    const Bytes smaller = MakeBmp(640, 480, 8, 12, 6);
    // A smaller picture of the same kind stays under the limit and is accepted.
    ASSERT_LT(award::LogoCost(original, smaller, award::LogoFormat::Bmp, error), award::kMaxLogoRoom) << error;
    WriteBytes(utility.File("bios.Bmp"), smaller);
    r = utility.Cbrom({"/logo", "bios.Bmp", "/format:BMP"});
    EXPECT_EQ(r.status, 0) << r.err;
}

// A jump at the checksum's place, with the byte after it holding its sum, is a sound
// vendor image: /D lists it without complaint, and inserting and releasing a logo work
// and leave both bytes as they were.
TEST(CbromJumpAtChecksum, IsListedAndEditedLeavingTheBytesAlone)
{
    const Bytes original = toolfixture::JumpAtChecksumImage();
    Utility utility(original);
    RunResult r = utility.Cbrom({"/D"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("not carried"), std::string::npos) << r.out;
    // Offset of the two checksum bytes, used below to check that editing leaves them alone.
    const std::size_t p = ReadInfo(original).areaChecksum->offset;

    WriteBytes(utility.File("bios.Bmp"), MakeBmp(640, 464, 4));
    r = utility.Cbrom({"/logo", "bios.Bmp", "/format:BMP"});
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes edited = ReadBytes(utility.Image());
    EXPECT_EQ(edited[p], original[p]);
    EXPECT_EQ(edited[p + 1], original[p + 1]);
    // The image did change, so the equal bytes above are not just from an insert that did nothing.
    EXPECT_NE(edited, original);

    r = utility.Cbrom({"/logo", "release"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(utility.Image()), original);
}

// Every use of the editor names an older layout as such, block texts or not.
TEST(CbromOlderLayout, IsNamedAsSuch)
{
    ImagePlan plan;
    plan.olderLayout = true;
    for (const Bytes& image : {MakeImage(plan), toolfixture::OlderLayoutWithBlocks()}) {
        Utility utility(image);
        WriteBytes(utility.File("bios.Bmp"), MakeBmp(640, 464, 4));
        // Each of the four commands, listing, insert, release and extract, must refuse with status
        // 1 and the older-layout text.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"/D"}, {"/logo", "bios.Bmp", "/format:BMP"}, {"/logo", "release"},
              {"/logo", "extract", "out.bmp"}}) {
            const RunResult r = utility.Cbrom(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(award::kOlderLayoutText), std::string::npos) << args[0] << ": " << r.err;
        }
    }
}

// The EPA logo in each form: /D names its form and size, extract gives the picture as a BMP,
// a new picture goes into the module in the same form and place (the full-screen logo and
// every other module untouched), and the original's module put back gives the image byte
// for byte.
struct EpaImageCase {
    // Suffix of the generated test name.
    const char* name;
    // Bytes put in the EPA logo module of the built image.
    Bytes epa;
    // Text /D must print for this EPA form.
    const char* listed;
    // Trailer layout the image is built in.
    award::TrailerLayout layout;
};

std::vector<EpaImageCase> EpaImages()
{
    return {
        {"Cells", toolfixture::MakeEpaCells(17, 6), "EPA logo: cell form, 17 x 6 cells (136 x 84)",
         TrailerLayout::TwoFirstThenOne},
        {"Awbm", toolfixture::MakeAwbm(136, 84), "EPA logo: AWBM 136 x 84", TrailerLayout::TwoBytes},
    };
}

Bytes EpaImage(const EpaImageCase& c)
{
    ImagePlan plan;
    plan.layout = c.layout;
    // The image carries the area checksum and gets a full-screen logo as well, so the test checks
    // that the EPA edit keeps the checksum and leaves that logo alone.
    plan.areaSum = toolfixture::AreaSum::Carried;
    for (toolfixture::ModulePlan& m : plan.modules)
        if (m.id == award::kEpaLogoId)
            m.data = c.epa;
    plan.modules.push_back({award::kLogoId, "bios.Bmp", MakeBmp(640, 464, 4, 2)});
    return MakeImage(plan);
}

class CbromEpa : public ::testing::TestWithParam<EpaImageCase> {};

TEST_P(CbromEpa, ListExtractInsertRestore)
{
    const Bytes original = EpaImage(GetParam());
    Utility utility(original);
    // A copy of the untouched image saved for the later restore.
    WriteBytes(utility.File("original.bin"), original);
    RunResult r = utility.Cbrom({"/D"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(GetParam().listed), std::string::npos) << r.out;

    r = utility.Cbrom({"/epa", "extract", "epa.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    award::EpaLogo held;
    std::string error;
    ASSERT_TRUE(award::DecodeEpaLogo(GetParam().epa, held, error)) << error;
    award::IndexedPicture extracted;
    ASSERT_TRUE(award::ReadIndexedBmp(ReadBytes(utility.File("epa.bmp")), extracted, error)) << error;
    // The extracted BMP must have the pixels and palette decoded straight from the EPA module
    // data.
    EXPECT_EQ(extracted.pixels, held.picture.pixels);
    EXPECT_EQ(extracted.palette, held.picture.palette);

    // A new picture: the extracted one with its colours turned.
    for (auto& v : extracted.pixels)
        v = static_cast<std::uint8_t>((v + 5) % 16);
    WriteBytes(utility.File("new.bmp"), award::IndexedBmp(extracted));
    r = utility.Cbrom({"/epa", "new.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes edited = ReadBytes(utility.Image());
    const award::ImageInfo info = ReadInfo(edited);
    const award::EpaFindings now = award::ReadEpaLogo(edited, info);
    ASSERT_TRUE(now.logo) << now.why;
    // The new picture goes in in the form the module had before, and under the name AwardBmp.bmp.
    EXPECT_EQ(now.logo->form, held.form);
    EXPECT_EQ(now.header->name, "AwardBmp.bmp");
    EXPECT_EQ(now.logo->picture.pixels, extracted.pixels);
    // The full-screen logo is still a BMP after the EPA edit.
    EXPECT_EQ(award::HeldLogoKind(edited, info), award::HeldLogo::Bmp);
    const award::ImageInfo before = ReadInfo(original);
    const std::vector<Bytes> was = award::ChainModules(original, before);
    const std::vector<Bytes> is = award::ChainModules(edited, info);
    ASSERT_EQ(is.size(), was.size());
    // Module order and ids match the original; every module but the EPA logo keeps its bytes.
    for (std::size_t k = 0; k < is.size(); ++k) {
        EXPECT_EQ(info.modules[k].header.id, before.modules[k].header.id);
        if (info.modules[k].header.id != award::kEpaLogoId) {
            EXPECT_EQ(is[k], was[k]) << "module " << k;
        }
    }

    // Restore takes the EPA module from original.bin and must give back the original image byte
    // for byte.
    r = utility.Cbrom({"/epa", "restore", "original.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(utility.Image()), original);
}

INSTANTIATE_TEST_SUITE_P(Forms, CbromEpa, ::testing::ValuesIn(EpaImages()),
                         [](const auto& p) { return std::string(p.param.name); });

// A module of neither form is named and left alone; pictures the held form cannot take
// are refused with the reason, and the image stays as it was.
TEST(CbromEpa, RefusalsLeaveTheImageAlone)
{
    struct Case {
        const char* what;
        Bytes epa;
        std::vector<std::string> args;
        const char* reason;
    };
    // A 136 × 98 picture in the text-mode colours with every pixel 0, so its size is the only
    // thing wrong.
    const Bytes wrongSize = award::IndexedBmp({136, 98, {award::TextModeColours().begin(), award::TextModeColours().end()},
                                               Bytes(136 * 98, 0)});
    // Each case gives the EPA module data, the arguments, and text the one-line message must
    // contain.
    const Case cases[] = {
        {"NeitherFormExtract", Bytes(70, 0x11), {"/epa", "extract", "out.bmp"}, "is of neither form"},
        {"NeitherFormInsert", Bytes(70, 0x11), {"/epa", "new.bmp"}, "it is left alone; image unchanged"},
        {"WrongSize", toolfixture::MakeEpaCells(17, 6), {"/epa", "new.bmp"}, "the picture is 136 x 98"},
        {"OffColours", toolfixture::MakeEpaCells(17, 6), {"/epa", "photo.bmp"}, "not one of the 16 text-mode colours"},
        {"NoOriginal", toolfixture::MakeEpaCells(17, 6), {"/epa", "restore", "missing.bin"}, "missing.bin"},
    };
    for (const Case& c : cases) {
        ImagePlan plan;
        for (toolfixture::ModulePlan& m : plan.modules)
            if (m.id == award::kEpaLogoId)
                m.data = c.epa;
        const Bytes image = MakeImage(plan);
        Utility utility(image);
        // Both pictures are written for every case; each case's arguments choose which one is
        // used.
        WriteBytes(utility.File("new.bmp"), wrongSize);
        WriteBytes(utility.File("photo.bmp"), MakeBmp(136, 84, 4, 40));
        const RunResult r = utility.Cbrom(c.args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_TRUE(OneLine(r.err)) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(ReadBytes(utility.Image()), image) << c.what;
        // No case may write out.bmp, including the extract case.
        EXPECT_FALSE(std::filesystem::exists(utility.File("out.bmp"))) << c.what;
    }
    ImagePlan plan;
    Utility utility(MakeImage(plan));
    const RunResult r = utility.Cbrom({"/D"});
    // The default plan's EPA module holds a Windows BMP, which /D reports as neither form.
    EXPECT_NE(r.out.find("EPA logo: neither form (it is a Windows BMP"), std::string::npos) << r.out;
}

} // namespace
