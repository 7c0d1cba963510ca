// The size probe against the editor: for every sample logo, the program's estimate from
// RATE.TXT is the real module size or one byte more, and "available" in the program's
// sense is exactly "the editor takes it".

#include "awardrom.h"
#include "awbm.h"
#include "epalogo.h"
#include "toolfixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <tuple>

namespace {

using award::Bytes;
using toolfixture::ReadBytes;
using toolfixture::RunResult;
using toolfixture::TempDir;
using toolfixture::WriteBytes;

// The program directory and the two tools' paths come from build definitions; every test copies
// what it needs out of the program directory into temporary directories instead of running inside
// it.
const std::string kProgramDir = BOOTCREST_PROGRAM_DIR;
const std::string kGetSize = GETSIZE_EXE;
const std::string kCbrom = CBROM_EXE;
// Board.ini of the simulated board: LOGO_SPACE_CODE 6, 70 KB.
constexpr std::int32_t kLogoSpace = 70 * 1024;

// Splits the comma-separated build list of sample logo file names into one entry per name; an
// empty field gives an empty name, and no trimming is done, so the list must not carry spaces
// around commas.
std::vector<std::string> SampleLogos()
{
    std::vector<std::string> names;
    std::stringstream list(SAMPLE_LOGOS);
    std::string name;
    while (std::getline(list, name, ','))
        names.push_back(name);
    return names;
}

// The program's reading of RATE.TXT: within the first 256 bytes, the first run of digits
// and points, converted with atof.
double ProgramRate(const std::string& path)
{
    // Only the first 256 bytes are read, so a number that starts later is not seen.
    Bytes text = ReadBytes(path);
    if (text.size() > 256)
        text.resize(256);
    std::size_t i = 0;
    // Skips everything up to the first digit; a leading point such as ".5" is skipped too, and the
    // number read is then "5".
    while (i < text.size() && (text[i] < '0' || text[i] > '9'))
        ++i;
    std::string number;
    // Takes the run of digits and points that follows: from "Rate: 25.500000 %" it collects
    // "25.500000", which atof reads as 25.5.
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'))
        number += static_cast<char>(text[i++]);
    // No digit at all gives a rate of 0, so any estimate built from it is 0.
    return number.empty() ? 0.0 : std::atof(number.c_str());
}

// The two facts the program draws from a bitmap's header: its raw pixel size in bytes and whether
// it has a shape the program accepts as a logo.
struct BmpFacts {
    // Padded row length times height, as computed in ProgramFacts.
    std::int32_t raw;
    // True only for 640 x 480 at 8 bits or 640 x 464 at 4 bits.
    bool logoFormat;
};

// The program's raw size (stride x height) and its logo-format rule.
BmpFacts ProgramFacts(const Bytes& bmp)
{
    // Reads a little-endian 32-bit field; the top byte is widened to unsigned before the shift by
    // 24 so the shift cannot overflow, and the cast back to int32 keeps a negative height
    // negative.
    auto le32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(bmp[at] | (bmp[at + 1] << 8) | (bmp[at + 2] << 16) |
                                         (static_cast<std::uint32_t>(bmp[at + 3]) << 24));
    };
    // The offsets are the standard BMP info header fields: bits per pixel at 28, width at 18,
    // height at 22.
    const std::int32_t bits = bmp[28] | (bmp[29] << 8);
    const std::int32_t width = le32(18);
    const std::int32_t height = le32(22);
    // Rounds each row up to whole 32-bit words: 640 pixels at 8 bits give (5120 + 31) >> 5 = 160
    // words, 640 bytes; at 4 bits they give 80 words, 320 bytes.
    const std::int32_t stride = ((bits * width + 31) >> 5) * 4;
    const bool format = width == 640 && ((bits == 8 && height == 480) || (bits == 4 && height == 464));
    // For 640 x 480 at 8 bits the raw size is 640 x 480 = 307200; for 640 x 464 at 4 bits it is
    // 320 x 464 = 148480.
    return {stride * height, format};
}

class ProbeAgainstEditor : public ::testing::TestWithParam<std::string> {};

