#include "app/boardinfo.h"
#include "awardrom.h"
#include "awbm.h"
#include "toolfixture.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

struct BoardCase {
    const char* name;
    int version, biosType, code, kb;
    bool accepted;
    int logoSpace;          // when accepted
    const char* boardsense; // the board query's own box, when refused
};

class BoardQuery : public ::testing::TestWithParam<BoardCase> {};

} // namespace

TEST_P(BoardQuery, JudgesTheBlockTheLibraryFills)
{
    const BoardCase& c = GetParam();
    Sandbox box;
    box.writeBoard(c.version, c.biosType, c.code, c.kb);
    BoxRecorder boxes;
    g_logoSpace = 71680;
    EXPECT_EQ(QueryBoardInfo(), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(g_logoSpace, c.logoSpace);
        EXPECT_TRUE(boxes.lines().isEmpty());
    } else {
        ASSERT_EQ(boxes.lines().size(), 1);
        EXPECT_EQ(boxes.lines()[0], QString::fromLatin1(c.boardsense));
        EXPECT_EQ(boxes.boxes()[0].icon, platform::MbIcon::None);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardQuery,
    ::testing::Values(
        BoardCase{"Version160", 160, 1, 6, 0, true, 71680, nullptr},
        BoardCase{"Version191", 191, 1, 1, 0, true, 40960, nullptr},
        BoardCase{"Version159", 159, 1, 6, 0, false, 0, "Boardsense: Boardsense Version not support"},
        BoardCase{"Version192", 192, 1, 6, 0, false, 0, "Boardsense: Boardsense Version not support"},
        BoardCase{"VersionTestedBeforeType", 200, 0, 6, 0, false, 0,
                  "Boardsense: Boardsense Version not support"},
        BoardCase{"NotAward", 0xB3, 0, 6, 0, false, 0, "Boardsense: Not AWARD BIOS"},
        BoardCase{"HighNibbleIgnored", 0xB3, 1, 0x37, 0, true, 81920, nullptr},
        BoardCase{"CodeZeroBelow179", 178, 1, 0, 200, true, 0, nullptr},
        BoardCase{"CodeZeroFrom179", 179, 1, 0, 200, true, 204800, nullptr},
        BoardCase{"Code15", 0xB3, 1, 15, 0, true, 163840, nullptr}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(BoardQuery, MissingLibraryOrSymbolFailsWithoutABox)
{
    Sandbox box;
    BoxRecorder boxes;
    EXPECT_FALSE(QueryBoardInfo());
    box.write("Probekit.dll", "not a shared object");
    EXPECT_FALSE(QueryBoardInfo());
    // A real shared object without GetHWInfo: the C library will do.
    box.write("Probekit.dll", "");
    QFile::remove(QString::fromStdString(box.path("Probekit.dll")));
    QFile::link(QStringLiteral("/lib/x86_64-linux-gnu/libm.so.6"),
                QString::fromStdString(box.path("Probekit.dll")));
    EXPECT_FALSE(QueryBoardInfo());
    EXPECT_TRUE(boxes.lines().isEmpty());
}

TEST(BoardQuery, JudgeReadsOnlyItsFourBytes)
{
    std::uint8_t block[kBoardInfoSize];
    std::fill(std::begin(block), std::end(block), 0xEE);
    block[kServiceVersionOffset] = 0xB3;
    block[kBiosTypeOffset] = 1;
    block[kLogoSpaceCodeOffset] = 0xF2; // code 2
    int space = -1;
    EXPECT_EQ(JudgeBoardInfo(block, &space), BoardVerdict::Accepted);
    EXPECT_EQ(space, 45 * 1024);
}

namespace {

// Board.ini as the board library reads it: decimal or 0x hexadecimal numbers only, never
// octal and never wrapped; anything else is a refused start that names the line.
struct IniCase {
    const char* name;
    const char* ini;
    bool accepted;
    int logoSpace;       // when accepted
    const char* line;    // named on standard error when refused
};

class BoardIniNumbers : public ::testing::TestWithParam<IniCase> {};

} // namespace

TEST_P(BoardIniNumbers, AreReadStrictly)
{
    const IniCase& c = GetParam();
    Sandbox box;
    box.copyFromProgramDir("Probekit.dll");
    box.write("Board.ini", c.ini);
    BoxRecorder boxes;
    g_logoSpace = 1;
    ::testing::internal::CaptureStderr();
    const bool accepted = QueryBoardInfo();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(accepted, c.accepted) << err;
    if (c.accepted) {
        EXPECT_EQ(g_logoSpace, c.logoSpace);
        EXPECT_TRUE(err.empty()) << err;
    } else {
        ASSERT_EQ(boxes.lines().size(), 1);
        EXPECT_EQ(boxes.lines()[0], QStringLiteral("Boardsense: Boardsense Version not support"));
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardIniNumbers,
    ::testing::Values(
        IniCase{"LeadingZeroIsDecimal", "[BOARD]\nSERVICE_VERSION=0xB3\nBIOS_TYPE=1\nLOGO_SPACE_CODE=0\nLOGO_SPACE_KB=010\n",
                true, 10 * 1024, nullptr},
        IniCase{"Hexadecimal", "[board]\nservice_version=0XB3\nBIOS_TYPE=0x01\nLOGO_SPACE_CODE=0x6 ; 70 KB\n",
                true, 70 * 1024, nullptr},
        IniCase{"NotOctal", "[BOARD]\nSERVICE_VERSION=0xB3\nBIOS_TYPE=1\nLOGO_SPACE_CODE=0\nLOGO_SPACE_KB=090\n",
                true, 90 * 1024, nullptr},
        IniCase{"TooLargeIsNotWrapped", "[BOARD]\nSERVICE_VERSION=0xB3\nBIOS_TYPE=1\nLOGO_SPACE_CODE=0\nLOGO_SPACE_KB=300\n",
                false, 0, "line 5: LOGO_SPACE_KB=300"},
        IniCase{"Word", "; board\n[BOARD]\nSERVICE_VERSION=0xB3\nBIOS_TYPE=1\nLOGO_SPACE_CODE=six\n",
                false, 0, "line 5: LOGO_SPACE_CODE=six"},
        IniCase{"Empty", "[BOARD]\nSERVICE_VERSION=\nBIOS_TYPE=1\n", false, 0, "line 2: SERVICE_VERSION="},
        IniCase{"Negative", "[BOARD]\nSERVICE_VERSION=0xB3\nBIOS_TYPE=-1\n", false, 0, "line 3: BIOS_TYPE=-1"},
        IniCase{"HexWithoutDigits", "[BOARD]\nSERVICE_VERSION=0x\n", false, 0, "line 2"},
        IniCase{"UnknownFormat", "[BOARD]\nSERVICE_VERSION=0xB3\nBIOS_TYPE=1\nLOGO_FORMAT=PNG\n", false, 0,
                "line 4: LOGO_FORMAT=PNG"},
        IniCase{"UnknownPalette", "[BOARD]\nSERVICE_VERSION=0xB3\nBIOS_TYPE=1\nLOGO_FORMAT=AWBM\nLOGO_PALETTE=vivid\n",
                false, 0, "line 5: LOGO_PALETTE=vivid"},
        IniCase{"OtherSectionsAreNotRead", "[FLASH]\nBACKEND=x\n[BOARD]\nSERVICE_VERSION=179\nBIOS_TYPE=1\nLOGO_SPACE_CODE=1\n",
                true, 40 * 1024, nullptr}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// LOGO_FORMAT reaches the program through its byte of the block; `auto` takes the form the
// board's image tells, and refuses the start for an image that tells none.
TEST(BoardQuery, LogoFormatComesFromBoardIni)
{
    Sandbox box;
    box.copyFromProgramDir("Probekit.dll");
    box.copyFromProgramDir("sample.bin");
    BoxRecorder boxes;
    for (const auto& [value, format] : {std::pair{"AWBM", LogoFormat::Awbm}, std::pair{"bmp", LogoFormat::Bmp}}) {
        box.write("Board.ini", std::string("[BOARD]\nSERVICE_VERSION=0xB3\nBIOS_TYPE=1\nLOGO_SPACE_CODE=6\nLOGO_FORMAT=") +
                                   value + "\n");
        g_logoFormat = format == LogoFormat::Awbm ? LogoFormat::Bmp : LogoFormat::Awbm;
        ASSERT_TRUE(QueryBoardInfo()) << value;
        EXPECT_EQ(g_logoFormat, format) << value;
    }

    // The simulated board's image holds no logo and carries no AWBM sign: auto refuses.
    box.write("Board.ini", "[BOARD]\nSERVICE_VERSION=0xB3\nBIOS_TYPE=1\nLOGO_SPACE_CODE=6\nLOGO_FORMAT=auto\n");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(QueryBoardInfo());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(award::kNoLogoSignText), std::string::npos) << err;
    ASSERT_EQ(boxes.lines().size(), 1);
    boxes.clear();

    // The board's image with an AWBM logo: auto gives AWBM.
    award::Bytes sample = toolfixture::ReadBytes(box.path("sample.bin"));
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(sample, info, error)) << error;
    award::Bytes awbm;
    ASSERT_TRUE(award::BmpToAwbm(toolfixture::MakeBmp(640, 464, 4), awbm, error)) << error;
    std::vector<award::Bytes> modules = award::ChainModules(sample, info);
    modules.push_back(award::MakeModule(award::kLogoId, "logo.bmp", awbm));
    ASSERT_TRUE(award::RewriteChain(sample, info, modules, error)) << error;
    toolfixture::WriteBytes(box.path("sample.bin"), sample);
    ASSERT_TRUE(QueryBoardInfo());
    EXPECT_EQ(g_logoFormat, LogoFormat::Awbm);
    g_logoFormat = LogoFormat::Bmp;
    EXPECT_TRUE(boxes.lines().isEmpty());
}

namespace {

class BoardQueryAutoForm : public ::testing::TestWithParam<toolfixture::FormImage> {};

} // namespace

// LOGO_FORMAT=auto over each way an image tells its logo's form: the form it tells reaches
// the program, and an image that tells none is a refused start with the reason.
TEST_P(BoardQueryAutoForm, TakesTheFormTheImageTells)
{
    const toolfixture::FormImage& c = GetParam();
    Sandbox box;
    box.copyFromProgramDir("Probekit.dll");
    toolfixture::WriteBytes(box.path("sample.bin"), c.image);
    box.write("Board.ini", "[BOARD]\nSERVICE_VERSION=0xB3\nBIOS_TYPE=1\nLOGO_SPACE_CODE=0\nLOGO_SPACE_KB=auto\n"
                           "LOGO_FORMAT=auto\n");
    BoxRecorder boxes;
    g_logoFormat = c.form == award::LogoForm::Awbm ? LogoFormat::Bmp : LogoFormat::Awbm;
    ::testing::internal::CaptureStderr();
    const bool accepted = QueryBoardInfo();
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (c.form) {
        EXPECT_TRUE(accepted) << err;
        EXPECT_EQ(g_logoFormat, *c.form == award::LogoForm::Awbm ? LogoFormat::Awbm : LogoFormat::Bmp);
        EXPECT_TRUE(boxes.lines().isEmpty());
    } else {
        EXPECT_FALSE(accepted);
        EXPECT_NE(err.find("LOGO_FORMAT=auto"), std::string::npos) << err;
        EXPECT_NE(err.find(award::kNoLogoSignText), std::string::npos) << err;
        EXPECT_EQ(boxes.lines().size(), 1);
    }
    g_logoFormat = LogoFormat::Bmp;
    g_logoSpace = 71680;
}

INSTANTIATE_TEST_SUITE_P(Images, BoardQueryAutoForm, ::testing::ValuesIn(toolfixture::FormImages()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// LOGO_SPACE_KB=auto: the space a logo can take in the board's own image, in whole KB
// rounded down, counting an old logo's place as free since a new logo replaces it.
TEST(BoardQuery, AutoLogoSpaceIsMeasuredFromTheBoardsImage)
{
    Sandbox box;
    box.copyFromProgramDir("Probekit.dll");
    box.copyFromProgramDir("sample.bin");
    box.write("Board.ini", "[BOARD]\nSERVICE_VERSION=0xB3\nBIOS_TYPE=1\nLOGO_SPACE_CODE=0\nLOGO_SPACE_KB=auto\n");
    BoxRecorder boxes;
    ASSERT_TRUE(QueryBoardInfo());
    EXPECT_EQ(g_logoSpace, 70 * 1024) << "the simulated board's free space is 70 KB";

    // With a logo in the image and the free run ended by board data 50,000 bytes after
    // the chain: 50,000 bytes plus what the logo takes.
    award::Bytes sample = toolfixture::ReadBytes(box.path("sample.bin"));
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(sample, info, error)) << error;
    const std::size_t chainEnd = info.chainEnd;
    std::vector<award::Bytes> modules = award::ChainModules(sample, info);
    modules.push_back(award::MakeModule(award::kLogoId, "logo.bmp", toolfixture::MakeBmp(640, 480, 8, 1)));
    const std::size_t logoCost = award::ChainCost(modules.back().size(), info.layout, modules.size() - 1);
    ASSERT_TRUE(award::RewriteChain(sample, info, modules, error)) << error;
    sample[chainEnd + logoCost + 50000] = 0x42;
    toolfixture::WriteBytes(box.path("sample.bin"), sample);
    ASSERT_TRUE(QueryBoardInfo());
    // To the byte, as setup and the editor measure it.
    EXPECT_EQ(g_logoSpace, static_cast<int>(50000 + logoCost));

    // A free run larger than real boards take offers 88 KB.
    toolfixture::WriteBytes(box.path("sample.bin"), toolfixture::MakeImage(toolfixture::ImagePlan{}));
    ASSERT_TRUE(QueryBoardInfo());
    EXPECT_EQ(g_logoSpace, 88 * 1024);

    // An image that cannot be measured is a refused start with the reason.
    box.write("sample.bin", "not an image");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(QueryBoardInfo());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("sample.bin"), std::string::npos) << err;
    EXPECT_EQ(boxes.lines().size(), 1);
    g_logoSpace = 71680;
}
