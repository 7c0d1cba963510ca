// Setting the program up for a board from its BIOS image: the findings over a table of
// board images, Board.ini edited without losing a line, and the real executable's `setup`.

#include "app/boardinfo.h"
#include "app/boardsetup.h"
#include "boardini.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"
#include "toolfixture.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

namespace {

using award::Bytes;
using toolfixture::ImagePlan;
using toolfixture::MakeImage;

Bytes BmpLogoBoard()
{
    ImagePlan plan;
    plan.modules.push_back({award::kLogoId, "bios.Bmp", toolfixture::MakeBmp(640, 480, 8)});
    return MakeImage(plan);
}

Bytes AwbmSignBoard()
{
    ImagePlan plan;
    plan.modules = toolfixture::AwbmBoardModules();
    return MakeImage(plan);
}

// The chain carries no sign; the system BIOS at a fixed offset after it does.
Bytes FixedOffsetSignBoard()
{
    ImagePlan plan;
    plan.modules.erase(plan.modules.begin()); // the chain's own system BIOS
    Bytes bios(20000, 0x90);
    const std::string text = "AWBM";
    std::copy(text.begin(), text.end(), bios.begin() + 12345);
    plan.fixedModule = true;
    plan.fixedPlan = {award::kSystemBiosId, "awardbios.bin", bios};
    return MakeImage(plan);
}

Bytes NoSignBoard() { return MakeImage(ImagePlan{}); }

Bytes OlderLayoutBoard()
{
    ImagePlan plan;
    plan.olderLayout = true;
    return MakeImage(plan);
}

// Made with the compressed-area checksum; one byte of decompression code below the text
// differs since, so the byte at P no longer holds the sum while P+1 still does, as in sound
// vendor images that keep code at P: no sign of damage.
Bytes CodeAtChecksumBoard()
{
    ImagePlan plan;
    plan.modules = toolfixture::AwbmBoardModules();
    plan.areaSum = toolfixture::AreaSum::Carried;
    plan.decompressionCode = 0x3C000;
    Bytes image = MakeImage(plan);
    image[0x3C100] ^= 0x01;
    return image;
}

Bytes DamagedModuleBoard()
{
    toolfixture::BuiltImage built = toolfixture::BuildImage(ImagePlan{});
    built.bytes[built.chainEnd - 40] ^= 0x20; // inside the last module's data
    return built.bytes;
}

// An AWBM board with the picture module its BIOS shows in place of the logo, and a logo
// module holding a picture of yet another form.
Bytes StandInBoard()
{
    ImagePlan plan;
    plan.modules = toolfixture::AwbmBoardModules();
    plan.modules.push_back({award::kLogoStandInId, "ROS.BIN", Bytes(3000, 0x33)});
    plan.modules.push_back({award::kLogoId, "logo.bin", toolfixture::OtherFormPicture()});
    return MakeImage(plan);
}

// An AWBM board (the sign as text in its system BIOS, no EPA logo) whose free run is too
// small for even a logo of one plain colour.
Bytes TooSmallRoomBoard()
{
    ImagePlan plan;
    plan.modules = toolfixture::TextSignModules(false);
    plan.freeSpace = 1742; // as on one real board
    return MakeImage(plan);
}

struct SetupCase {
    const char* name;
    std::function<Bytes()> image;
    const char* form;    // the decided form; nullptr: refused
    const char* because; // in the evidence (usable) or the refusal
};

class BoardSetup : public ::testing::TestWithParam<SetupCase> {};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

const char* const kIni =
    "; the board this program runs on\n"
    "[BOARD]\n"
    "SERVICE_VERSION=0xA0\n"
    "Logo_Format = BMP   ; chosen by hand\n"
    "VENDOR=Example\n"
    "\n"
    "; the flash chip\n"
    "[FLASH]\n"
    "BACKEND=simulated\n";

} // namespace