TEST_P(ProbeAgainstEditor, EstimateIsTheRealSizeAndAvailabilityAgrees)
{
    // The probe writes RATE.TXT into its working directory, so it runs in its own temporary
    // directory with its own copy of sample.bin.
    TempDir programDir;
    TempDir utilityDir;
    const std::string bitmap = kProgramDir + "/BmpDir/" + GetParam();
    std::filesystem::copy_file(kProgramDir + "/sample.bin", programDir.File("sample.bin"));

    const RunResult probe = toolfixture::Run(
        kGetSize, {programDir.File("sample.bin"), "/logo", bitmap}, programDir.Path());
    ASSERT_EQ(probe.status, 0) << probe.err;
    const double rate = ProgramRate(programDir.File("RATE.TXT"));
    const BmpFacts facts = ProgramFacts(ReadBytes(bitmap));
    // The rate is a percentage of the raw size, truncated toward zero: a rate of 25.5 on 307200
    // raw bytes gives 78336.
    const auto estimate = static_cast<std::int32_t>(facts.raw * rate * 0.01);
    // Strictly below the logo space: an estimate of exactly 71680 counts as not available,
    // matching the editor's rule that at least one byte must stay free.
    const bool available = estimate < kLogoSpace && facts.logoFormat;

    const Bytes board = ReadBytes(kProgramDir + "/Board/flash.rom");
    WriteBytes(utilityDir.File("old.bin"), board);
    std::filesystem::copy_file(bitmap, utilityDir.File("bios.Bmp"));
    // The editor runs with relative names in a second directory and edits old.bin in place, so the
    // probe's directory is never touched by it.
    const RunResult edit = toolfixture::Run(kCbrom, {"old.bin", "/logo", "bios.Bmp"}, utilityDir.Path());
    // The program's yes or no must match whether the editor accepted the picture, in both
    // directions.
    EXPECT_EQ(available, edit.status == 0) << "estimate " << estimate << "\n" << edit.out << edit.err;

    award::ImageInfo before;
    award::ImageInfo after;
    std::string error;
    ASSERT_TRUE(award::ReadImage(board, before, error)) << error;
    std::int64_t real = 0;
    if (edit.status == 0) {
        ASSERT_TRUE(award::ReadImage(ReadBytes(utilityDir.File("old.bin")), after, error)) << error;
        // The editor's real cost is how far the end of the module chain moved.
        real = static_cast<std::int64_t>(after.chainEnd - before.chainEnd);
    } else if (facts.logoFormat) {
        // Refused for space: the editor names the bytes the logo would take.
        const std::size_t at = edit.err.find("needs ");
        ASSERT_NE(at, std::string::npos) << edit.err;
        real = std::atoll(edit.err.c_str() + at + 6);
    } else {
        return; // a picture the editor never takes; its size is not measured by it
    }
    // The estimate may round one byte above the real cost but never below it, so the program never
    // reports a logo as fitting when the editor needs more.
    EXPECT_GE(estimate, real);
    EXPECT_LE(estimate, real + 1);
}

INSTANTIATE_TEST_SUITE_P(SampleLogos, ProbeAgainstEditor, ::testing::ValuesIn(SampleLogos()),
                         [](const auto& p) {
                             // The test takes the file name without its extension as its name, so
                             // "Sunrise.bmp" runs as "Sunrise".
                             std::string name = p.param.substr(0, p.param.find('.'));
                             return name;
                         });

// The probe follows the target image's trailer layout: each layout puts a different
// number of bytes after the logo, and the estimate must match the editor in each.
struct LayoutCase {
    const char* name;
    award::TrailerLayout layout;
};

// Each case runs the probe and the editor on a generated image built with one trailer layout.
class ProbeLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ProbeLayouts, EstimateMatchesTheEditor)
{
    toolfixture::ImagePlan plan;
    plan.layout = GetParam().layout;
    const Bytes image = toolfixture::MakeImage(plan);
    const Bytes bitmap = toolfixture::MakeBmp(640, 480, 8, 12, 5);
    TempDir programDir;
    TempDir utilityDir;
    WriteBytes(programDir.File("sample.bin"), image);
    // The probe receives the picture under a name with a space in it, while the editor always
    // receives bios.Bmp.
    WriteBytes(programDir.File("My Logo.bmp"), bitmap);
    WriteBytes(utilityDir.File("old.bin"), image);
    WriteBytes(utilityDir.File("bios.Bmp"), bitmap);