TEST_P(BoardSetup, DecidesFromTheImageOrRefusesAndWritesNothing)
{
    const SetupCase& c = GetParam();
    Sandbox box;
    box.write("Board.ini", kIni);
    box.write("sample.bin", "old sample");
    const Bytes image = c.image();
    const BoardSetupFindings f = ReadBoardSetup(image);
    const std::string lines = Joined(f.Lines());
    std::string error;
    const bool applied = ApplyBoardSetup(f, image, box.dir(), error);
    if (!c.form) {
        EXPECT_FALSE(f.usable) << lines;
        EXPECT_NE(f.refusal.find(c.because), std::string::npos) << f.refusal;
        EXPECT_NE(lines.find(c.because), std::string::npos) << lines;
        EXPECT_FALSE(applied);
        EXPECT_EQ(error, f.refusal);
        EXPECT_EQ(box.read("Board.ini"), kIni);
        EXPECT_EQ(box.read("sample.bin"), "old sample");
        EXPECT_FALSE(box.exists("utility/backup"));
        return;
    }
    ASSERT_TRUE(f.usable) << f.refusal;
    ASSERT_TRUE(applied) << error;
    EXPECT_EQ(award::LogoFormName(*f.logo.form), c.form);
    EXPECT_NE(f.logo.evidence.find(c.because), std::string::npos) << f.logo.evidence;
    const std::string details = Joined(f.Details());
    EXPECT_NE(details.find(std::string("Logo form: ") + c.form + ", because " + f.logo.evidence),
              std::string::npos) << details;
    EXPECT_EQ(lines.find("4002h"), std::string::npos) << "module names stay in the details: " << lines;
    award::ImageInfo info;
    ASSERT_TRUE(award::ReadImage(image, info, error));
    EXPECT_EQ(f.spaceBytes, award::LogoRoom(info));
    EXPECT_NE(lines.find("a logo may take up to " + QLocale(QLocale::English).toString(qulonglong(f.spaceBytes)).toStdString() +
                         " bytes compressed"),
              std::string::npos) << lines;
    EXPECT_GT(f.smallestLogo, 0u);
    EXPECT_LT(f.smallestLogo, f.spaceBytes);
    EXPECT_EQ(toolfixture::ReadBytes(box.path("sample.bin")), image);
    award::BoardIni board;
    ASSERT_TRUE(award::ReadBoardIni(box.path("Board.ini"), board, error)) << error;
    EXPECT_EQ(board.serviceVersion, 0xB3u);
    EXPECT_EQ(board.biosType, 1u);
    EXPECT_EQ(board.logoSpaceCode, 0u);
    EXPECT_TRUE(board.logoSpaceAuto);
    EXPECT_EQ(board.logoFormat, award::ParseLogoFormat(c.form));
    // The description now belongs to this BIOS, and says what it shows.
    ASSERT_TRUE(board.bios);
    EXPECT_TRUE(board.bios->SameBios(award::RecordBios(image, info)));
    EXPECT_EQ(board.biosLogo, f.logo.form);
}