    const RunResult probe = toolfixture::Run(
        kGetSize, {programDir.File("sample.bin"), "/logo", programDir.File("My Logo.bmp")}, programDir.Path());
    ASSERT_EQ(probe.status, 0) << probe.err;
    const auto estimate = static_cast<std::int32_t>(ProgramFacts(bitmap).raw *
                                                    ProgramRate(programDir.File("RATE.TXT")) * 0.01);
    const RunResult edit = toolfixture::Run(kCbrom, {"old.bin", "/logo", "bios.Bmp"}, utilityDir.Path());
    ASSERT_EQ(edit.status, 0) << edit.err;
    award::ImageInfo before;
    award::ImageInfo after;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, before, error)) << error;
    ASSERT_TRUE(award::ReadImage(ReadBytes(utilityDir.File("old.bin")), after, error)) << error;
    // Growth of the chain end, as in the sample-logo test, with the same one-byte tolerance.
    const auto real = static_cast<std::int32_t>(after.chainEnd - before.chainEnd);
    EXPECT_GE(estimate, real);
    EXPECT_LE(estimate, real + 1);
}

// Each of the three trailer layouts is run once, named after the layout.
INSTANTIATE_TEST_SUITE_P(Layouts, ProbeLayouts,
                         ::testing::Values(LayoutCase{"OneByte", award::TrailerLayout::OneByte},
                                           LayoutCase{"TwoBytes", award::TrailerLayout::TwoBytes},
                                           LayoutCase{"TwoFirstThenOne", award::TrailerLayout::TwoFirstThenOne}),
                         [](const auto& p) { return std::string(p.param.name); });

// The shipped board image must be valid, hold no logo yet, have exactly the 70 KB the tests
// assume, and be byte for byte the sample.bin the probe measures against.
TEST(SimulatedBoard, FreeSpaceIsTheBoardsLogoSpace)
{
    const Bytes board = ReadBytes(kProgramDir + "/Board/flash.rom");
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(board, info, error)) << error;
    EXPECT_TRUE(award::VerifyImage(board, info, error)) << error;
    EXPECT_EQ(info.FreeSpace(), static_cast<std::size_t>(kLogoSpace));
    EXPECT_FALSE(info.Find(award::kLogoId));
    EXPECT_EQ(ReadBytes(kProgramDir + "/sample.bin"), board);
}

// The rate file starts with "Rate: " and has exactly six digits after the point followed by "
// %\n", as in "Rate: 25.500000 %\n".
TEST(Probe, WritesTheRateWithSixDecimals)
{
    TempDir dir;
    std::filesystem::copy_file(kProgramDir + "/sample.bin", dir.File("sample.bin"));
    const RunResult r = toolfixture::Run(
        kGetSize, {dir.File("sample.bin"), "/logo", kProgramDir + "/BmpDir/Rings.bmp"}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes text = ReadBytes(dir.File("RATE.TXT"));
    const std::string s(text.begin(), text.end());
    ASSERT_EQ(s.rfind("Rate: ", 0), 0u) << s;
    const std::size_t point = s.find('.');
    ASSERT_NE(point, std::string::npos) << s;
    // point + 1 to point + 6 are the six decimals, so what is left from point + 7 must be exactly
    // the closing text.
    EXPECT_EQ(s.substr(point + 7), " %\n") << s;
}

// A failed measurement must not leave an earlier bitmap's rate behind.
TEST(Probe, FailureRemovesAnOldRate)
{
    // Three failing runs: a bitmap that does not exist, a file that is not a BMP, and a sample
    // image that does not exist.
    TempDir dir;
    std::filesystem::copy_file(kProgramDir + "/sample.bin", dir.File("sample.bin"));
    WriteBytes(dir.File("RATE.TXT"), {'R', 'a', 't', 'e', ':', ' ', '5', ' ', '%'});
    WriteBytes(dir.File("text.bmp"), {'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p'});
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{dir.File("sample.bin"), "/logo", dir.File("missing.bmp")},
          std::vector<std::string>{dir.File("sample.bin"), "/logo", dir.File("text.bmp")},
          std::vector<std::string>{dir.File("nosample.bin"), "/logo", kProgramDir + "/BmpDir/Rings.bmp"}}) {
        // The stale rate is written again before every run, because the previous run is expected
        // to have removed it.
        WriteBytes(dir.File("RATE.TXT"), {'R', 'a', 't', 'e', ':', ' ', '5', ' ', '%'});
        const RunResult r = toolfixture::Run(kGetSize, args, dir.Path());
        EXPECT_NE(r.status, 0);
        // The check on the next line needs a non-empty message, otherwise size() - 1 would wrap
        // around.
        EXPECT_FALSE(r.err.empty());
        // The first newline is the last character: the error is exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("RATE.TXT"))) << args.back();
    }
}

} // namespace