INSTANTIATE_TEST_SUITE_P(
    Images, BoardSetup,
    ::testing::Values(
        SetupCase{"BmpLogoBoard", BmpLogoBoard, "BMP", "Windows BMP form"},
        SetupCase{"AwbmSignInEpaLogo", AwbmSignBoard, "AWBM", "4002h AwardBmp.bmp"},
        SetupCase{"AwbmSignInFixedOffsetSystemBios", FixedOffsetSignBoard, "AWBM", "5000h awardbios.bin"},
        SetupCase{"StandInAndOtherFormLogo", StandInBoard, "AWBM", "4002h AwardBmp.bmp"},
        SetupCase{"NoSign", NoSignBoard, nullptr, "no module carries the AWBM form"},
        SetupCase{"TooSmallForAnyLogo", TooSmallRoomBoard, nullptr, "so no full-screen logo fits"},
        SetupCase{"OlderLayout", OlderLayoutBoard, nullptr, "older layout"},
        SetupCase{"CodeAtTheChecksum", CodeAtChecksumBoard, "AWBM", "4002h AwardBmp.bmp"},
        SetupCase{"DamagedModule", DamagedModuleBoard, nullptr, "looks damaged"},
        SetupCase{"NotAnImage", [] { return Bytes(4096, 0x41); }, nullptr, "not an Award BIOS image"},
        SetupCase{"Empty", [] { return Bytes(); }, nullptr, "not an Award BIOS image"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(BoardSetupFindings, DetailsNameTheChecksumAndThePictureModulesTheBiosShowsInstead)
{
    ImagePlan carried;
    carried.areaSum = toolfixture::AreaSum::Carried;
    carried.modules = toolfixture::AwbmBoardModules();
    const BoardSetupFindings withSum = ReadBoardSetup(MakeImage(carried));
    ASSERT_TRUE(withSum.usable) << withSum.refusal;
    EXPECT_TRUE(withSum.checksumCarried);
    EXPECT_NE(Joined(withSum.Details()).find("checksum: carried at 0x"), std::string::npos);

    const BoardSetupFindings f = ReadBoardSetup(StandInBoard());
    ASSERT_TRUE(f.usable) << f.refusal;
    EXPECT_FALSE(f.checksumCarried);
    EXPECT_EQ(f.logo.held, award::HeldLogo::Other);
    ASSERT_EQ(f.logo.standIns.size(), 1u);
    const std::string details = Joined(f.Details());
    EXPECT_NE(details.find("checksum: not carried"), std::string::npos) << details;
    EXPECT_NE(details.find("4028h ROS.BIN"), std::string::npos) << details;
    EXPECT_NE(details.find("another form"), std::string::npos) << details;
    // In the user's words: the picture it shows in place of a logo, its own badge.
    const std::string lines = Joined(f.Lines());
    EXPECT_NE(lines.find("shows in place of the full-screen logo"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Remove Logo leaves it alone"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("ROS.BIN"), std::string::npos) << lines;
}

// A refusal says once what is true of the board and what can be done.
TEST(BoardSetupFindings, RefusalsAreSaidOnce)
{
    for (const Bytes& image : {NoSignBoard(), DamagedModuleBoard(), TooSmallRoomBoard()}) {
        const BoardSetupFindings f = ReadBoardSetup(image);
        ASSERT_FALSE(f.usable);
        const std::string lines = Joined(f.Lines());
        EXPECT_EQ(lines.find(f.refusal), lines.rfind(f.refusal)) << lines;
    }
    const BoardSetupFindings small = ReadBoardSetup(TooSmallRoomBoard());
    EXPECT_NE(small.refusal.find(QLocale(QLocale::English).toString(qulonglong(small.smallestLogo)).toStdString()),
              std::string::npos)
        << small.refusal;
}

// A BIOS that takes no full-screen logo but draws a small logo of its own is set up for that
// one alone: the findings say both, the keys record no form, and the program's board query
// (which the window and every command start with) takes the board.
TEST(BoardSetupEpaOnly, ABoardWithoutAFullScreenLogoIsSetUpForItsEpaLogo)
{
    const struct {
        const char* name;
        std::vector<toolfixture::ModulePlan> modules;
        std::size_t freeSpace;
        const char* because;
        const char* epa;
        award::LogoFormat format; // what the board library reports
    } cases[] = {
        {"no sign, a cell-form EPA logo", toolfixture::EpaOnlyModules(), 0, "no module carries the AWBM form",
         "136 x 84 in the 16 standard colours, two in each cell", award::LogoFormat::Bmp},
        {"AWBM board without room", toolfixture::AwbmBoardModules(), 1742, "so no full-screen logo fits",
         "136 x 84 in 16 colours of its own", award::LogoFormat::Awbm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.copyFromProgramDir("Probekit.dll");
        box.write("Board.ini", kIni);
        ImagePlan plan;
        plan.modules = c.modules;
        plan.freeSpace = c.freeSpace;
        const Bytes image = MakeImage(plan);
        const BoardSetupFindings f = ReadBoardSetup(image);
        ASSERT_TRUE(f.usable) << f.refusal;
        EXPECT_TRUE(f.epaOnly);
        const std::string lines = Joined(f.Lines());
        EXPECT_EQ(lines.find("This BIOS "), 0u) << lines;
        EXPECT_NE(lines.find(c.because), std::string::npos) << lines;
        EXPECT_NE(lines.find("its small logo at the top right of the power-on screen (the EPA logo) can be changed"),
                  std::string::npos) << lines;
        EXPECT_NE(lines.find(c.epa), std::string::npos) << lines;
        EXPECT_EQ(lines.find("a logo may take up to"), std::string::npos) << "no full-screen room is offered: " << lines;
        EXPECT_NE(Joined(f.Details()).find("Full-screen logo: refused, because "), std::string::npos);

        std::string error;
        ASSERT_TRUE(ApplyBoardSetup(f, image, box.dir(), error)) << error;
        award::BoardIni board;
        ASSERT_TRUE(award::ReadBoardIni(box.path("Board.ini"), board, error)) << error;
        EXPECT_EQ(board.logoFormat, c.format);
        EXPECT_TRUE(board.biosLogoGiven);
        EXPECT_FALSE(board.biosLogo) << "BIOS_LOGO=none";
        ASSERT_TRUE(board.bios);
        EXPECT_EQ(toolfixture::ReadBytes(box.path("sample.bin")), image);
        BoxRecorder boxes;
        EXPECT_TRUE(QueryBoardInfo()) << "the window and the commands start on such a board";
        EXPECT_TRUE(boxes.texts().isEmpty());
    }
}

// Removing an EPA logo puts back the one of the BIOS's original copy: a BIOS set up after
// another one gets an original of its own beside the first, which stays.
TEST(BoardSetupEpaOnly, EachBiosWithAnEpaLogoKeepsAnOriginal)
{
    Sandbox box;
    box.write("Board.ini", kIni);
    ImagePlan plan;
    plan.modules = toolfixture::EpaOnlyModules();
    const Bytes first = MakeImage(plan);
    plan.modules = toolfixture::TextSignModules(true); // another system BIOS
    const Bytes second = MakeImage(plan);
    std::string error;
    BoardSetupWritten written;
    ASSERT_TRUE(ApplyBoardSetup(ReadBoardSetup(first), first, box.dir(), error, &written)) << error;
    const std::string firstOriginal = written.originalBackup;
    ASSERT_TRUE(ApplyBoardSetup(ReadBoardSetup(first), first, box.dir(), error, &written)) << error;
    EXPECT_TRUE(written.originalKeptBefore);
    EXPECT_EQ(written.originalBackup, firstOriginal);

    ASSERT_TRUE(ApplyBoardSetup(ReadBoardSetup(second), second, box.dir(), error, &written)) << error;
    EXPECT_FALSE(written.originalKeptBefore);
    EXPECT_NE(written.originalBackup, firstOriginal);
    EXPECT_NE(written.originalBackup.find(award::FormatBiosSum(ReadBoardSetup(second).record.sum).substr(2) + ".bin"),
              std::string::npos) << written.originalBackup;
    EXPECT_EQ(toolfixture::ReadBytes(written.originalBackup), second);
    EXPECT_EQ(toolfixture::ReadBytes(firstOriginal), first);
}

struct IniCase {
    const char* name;
    const char* before;
    const char* after;
};

class BoardIniKeys : public ::testing::TestWithParam<IniCase> {};

TEST_P(BoardIniKeys, ReplaceInPlaceAddMissingAndKeepEveryOtherLine)
{
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"SERVICE_VERSION", "0xB3"}, {"LOGO_SPACE_KB", "auto"}, {"LOGO_FORMAT", "AWBM"}};
    EXPECT_EQ(SetBoardKeys(GetParam().before, keys), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BoardIniKeys,
    ::testing::Values(
        IniCase{"KeysInPlaceCommentsAndOtherSectionsKept", kIni,
                "; the board this program runs on\n"
                "[BOARD]\n"
                "SERVICE_VERSION=0xB3\n"
                "Logo_Format = AWBM   ; chosen by hand\n"
                "VENDOR=Example\n"
                "LOGO_SPACE_KB=auto\n"
                "\n"
                "; the flash chip\n"
                "[FLASH]\n"
                "BACKEND=simulated\n"},
        IniCase{"KeyOfAnotherSectionLeftAlone",
                "[FLASH]\nLOGO_FORMAT=x\n[board]\nlogo_space_kb=12\n",
                "[FLASH]\nLOGO_FORMAT=x\n[board]\nlogo_space_kb=auto\nSERVICE_VERSION=0xB3\nLOGO_FORMAT=AWBM\n"},
        IniCase{"EveryRepeatOfAKeyReplaced", "[BOARD]\nLOGO_FORMAT=BMP\n[BOARD]\nLOGO_FORMAT=auto\n",
                "[BOARD]\nLOGO_FORMAT=AWBM\nSERVICE_VERSION=0xB3\nLOGO_SPACE_KB=auto\n[BOARD]\nLOGO_FORMAT=AWBM\n"},
        IniCase{"NoBoardSection", "; only a comment\n[FLASH]\nCHIP=x",
                "; only a comment\n[FLASH]\nCHIP=x\n\n[BOARD]\nSERVICE_VERSION=0xB3\nLOGO_SPACE_KB=auto\nLOGO_FORMAT=AWBM\n"},
        IniCase{"EmptyFile", "", "[BOARD]\nSERVICE_VERSION=0xB3\nLOGO_SPACE_KB=auto\nLOGO_FORMAT=AWBM\n"},
        IniCase{"WindowsLineEnds", "[BOARD]\r\nLOGO_FORMAT=BMP\r\n; end\r\n",
                "[BOARD]\r\nLOGO_FORMAT=AWBM\r\nSERVICE_VERSION=0xB3\r\nLOGO_SPACE_KB=auto\r\n; end\r\n"},
        IniCase{"EmptyBoardSectionAtTheEndWithoutLineEnd", "[BOARD]",
                "[BOARD]\nSERVICE_VERSION=0xB3\nLOGO_SPACE_KB=auto\nLOGO_FORMAT=AWBM\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(BoardSetupApply, TheBoardLibraryReadsTheKeysAndTheOriginalIsKeptOnce)
{
    Sandbox box;
    box.copyFromProgramDir("Probekit.dll");
    box.write("Board.ini", kIni);
    ImagePlan plan;
    plan.modules = toolfixture::AwbmBoardModules();
    plan.freeSpace = 70609; // a room of no whole number of KiB, as on one real board
    const Bytes first = MakeImage(plan);
    std::string error;
    BoardSetupWritten written;
    ASSERT_TRUE(ApplyBoardSetup(ReadBoardSetup(first), first, box.dir(), error, &written)) << error;
    EXPECT_FALSE(written.originalKeptBefore);
    EXPECT_EQ(toolfixture::ReadBytes(written.originalBackup), first);
    EXPECT_EQ(written.originalBackup.rfind(box.path("utility/backup/original-"), 0), 0u);

    // The program's own board query now follows the image: AWBM, and the room to the byte,
    // the same figure setup gives.
    ASSERT_TRUE(QueryBoardInfo());
    EXPECT_EQ(g_logoFormat, LogoFormat::Awbm);
    award::ImageInfo info;
    ASSERT_TRUE(award::ReadImage(first, info, error));
    ASSERT_NE(award::LogoRoom(info) % 1024, 0u) << "the fixture's room is no whole number of KiB";
    EXPECT_EQ(static_cast<std::size_t>(g_logoSpace), award::LogoRoom(info));
    EXPECT_EQ(static_cast<std::size_t>(g_logoSpace), ReadBoardSetup(first).spaceBytes);

    // A second board image replaces sample.bin and the keys but never the original.
    const Bytes second = BmpLogoBoard();
    ASSERT_TRUE(ApplyBoardSetup(ReadBoardSetup(second), second, box.dir(), error, &written)) << error;
    EXPECT_TRUE(written.originalKeptBefore);
    EXPECT_EQ(toolfixture::ReadBytes(written.originalBackup), first);
    EXPECT_EQ(QDir(QString::fromStdString(box.path("utility/backup"))).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(toolfixture::ReadBytes(box.path("sample.bin")), second);
    ASSERT_TRUE(QueryBoardInfo());
    EXPECT_EQ(g_logoFormat, LogoFormat::Bmp);
    const std::string ini = box.read("Board.ini");
    EXPECT_NE(ini.find("Logo_Format = BMP   ; chosen by hand\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("VENDOR=Example\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("; the flash chip\n[FLASH]\nBACKEND=simulated\n"), std::string::npos) << ini;
}

// Setup records whose colours an AWBM board draws, as the image tells them, and the board
// query hands that to the program; a Board.ini without the key keeps the picture's palette.
TEST(BoardSetupApply, RecordsWhoseColoursTheBoardDraws)
{
    struct Case {
        const char* name;
        std::vector<toolfixture::ModulePlan> modules;
        const char* key; // LOGO_PALETTE's value; nullptr: not written
        LogoPalette palette;
        const char* line; // in the findings
    };
    for (const Case& c :
         {Case{"EpaLogoIsAnAwbmPicture", toolfixture::AwbmBoardModules(), "picture", LogoPalette::Picture,
               "Colours: the BIOS draws a logo in the picture's own colours"},
          Case{"TextSignWithCellFormEpaLogo", toolfixture::TextSignModules(true), "standard",
               LogoPalette::Standard, "Colours: the BIOS draws a logo in the 16 standard colours"},
          Case{"TextSignWithoutEpaLogo", toolfixture::TextSignModules(false), "standard",
               LogoPalette::Standard, "no EPA logo"},
          Case{"WindowsBmpBoard", {}, nullptr, LogoPalette::Picture, nullptr}}) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.copyFromProgramDir("Probekit.dll");
        box.write("Board.ini", "[BOARD]\nLOGO_PALETTE=standard\n");
        const Bytes image = c.modules.empty() ? BmpLogoBoard() : [&] {
            ImagePlan plan;
            plan.modules = c.modules;
            return MakeImage(plan);
        }();
        const BoardSetupFindings f = ReadBoardSetup(image);
        ASSERT_TRUE(f.usable) << f.refusal;
        // The colours in the user's words, the reason behind Details.
        EXPECT_EQ(Joined(f.Lines()).find("16 standard colours") != std::string::npos,
                  c.palette == LogoPalette::Standard && c.key)
            << Joined(f.Lines());
        const std::string lines = Joined(f.Lines()) + Joined(f.Details());
        if (c.line)
            EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
        else
            EXPECT_EQ(lines.find("Colours:"), std::string::npos) << lines;
        if (!c.key) {
            // A board of Windows BMP logos is not concerned: no key is written for it.
            for (const auto& [key, value] : BoardSetupKeys(f))
                EXPECT_NE(key, "LOGO_PALETTE");
            continue;
        }
        box.write("Board.ini", "");
        std::string error;
        ASSERT_TRUE(ApplyBoardSetup(f, image, box.dir(), error)) << error;
        EXPECT_NE(box.read("Board.ini").find(std::string("LOGO_PALETTE=") + c.key), std::string::npos);
        g_logoPalette = c.palette == LogoPalette::Standard ? LogoPalette::Picture : LogoPalette::Standard;
        ASSERT_TRUE(QueryBoardInfo());
        EXPECT_EQ(g_logoPalette, c.palette);
        EXPECT_EQ(BoardDrawsStandardColours(), c.palette == LogoPalette::Standard);

        // Set up before the key existed: the picture's palette, as such set-ups drew before.
        box.write("Board.ini", "[BOARD]\nSERVICE_VERSION=0xB3\nBIOS_TYPE=1\nLOGO_SPACE_CODE=0\n"
                               "LOGO_SPACE_KB=auto\nLOGO_FORMAT=AWBM\n");
        ASSERT_TRUE(QueryBoardInfo());
        EXPECT_EQ(g_logoPalette, LogoPalette::Picture);
    }
    g_logoFormat = LogoFormat::Bmp;
    g_logoPalette = LogoPalette::Picture;
    g_logoSpace = 71680;
}

// The real executable: `setup --image FILE --yes` writes, a board without a full-screen logo
// is refused with exit 1 and Board.ini unchanged, and without --image it reads the chip.
TEST(BoardSetupCommand, TheExecutableSetsUpFromAFileOrTheChip)
{
    Sandbox box;
    box.copyFromProgramDir("Probekit.dll");
    box.write("Board.ini", std::string(kIni) + "CHIP=Board/chip.bin\n");
    const auto run = [&](QStringList args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(box.dir()));
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        args.insert(1, "--program-dir");
        args.insert(2, QString::fromStdString(box.dir()));
        p.start(QString::fromStdString(BuiltProgramDir() + "/bootcrest"), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return std::make_tuple(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                               QString::fromUtf8(p.readAllStandardError()));
    };

    toolfixture::WriteBytes(box.path("nosign.bin"), NoSignBoard());
    const std::string iniBefore = box.read("Board.ini");
    auto [status, out, err] = run({"setup", "--image", QString::fromStdString(box.path("nosign.bin")), "--yes"});
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(err.contains("no module carries the AWBM form")) << err.toStdString();
    EXPECT_EQ(err.count("no module carries the AWBM form"), 1) << "said once: " << err.toStdString();
    EXPECT_FALSE(out.contains("AWBM form")) << "a refusal is not said on both outputs: " << out.toStdString();
    EXPECT_EQ(box.read("Board.ini"), iniBefore);
    EXPECT_FALSE(box.exists("sample.bin"));

    // Without --yes and without a terminal nothing is written either.
    const Bytes awbm = AwbmSignBoard();
    toolfixture::WriteBytes(box.path("awbm.bin"), awbm);
    std::tie(status, out, err) = run({"setup", "--image", QString::fromStdString(box.path("awbm.bin"))});
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(out.contains("This BIOS shows full-screen logos of 640 x 464 in 16 colours; a logo may take up to "))
        << out.toStdString();
    EXPECT_EQ(box.read("Board.ini"), iniBefore);

    std::tie(status, out, err) = run({"setup", "--image", QString::fromStdString(box.path("awbm.bin")), "--yes"});
    EXPECT_EQ(status, 0) << err.toStdString();
    EXPECT_TRUE(out.contains("Set up for a 256 KiB BIOS (record ")) << out.toStdString();
    EXPECT_EQ(toolfixture::ReadBytes(box.path("sample.bin")), awbm);
    EXPECT_NE(box.read("Board.ini").find("Logo_Format = AWBM   ; chosen by hand\nVENDOR=Example\n"),
              std::string::npos);

    // From the chip, through the flash utility: a board image that holds a BMP logo.
    box.installFakeBoard();
    const Bytes bmp = BmpLogoBoard();
    toolfixture::WriteBytes(box.path("Board/chip.bin"), bmp);
    std::tie(status, out, err) = run({"setup", "--yes", "--json"});
    EXPECT_EQ(status, 0) << err.toStdString();
    EXPECT_TRUE(out.contains("\"form\":\"BMP\"")) << out.toStdString();
    EXPECT_EQ(toolfixture::ReadBytes(box.path("sample.bin")), bmp);
    EXPECT_EQ(toolfixture::ReadBytes(box.path("Board/chip.bin")), bmp);
    EXPECT_NE(box.read("Board.ini").find("Logo_Format = BMP   ; chosen by hand\n"), std::string::npos);
}

// The shipped description belongs to the shipped simulated board's own BIOS, which shows
// Windows BMP logos.
TEST(ShippedBoard, RecordsItsOwnBios)
{
    award::BoardIni board;
    std::string error;
    ASSERT_TRUE(award::ReadBoardIni(BuiltProgramDir() + "/Board.ini", board, error)) << error;
    ASSERT_TRUE(board.bios) << "Board.ini carries no BIOS record";
    const Bytes image = toolfixture::ReadBytes(BuiltProgramDir() + "/Board/flash.rom");
    award::ImageInfo info;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    EXPECT_TRUE(board.bios->SameBios(award::RecordBios(image, info)))
        << "write " << award::FormatBiosSum(award::RecordBios(image, info).sum) << " into tools/probekit/Board.ini";
    EXPECT_EQ(board.biosLogo, award::LogoForm::Bmp);
}

// Setup tells of the small logo too: its size and colours in the findings, the module behind
// Details.
TEST(BoardSetupFindings, TellOfTheEpaLogo)
{
    const BoardSetupFindings awbm = ReadBoardSetup(AwbmSignBoard());
    ASSERT_TRUE(awbm.usable) << awbm.refusal;
    EXPECT_NE(Joined(awbm.Lines()).find("(the EPA logo): 136 x 84 in 16 colours of its own."), std::string::npos)
        << Joined(awbm.Lines());
    EXPECT_NE(Joined(awbm.Details()).find("EPA logo: module 4002h AwardBmp.bmp"), std::string::npos)
        << Joined(awbm.Details());
    // A Windows BMP in module 4002h is of neither form: named and left alone.
    const BoardSetupFindings bmp = ReadBoardSetup(BmpLogoBoard());
    EXPECT_NE(Joined(bmp.Lines()).find("of a form the program does not read; it is left alone"), std::string::npos)
        << Joined(bmp.Lines());
}