namespace {

// The probe over every layout real images show, in both logo forms: its cost is the bytes
// the editor's insert really adds, and the program's estimate from RATE.TXT is that size.
struct FormCase {
    // Name of the form in the test name, the text given after /format:, and the bit depth of the
    // picture made for it.
    const char* name;
    const char* format;
    int bits;
};

class ProbeRealLayouts
    : public ::testing::TestWithParam<std::tuple<toolfixture::RealLayout, FormCase>> {};

TEST_P(ProbeRealLayouts, EstimateIsTheEditorsRealCost)
{
    const auto& [layout, form] = GetParam();
    const Bytes image = toolfixture::MakeImage(layout.plan);
    // The picture takes the shape each form accepts: 480 rows at 8 bits for BMP, 464 rows at 4
    // bits for AWBM.
    const Bytes bitmap = toolfixture::MakeBmp(640, form.bits == 4 ? 464 : 480, form.bits, 2, 11);
    TempDir programDir;
    TempDir utilityDir;
    WriteBytes(programDir.File("sample.bin"), image);
    WriteBytes(programDir.File("pic.bmp"), bitmap);
    WriteBytes(utilityDir.File("old.bin"), image);
    WriteBytes(utilityDir.File("bios.Bmp"), bitmap);

    const std::string format = std::string("/format:") + form.format;
    const RunResult probe = toolfixture::Run(
        kGetSize, {programDir.File("sample.bin"), "/logo", programDir.File("pic.bmp"), format}, programDir.Path());
    ASSERT_EQ(probe.status, 0) << probe.err;
    const auto estimate = static_cast<std::int32_t>(ProgramFacts(bitmap).raw *
                                                    ProgramRate(programDir.File("RATE.TXT")) * 0.01);
    // The editor gets the same /format: option as the probe, so both measure in the same form.
    const RunResult edit = toolfixture::Run(kCbrom, {"old.bin", "/logo", "bios.Bmp", format}, utilityDir.Path());
    ASSERT_EQ(edit.status, 0) << edit.err;
    award::ImageInfo before;
    award::ImageInfo after;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, before, error)) << error;
    ASSERT_TRUE(award::ReadImage(ReadBytes(utilityDir.File("old.bin")), after, error)) << error;
    const auto real = static_cast<std::int32_t>(after.chainEnd - before.chainEnd);
    // Over these layouts the estimate must equal the real cost exactly, not just come within one
    // byte of it.
    EXPECT_EQ(estimate, real);
    // The form strings here are always parseable, so the optional result is dereferenced without a
    // check.
    const award::LogoFormat parsed = *award::ParseLogoFormat(form.format);
    // The library's cost function must give the same number the editor really used.
    EXPECT_EQ(award::LogoCost(image, bitmap, parsed, error), static_cast<std::size_t>(real)) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ProbeRealLayouts,
    ::testing::Combine(::testing::ValuesIn(toolfixture::RealLayouts()),
                       ::testing::Values(FormCase{"Bmp", "BMP", 8}, FormCase{"Awbm", "AWBM", 4})),
    [](const auto& p) {
        // Each test name joins the layout name and the form name.
        return std::string(std::get<0>(p.param).name) + std::get<1>(p.param).name;
    });

// What the editor refuses the probe refuses, with one line that says why.
struct ProbeRefusal {
    // Test name, a change that spoils the generated image or bitmap, the /format: value, and a
    // text the one-line error must contain.
    const char* name;
    std::function<void(Bytes& image, Bytes& bitmap)> spoil;
    const char* format;
    const char* reason;
};

class ProbeRefusals : public ::testing::TestWithParam<ProbeRefusal> {};

TEST_P(ProbeRefusals, OneLineAndNoRate)
{
    // An unspoiled default image and a 640 x 480, 8-bit bitmap, which the probe would otherwise
    // accept.
    Bytes image = toolfixture::MakeImage(toolfixture::ImagePlan{});
    Bytes bitmap = toolfixture::MakeBmp(640, 480, 8, 2);
    GetParam().spoil(image, bitmap);
    TempDir dir;
    WriteBytes(dir.File("sample.bin"), image);
    WriteBytes(dir.File("pic.bmp"), bitmap);
    // A stale rate file must be gone after the refusal.
    WriteBytes(dir.File("RATE.TXT"), {'R', 'a', 't', 'e', ':', ' ', '5', ' ', '%'});
    const RunResult r = toolfixture::Run(
        kGetSize, {dir.File("sample.bin"), "/logo", dir.File("pic.bmp"), std::string("/format:") + GetParam().format},
        dir.Path());
    // A refusal ends with status 1, not just any non-zero status.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(GetParam().reason), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("RATE.TXT")));
}

// Rle8 sets the BMP compression field at offset 30 to 1, RLE8; TopDown writes a height of -480 as
// a little-endian int32, which BMP reads as rows stored top first.
const ProbeRefusal kProbeRefusals[] = {
    {"Rle8", [](Bytes&, Bytes& b) { b[30] = 1; }, "BMP", "compressed BMP"},
    {"PixelRowsMissing", [](Bytes&, Bytes& b) { b.resize(b.size() - 100); }, "BMP", "shorter than its pixel rows"},
    {"TopDown", [](Bytes&, Bytes& b) { b[25] = 0xFF; b[24] = 0xFF; b[23] = 0xFE; b[22] = 0x20; }, "BMP", "bottom-up"},
    {"EightBitsOnAnAwbmBoard", [](Bytes&, Bytes&) {}, "AWBM", "this board shows 16 colours"},
    {"OlderLayoutSample", [](Bytes& image, Bytes&) {
         toolfixture::ImagePlan plan;
         plan.olderLayout = true;
         image = toolfixture::MakeImage(plan);
     }, "BMP", "shows no full-screen logo"},
    {"OlderLayoutSampleWithBlocks", [](Bytes& image, Bytes&) { image = toolfixture::OlderLayoutWithBlocks(); },
     "BMP", award::kOlderLayoutText.data()},
    {"NoSignOfALogoForAuto", [](Bytes&, Bytes& b) { b = toolfixture::MakeBmp(640, 464, 4); }, "auto",
     "sample.bin: the image shows no full-screen logo"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProbeRefusals, ::testing::ValuesIn(kProbeRefusals),
                         [](const auto& p) { return std::string(p.param.name); });

// `auto` measures in the form of the logo sample.bin already holds.
TEST(ProbeAuto, TakesTheFormOfTheLogoInTheSample)
{
    // Builds a copy of the default image whose chain also holds a logo module in AWBM form.
    const Bytes image = toolfixture::MakeImage(toolfixture::ImagePlan{});
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    const Bytes picture = toolfixture::MakeBmp(640, 464, 4, 3, 5);
    Bytes awbm;
    ASSERT_TRUE(award::BmpToAwbm(picture, awbm, error)) << error;
    std::vector<Bytes> modules = award::ChainModules(image, info);
    modules.push_back(award::MakeModule(award::kLogoId, "old.bmp", awbm));
    Bytes withAwbm = image;
    ASSERT_TRUE(award::RewriteChain(withAwbm, info, modules, error)) << error;

    // With an AWBM logo already in the image, auto must cost the picture exactly as AWBM.
    EXPECT_EQ(award::LogoCost(withAwbm, picture, award::LogoFormat::Auto, error),
              award::LogoCost(withAwbm, picture, award::LogoFormat::Awbm, error));
    // On the default image auto has no form to follow, so the cost is 0 and the error is set to
    // the no-sign text.
    EXPECT_EQ(award::LogoCost(image, picture, award::LogoFormat::Auto, error), 0u)
        << "an image without a logo or the AWBM sign tells no form";
    EXPECT_EQ(error, award::kNoLogoSignText);
    EXPECT_NE(award::LogoCost(image, picture, award::LogoFormat::Bmp, error),
              award::LogoCost(image, picture, award::LogoFormat::Awbm, error));
}

// The probe with `auto` over each way an image tells its logo's form: the rate is that of
// the form the image tells, or the probe refuses with the reason and leaves no rate.
class ProbeAutoForms : public ::testing::TestWithParam<toolfixture::FormImage> {};

TEST_P(ProbeAutoForms, MeasureInTheFormTheImageTells)
{
    const toolfixture::FormImage& c = GetParam();
    const Bytes bitmap = toolfixture::MakeBmp(640, 464, 4, 2, 12);
    TempDir dir;
    WriteBytes(dir.File("sample.bin"), c.image);
    WriteBytes(dir.File("pic.bmp"), bitmap);
    const RunResult r = toolfixture::Run(kGetSize, {dir.File("sample.bin"), "/logo", dir.File("pic.bmp"), "/format:auto"},
                                         dir.Path());
    // A case with no form is an image that tells none; the probe must refuse with the no-sign text
    // and leave no rate file.
    if (!c.form) {
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(award::kNoLogoSignText), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("RATE.TXT")));
        return;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    // On success the probe names the form it chose in parentheses on standard output.
    EXPECT_NE(r.out.find("(" + std::string(award::LogoFormName(*c.form)) + ")"), std::string::npos) << r.out;
    std::string error;
    const auto format = *c.form == award::LogoForm::Awbm ? award::LogoFormat::Awbm : award::LogoFormat::Bmp;
    const auto real = static_cast<std::int32_t>(award::LogoCost(c.image, bitmap, format, error));
    // A cost of 0 is what a failed cost call returns, so it must not pass as a match.
    ASSERT_NE(real, 0) << error;
    EXPECT_EQ(static_cast<std::int32_t>(ProgramFacts(bitmap).raw * ProgramRate(dir.File("RATE.TXT")) * 0.01), real);
}

INSTANTIATE_TEST_SUITE_P(Images, ProbeAutoForms, ::testing::ValuesIn(toolfixture::FormImages()),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace

// The EPA logo: the probe's rate for /epa gives exactly the chain bytes the editor's module
// takes, in the form of the module the image holds, in every layout real images show.
namespace {

// A test name and the data the EPA module holds in the generated image.
struct EpaFormCase {
    const char* name;
    Bytes held; // module 0x4002's data in the image
};

// The image of `plan` with module 0x4002 holding `held`, in its place (or after the first
// module when the plan has none).
Bytes ImageWithEpa(toolfixture::ImagePlan plan, const Bytes& held)
{
    // Every module with the EPA id gets the new data, not only the first.
    bool found = false;
    for (toolfixture::ModulePlan& m : plan.modules)
        if (m.id == award::kEpaLogoId) {
            m.data = held;
            found = true;
        }
    if (!found)
        plan.modules.insert(plan.modules.begin() + 1, {award::kEpaLogoId, "AwardBmp.bmp", held});
    return toolfixture::MakeImage(plan);
}

// A 136 x 84 picture of one text-mode colour per 8 x 14 cell, colours varying from cell to
// cell: a new picture for either form.
Bytes CellColourBmp()
{
    // Colour index is (x / 8 + 3 * (y / 14)) % 16; the pixel at (9, 15) lies in cell column 1,
    // cell row 1 and gets 1 + 3 = 4. All pixels of one cell share an index, so each cell holds one
    // colour.
    award::IndexedPicture picture;
    picture.width = award::kEpaWidth;
    picture.height = award::kEpaHeight;
    // Uses the text-mode colour table; the 136 x 84 picture has 17 x 6 cells, the count given to
    // MakeEpaCells below.
    picture.palette.assign(award::TextModeColours().begin(), award::TextModeColours().end());
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels.push_back(static_cast<std::uint8_t>((x / 8 + 3 * (y / 14)) % 16));
    return award::IndexedBmp(picture);
}

} // namespace

class ProbeEpa : public ::testing::TestWithParam<std::tuple<toolfixture::RealLayout, EpaFormCase>> {};

TEST_P(ProbeEpa, EstimateIsTheEditorsRealCost)
{
    const auto& [layout, form] = GetParam();
    const Bytes image = ImageWithEpa(layout.plan, form.held);
    const Bytes bitmap = CellColourBmp();
    TempDir programDir;
    TempDir utilityDir;
    WriteBytes(programDir.File("sample.bin"), image);
    WriteBytes(programDir.File("epa.bmp"), bitmap);
    WriteBytes(utilityDir.File("old.bin"), image);
    WriteBytes(utilityDir.File("bios.Bmp"), bitmap);

    const RunResult probe =
        toolfixture::Run(kGetSize, {programDir.File("sample.bin"), "/epa", programDir.File("epa.bmp")}, programDir.Path());
    ASSERT_EQ(probe.status, 0) << probe.err;
    // With /epa the probe says on standard output that it measured the EPA logo.
    EXPECT_NE(probe.out.find("EPA logo"), std::string::npos) << probe.out;
    const auto estimate = static_cast<std::int32_t>(ProgramFacts(bitmap).raw *
                                                    ProgramRate(programDir.File("RATE.TXT")) * 0.01);
    const RunResult edit = toolfixture::Run(kCbrom, {"old.bin", "/epa", "bios.Bmp"}, utilityDir.Path());
    ASSERT_EQ(edit.status, 0) << edit.err;
    const Bytes edited = ReadBytes(utilityDir.File("old.bin"));
    award::ImageInfo before;
    award::ImageInfo after;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, before, error)) << error;
    ASSERT_TRUE(award::ReadImage(edited, after, error)) << error;
    // The image already holds an EPA module; an unchanged result would make the cost comparison
    // meaningless.
    ASSERT_NE(edited, image) << "the new picture changes the module";
    std::size_t index = 0;
    // Finds the EPA module's position in the edited chain, because the cost depends on the layout
    // and on where the module stands.
    while (after.modules[index].header.id != award::kEpaLogoId)
        ++index;
    // The real cost is the chain bytes of the new module's header size in that layout at that
    // index.
    const std::size_t real = award::ChainCost(after.modules[index].header.Bytes(), after.layout, index);
    EXPECT_EQ(estimate, static_cast<std::int32_t>(real));
    EXPECT_EQ(award::EpaCost(image, before, bitmap, error), real) << error;
    // The room is what the chain may give the module: the free run and the old module.
    EXPECT_EQ(award::EpaRoom(before), before.FreeSpace() + award::ChainCost(before.modules[index].header.Bytes(),
                                                                             before.layout, index));
    // Space for the new module is the free run plus what the old module gave back, and the new one
    // must take less than that.
    EXPECT_LT(real, award::EpaRoom(before));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ProbeEpa,
    ::testing::Combine(::testing::ValuesIn(toolfixture::RealLayouts()),
                       ::testing::Values(EpaFormCase{"Cells", toolfixture::MakeEpaCells(17, 6)},
                                         EpaFormCase{"Awbm", toolfixture::MakeAwbm(136, 84)})),
    [](const auto& p) { return std::string(std::get<0>(p.param).name) + std::get<1>(p.param).name; });

// What the editor's /epa refuses the probe refuses, with its reason and no rate.
TEST(ProbeEpaRefusals, OneLineAndNoRate)
{
    // Reads the cell picture back into pixels so that single pixels can be changed.
    award::IndexedPicture three;
    ASSERT_TRUE([&] {
        std::string error;
        return award::ReadIndexedBmp(CellColourBmp(), three, error);
    }());
    three.pixels[1] = 5; // the first cell now holds three colours: 0, 5 and the one below
    // Index width is x = 0 on the second row, still inside the first 8 x 14 cell, so that cell now
    // holds 0, 5 and 9.
    three.pixels[static_cast<std::size_t>(three.width)] = 9;
    // Dropping the default plan's last module gives an image the probe must report as holding no
    // EPA logo.
    toolfixture::ImagePlan noEpa;
    noEpa.modules.pop_back();
    // Each case pairs a sample image and a bitmap with a text the refusal must contain.
    const struct {
        const char* name;
        Bytes image;
        Bytes bitmap;
        const char* reason;
    } cases[] = {
        {"NoEpaModule", toolfixture::MakeImage(noEpa), CellColourBmp(), "holds no EPA logo"},
        {"EpaOfNeitherForm", toolfixture::MakeImage(toolfixture::ImagePlan{}), CellColourBmp(), "neither form"},
        {"ThreeColoursInACell", ImageWithEpa({}, toolfixture::MakeEpaCells(17, 6)), award::IndexedBmp(three),
         "has 3 colours"},
        {"WrongSize", ImageWithEpa({}, toolfixture::MakeEpaCells(17, 6)), toolfixture::MakeBmp(640, 464, 4),
         "the picture is 640 x 464"},
    };
    // Every refusal is checked the same way: status 1, exactly one line on standard error naming
    // the reason, and the stale RATE.TXT removed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir.File("sample.bin"), c.image);
        WriteBytes(dir.File("epa.bmp"), c.bitmap);
        WriteBytes(dir.File("RATE.TXT"), {'R', 'a', 't', 'e', ':', ' ', '5', ' ', '%'});
        const RunResult r = toolfixture::Run(kGetSize, {dir.File("sample.bin"), "/epa", dir.File("epa.bmp")}, dir.Path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("RATE.TXT")));
    }
}
