// Romlock.exe and WinFlash.exe run as the program runs them: copies in the utility folder
// of a temporary program directory, started there with an argument vector. The simulated
// chip is made from the board image the build writes; flashrom cases use a stand-in that
// can fail on purpose (fake_flashrom.cpp) and, where installed, the real dummy programmer.

#include "awardrom.h"
#include "toolfixture.h"

#include <gtest/gtest.h>
#include <thread>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using award::Bytes;
using toolfixture::ReadBytes;
using toolfixture::RunResult;
using toolfixture::TempDir;
using toolfixture::WriteBytes;

const std::string kBoardRom = std::string(BOOTCREST_PROGRAM_DIR) + "/Board/flash.rom";

bool OneLine(const std::string& text)
{
    return !text.empty() && text.find('\n') == text.size() - 1;
}

std::string FlashromPath()
{
    for (const char* p : {"/usr/sbin/flashrom", "/usr/bin/flashrom", "/sbin/flashrom"})
        if (::access(p, X_OK) == 0)
            return p;
    return {};
}

// The board's image with a full-screen logo added: a valid image that differs from the
// chip, so that a refusal that still programmed would show.
Bytes WithLogo(const Bytes& image)
{
    award::ImageInfo info;
    std::string error;
    EXPECT_TRUE(award::ReadImage(image, info, error)) << error;
    std::vector<Bytes> modules = award::ChainModules(image, info);
    modules.push_back(
        award::MakeModule(award::kLogoId, "logo.bmp", toolfixture::MakeBmp(640, 480, 8, 2)));
    Bytes out = image;
    EXPECT_TRUE(award::RewriteChain(out, info, modules, error)) << error;
    return out;
}

// A temporary program directory with the two tools in utility/, the board's image in
// Board/flash.rom and a Board.ini holding `ini`.
class Board {
public:
    explicit Board(const std::string& ini = "[BOARD]\nSERVICE_VERSION=0xB3\n")
    {
        fs::create_directories(m_dir.Path() / "utility");
        fs::create_directories(m_dir.Path() / "Board");
        for (const std::string& tool :
             {std::string(ROMLOCK_EXE), std::string(WINFLASH_EXE), std::string(FLASHCHIP_EXE)}) {
            const fs::path target = m_dir.Path() / "utility" / fs::path(tool).filename();
            fs::copy_file(tool, target);
            fs::permissions(target, fs::perms::owner_all);
        }
        fs::copy_file(kBoardRom, File("Board/flash.rom"));
        WriteIni(ini);
    }

    void WriteIni(const std::string& ini) const
    {
        WriteBytes(File("Board.ini"), Bytes(ini.begin(), ini.end()));
    }

    std::string File(const std::string& relative) const { return m_dir.File(relative); }
    bool Exists(const std::string& relative) const { return fs::exists(File(relative)); }

    RunResult Romlock(const std::vector<std::string>& args) const
    {
        return toolfixture::Run(File("utility/Romlock.exe"), args, File("utility"));
    }
    RunResult WinFlash(const std::vector<std::string>& args) const
    {
        return toolfixture::Run(File("utility/WinFlash.exe"), args, File("utility"));
    }
    RunResult Save() const { return WinFlash({"virtual.bin", "old.bin", "/Pn", "/Sy", "/E", "/Exit"}); }
    RunResult Program(const std::string& image = "old.bin") const
    {
        return WinFlash({image, "/Py", "/Sn", "/Exit"});
    }

    Bytes Chip() const { return ReadBytes(File("Board/chip.bin")); }
    std::string State() const
    {
        const Bytes b = ReadBytes(File("Board/chip.bin.wp"));
        return std::string(b.begin(), b.end());
    }

    // The backups' names, sorted.
    std::vector<std::string> Backups() const
    {
        std::vector<std::string> names;
        if (Exists("utility/backup"))
            for (const auto& e : fs::directory_iterator(File("utility/backup")))
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    TempDir m_dir;
};

} // namespace

TEST(SimulatedChip, IsMadeFromTheBoardImageAtFirstUseAndStartsProtected)
{
    Board board;
    ASSERT_FALSE(board.Exists("Board/chip.bin"));
    const RunResult save = board.Save();
    ASSERT_EQ(save.status, 0) << save.err;
    EXPECT_EQ(board.Chip(), ReadBytes(kBoardRom));
    EXPECT_EQ(board.State(), "protected\n");
    EXPECT_EQ(ReadBytes(board.File("utility/old.bin")), ReadBytes(kBoardRom));
    EXPECT_FALSE(board.Exists("utility/virtual.bin")) << "the save neither needs nor makes it";
    EXPECT_TRUE(board.Backups().empty()) << "saving programs nothing, so keeps no backup";
}

TEST(SimulatedChip, WithoutChipOrBoardImageTheToolsFailAndMakeNothing)
{
    Board board;
    fs::remove(board.File("Board/flash.rom"));
    for (const RunResult& r : {board.Romlock({"d"}), board.Save()}) {
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(OneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find("Board/chip.bin"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(board.Exists("Board/chip.bin"));
    EXPECT_FALSE(board.Exists("utility/old.bin"));
}

TEST(SimulatedChip, AChipFileOfNoChipSizeIsNeitherSavedNorProgrammed)
{
    Board board;
    const Bytes odd(1000, 0xFF);
    WriteBytes(board.File("Board/chip.bin"), odd);
    ASSERT_EQ(board.Romlock({"d"}).status, 0);
    WriteBytes(board.File("utility/old.bin"), ReadBytes(kBoardRom));
    for (const RunResult& r : {board.Save(), board.Program()}) {
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(OneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find("not the size of a flash chip"), std::string::npos) << r.err;
    }
    EXPECT_EQ(board.Chip(), odd);
    EXPECT_EQ(ReadBytes(board.File("utility/old.bin")), ReadBytes(kBoardRom));
}

TEST(Romlock, SwitchesTheProtectionOffAndOn)
{
    Board board;
    const RunResult off = board.Romlock({"d"});
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(board.State(), "unprotected\n");
    const RunResult on = board.Romlock({"E"});
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(board.State(), "protected\n");
    EXPECT_EQ(board.Chip(), ReadBytes(kBoardRom));
}

TEST(Romlock, AnUnknownStateWordCountsAsProtected)
{
    Board board;
    ASSERT_EQ(board.Romlock({"d"}).status, 0);
    WriteBytes(board.File("utility/old.bin"), WithLogo(ReadBytes(kBoardRom)));
    for (const char* word : {"", "Unprotected", "garbage\n"}) {
        const std::string text = word;
        WriteBytes(board.File("Board/chip.bin.wp"), Bytes(text.begin(), text.end()));
        const RunResult r = board.Program();
        EXPECT_EQ(r.status, 1) << "state \"" << word << '"';
        EXPECT_NE(r.err.find("write-protected"), std::string::npos) << r.err;
    }
    EXPECT_EQ(board.Chip(), ReadBytes(kBoardRom));
}

TEST(Romlock, WrongCommandLinesGetUsageAndChangeNothing)
{
    Board board;
    ASSERT_EQ(board.Romlock({"d"}).status, 0);
    const std::vector<std::vector<std::string>> lines = {{}, {"x"}, {"dd"}, {"d", "e"}, {"/d"}};
    for (const auto& args : lines) {
        const RunResult r = board.Romlock(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_TRUE(OneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find("usage"), std::string::npos) << r.err;
    }
    EXPECT_EQ(board.State(), "unprotected\n");
}

TEST(FlashConfig, ValuesThatCannotBeUnderstoodAreErrors)
{
    const char* inis[] = {
        "[FLASH]\nBACKEND=tape\n",
        "[FLASH]\nBACKEND=flashrom\n",
        "[FLASH]\nWRITE_PROTECT=maybe\n",
        "[FLASH]\nCHIP=\n",
    };
    for (const char* ini : inis) {
        Board board(ini);
        for (const RunResult& r : {board.Romlock({"d"}), board.Save()}) {
            EXPECT_EQ(r.status, 1) << ini;
            EXPECT_TRUE(OneLine(r.err)) << r.err;
            EXPECT_NE(r.err.find("Board.ini"), std::string::npos) << r.err;
        }
        EXPECT_FALSE(board.Exists("Board/chip.bin")) << ini;
    }
}

TEST(FlashConfig, ABoardIniThatCannotBeReadIsAnErrorAndAMissingOneTheDefault)
{
    Board board;
    fs::remove(board.File("Board.ini"));
    fs::create_directories(board.File("Board.ini"));
    const RunResult r = board.Romlock({"d"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("Board.ini: cannot be read"), std::string::npos) << r.err;
    EXPECT_FALSE(board.Exists("Board/chip.bin"));
    fs::remove(board.File("Board.ini"));
    ASSERT_EQ(board.Romlock({"d"}).status, 0);
    EXPECT_EQ(board.State(), "unprotected\n");
}

TEST(FlashConfig, ChipAndSeedMayBeMoved)
{
    Board board("[FLASH]\nbackend = Simulated\nchip=store/rom.bin\nSEED=Board/flash.rom\n");
    fs::create_directories(board.File("store"));
    ASSERT_EQ(board.Romlock({"d"}).status, 0);
    EXPECT_EQ(ReadBytes(board.File("store/rom.bin")), ReadBytes(kBoardRom));
    EXPECT_FALSE(board.Exists("Board/chip.bin"));
    const Bytes image = WithLogo(ReadBytes(kBoardRom));
    WriteBytes(board.File("utility/old.bin"), image);
    ASSERT_EQ(board.Program().status, 0);
    EXPECT_EQ(ReadBytes(board.File("store/rom.bin")), image);
}

// With root's rights, a Board.ini that a user may change chooses no file root writes and no
// program root runs: not the simulated chip, not flashrom's dummy programmer (it writes an
// image file), not a FLASHROM of the user's. The same settings in a file only root may
// change are taken.
TEST(FlashConfig, WithRootsRightsAUsersBoardIniChoosesNoFileOrProgram)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the tools as root with a file another user owns";
    const uid_t nobody = 65534;
    const struct {
        const char* what;
        std::string ini;
        bool usersFile;       // owned by another user; else root's, writable by its group
        const char* refusal;  // nullptr: the settings are taken
    } cases[] = {
        {"simulated chip", "[FLASH]\nBACKEND=simulated\n", true, "only a real chip"},
        {"group may write", "[FLASH]\nBACKEND=simulated\n", false, "only a real chip"},
        {"dummy programmer", "[FLASH]\nBACKEND=flashrom\nPROGRAMMER=dummy:image=/etc/x\n", true,
         "dummy programmer is not used"},
        {"user's flashrom", "[FLASH]\nBACKEND=flashrom\nPROGRAMMER=internal\nFLASHROM=@/evil\n", true,
         "is run only when it is a full path to a program"},
        {"relative flashrom", "[FLASH]\nBACKEND=flashrom\nPROGRAMMER=internal\nFLASHROM=evil\n", true,
         "is run only when it is a full path to a program"},
        {"system's flashrom", "[FLASH]\nBACKEND=flashrom\nPROGRAMMER=internal\nFLASHROM=/bin/false\n",
         true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        std::string ini = c.ini;
        if (const std::size_t at = ini.find('@'); at != std::string::npos)
            ini.replace(at, 1, board.File(""));
        board.WriteIni(ini);
        WriteBytes(board.File("evil"), Bytes{'#', '!'});
        ASSERT_EQ(::chmod(board.File("evil").c_str(), 0755), 0);
        ASSERT_EQ(::chown(board.File("evil").c_str(), nobody, nobody), 0);
        if (c.usersFile)
            ASSERT_EQ(::chown(board.File("Board.ini").c_str(), nobody, nobody), 0);
        else
            ASSERT_EQ(::chmod(board.File("Board.ini").c_str(), 0664), 0);
        for (const RunResult& r : {board.Romlock({"d"}), board.Save()}) {
            if (c.refusal) {
                EXPECT_EQ(r.status, 1);
                EXPECT_TRUE(OneLine(r.err)) << r.err;
                EXPECT_NE(r.err.find("may be changed by a user"), std::string::npos) << r.err;
                EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
            } else {
                EXPECT_EQ(r.err.find("may be changed by a user"), std::string::npos) << r.err;
            }
        }
        EXPECT_FALSE(board.Exists("Board/chip.bin"));
        EXPECT_FALSE(board.Exists("utility/old.bin"));
    }
    // The same simulated chip in root's own Board.ini is worked on.
    Board board("[FLASH]\nBACKEND=simulated\n");
    EXPECT_EQ(board.Romlock({"d"}).status, 0);
}

TEST(WinFlash, ProgramsACheckedImageAfterKeepingABackup)
{
    Board board;
    ASSERT_EQ(board.Romlock({"d"}).status, 0);
    const Bytes before = ReadBytes(kBoardRom);
    const Bytes image = WithLogo(before);
    WriteBytes(board.File("utility/old.bin"), image);
    const RunResult r = board.Program();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(board.Chip(), image);
    const auto backups = board.Backups();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(ReadBytes(board.File("utility/backup/" + backups[0])), before);
    EXPECT_NE(r.out.find(backups[0]), std::string::npos) << "it says where the backup is";
    EXPECT_EQ(board.State(), "unprotected\n") << "locking again is Romlock's job";
}

TEST(WinFlash, AbsoluteImagePathsAreFilesNotSwitches)
{
    Board board;
    ASSERT_EQ(board.Romlock({"d"}).status, 0);
    const Bytes image = WithLogo(ReadBytes(kBoardRom));
    WriteBytes(board.File("new.bin"), image);
    ASSERT_EQ(board.WinFlash({"/Exit", "/sn", board.File("new.bin"), "/PY"}).status, 0);
    EXPECT_EQ(board.Chip(), image);
}

TEST(WinFlash, BackupsNeverReplaceAnEarlierOne)
{
    Board board;
    ASSERT_EQ(board.Romlock({"d"}).status, 0);
    // Every name the next seconds could give is taken already.
    fs::create_directories(board.File("utility/backup"));
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> taken;
    for (std::time_t t = now - 2; t <= now + 30; ++t) {
        std::tm local{};
        ::localtime_r(&t, &local);
        char name[32];
        std::strftime(name, sizeof name, "%Y%m%d-%H%M%S.bin", &local);
        taken.push_back(name);
        const std::string marker = std::string("earlier ") + name;
        WriteBytes(board.File("utility/backup/" + taken.back()), Bytes(marker.begin(), marker.end()));
    }
    const Bytes first = ReadBytes(kBoardRom);
    const Bytes second = WithLogo(first);
    WriteBytes(board.File("utility/old.bin"), second);
    ASSERT_EQ(board.Program().status, 0);
    ASSERT_EQ(board.Program().status, 0) << "programming the same image again";
    for (const std::string& name : taken) {
        const Bytes b = ReadBytes(board.File("utility/backup/" + name));
        EXPECT_EQ(std::string(b.begin(), b.end()), "earlier " + name);
    }
    std::vector<std::string> fresh;
    for (const std::string& name : board.Backups())
        if (std::find(taken.begin(), taken.end(), name) == taken.end())
            fresh.push_back(name);
    ASSERT_EQ(fresh.size(), 2u);
    std::vector<Bytes> contents;
    for (const std::string& name : fresh)
        contents.push_back(ReadBytes(board.File("utility/backup/" + name)));
    // Each run kept the chip as it found it, and the names sort in the order made.
    EXPECT_EQ(contents, (std::vector<Bytes>{first, second}));
}

TEST(WinFlash, OtherSwitchCombinationsGetUsageAndTouchNothing)
{
    Board board;
    WriteBytes(board.File("utility/old.bin"), WithLogo(ReadBytes(kBoardRom)));
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"old.bin"},
        {"old.bin", "/Py", "/Sn"},
        {"old.bin", "/Py", "/Sy", "/Exit"},
        {"old.bin", "/Py", "/Sn", "/Exit", "/Exit"},
        {"old.bin", "/Py", "/Sn", "/Exit", "/Q"},
        {"old.bin", "new.bin", "/Py", "/Sn", "/Exit"},
        {"virtual.bin", "old.bin", "/Pn", "/Sy", "/Exit"},
        {"old.bin", "/Pn", "/Sy", "/E", "/Exit"},
        {"virtual.bin", "old.bin", "/Pn", "/Sy", "/E", "/Exit", "/Py"},
    };
    for (const auto& args : lines) {
        const RunResult r = board.WinFlash(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_TRUE(OneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find("usage"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(board.Exists("Board/chip.bin"));
    EXPECT_TRUE(board.Backups().empty());
}

// The refusals: each leaves the chip as it was and keeps no backup.
namespace {

// Offset of module `k` of the board image's chain.
award::ModuleHeader Module(const Bytes& image, std::size_t k)
{
    award::ImageInfo info;
    std::string error;
    EXPECT_TRUE(award::ReadImage(image, info, error)) << error;
    return info.modules.at(k).header;
}

void FixHeaderSum(Bytes& image, std::size_t offset)
{
    const std::size_t size = image[offset];
    image[offset + 1] = award::ByteSum(award::ByteView(image).subspan(offset + 2, size));
}

struct Refusal {
    const char* name;
    std::function<void(Bytes&)> spoil;   // applied to a valid image that differs from the chip
    bool unlock;
    const char* reason;                  // part of the message
};

const Refusal kRefusals[] = {
    {"OneByteShort", [](Bytes& b) { b.pop_back(); }, true, "bytes but the chip holds"},
    {"OneByteLong", [](Bytes& b) { b.push_back(0xFF); }, true, "bytes but the chip holds"},
    {"ImageOfASmallerChip",
     [](Bytes& b) { b = toolfixture::MakeImage({.size = 128 * 1024}); }, true,
     "bytes but the chip holds"},
    {"NoResetVector", [](Bytes& b) { b[b.size() - 16] = 0x90; }, true, "not a valid Award"},
    {"NoMrbMark", [](Bytes& b) { b[b.size() - 11] = 'X'; }, true, "older layout"},
    {"NoBootBlockText",
     [](Bytes& b) {
         const std::string text(award::kBootBlockText);
         auto at = std::search(b.begin(), b.end(), text.begin(), text.end());
         ASSERT_NE(at, b.end());
         at[6] = 'X'; // "Award XootBlock BIOS": the text is matched in any case, so change a letter
     },
     true, "not a valid Award"},
    {"HeaderChecksumOfALaterModule",
     [](Bytes& b) { b[Module(b, 2).offset + 1] ^= 0x01; }, true, "does not check out"},
    {"ModuleCrc",
     [](Bytes& b) {
         const award::ModuleHeader h = Module(b, 1);
         b[h.offset + 0x16 + h.name.size()] ^= 0x01;
         FixHeaderSum(b, h.offset);
     },
     true, "does not check out"},
    {"CompressedData",
     [](Bytes& b) {
         const award::ModuleHeader h = Module(b, 2);
         b[h.DataOffset() + h.compressedSize / 2] ^= 0x10;
     },
     true, "does not check out"},
    // A wrong sum after a later module of a two-bytes-each chain (after the first module a
    // byte that is not the sum is kept as opaque, as sound images have it).
    {"TrailerSum",
     [](Bytes& b) {
         b = toolfixture::MakeImage({.layout = award::TrailerLayout::TwoBytes});
         b[Module(b, 1).End() + 1] ^= 0x01;
     },
     true, "does not check out"},
    {"LogoCrc",
     [](Bytes& b) {
         award::ImageInfo info;
         std::string error;
         ASSERT_TRUE(award::ReadImage(b, info, error));
         const award::ModuleHeader h = info.Find(award::kLogoId)->header;
         b[h.offset + 0x16 + h.name.size() + 1] ^= 0x80;
         FixHeaderSum(b, h.offset);
     },
     true, "does not check out"},
    {"WriteProtectedChip", [](Bytes&) {}, false, "write-protected"},
    // The board's chip carries the compressed-area checksum; an image edited without
    // refreshing it would stop the board at power-on.
    {"AreaChecksumNotRefreshed",
     [](Bytes& b) {
         award::ImageInfo info;
         std::string error;
         ASSERT_TRUE(award::ReadImage(b, info, error));
         ASSERT_TRUE(info.CarriesAreaChecksum());
         b[info.areaChecksum->offset] ^= 0x01;
     },
     true, "does not carry the compressed-area checksum"},
    {"ImageWithoutAreaChecksum", [](Bytes& b) { b = toolfixture::MakeImage({}); }, true,
     "does not carry the compressed-area checksum"},
    {"OlderLayout",
     [](Bytes& b) {
         toolfixture::ImagePlan plan;
         plan.olderLayout = true;
         b = toolfixture::MakeImage(plan);
     },
     true, "shows no full-screen logo"},
};

// Names the case in test listings.
[[maybe_unused]] void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.name; }

class WinFlashRefuses : public ::testing::TestWithParam<Refusal> {};

} // namespace

TEST_P(WinFlashRefuses, ChangingNothing)
{
    const Refusal& c = GetParam();
    Board board;
    if (c.unlock)
        ASSERT_EQ(board.Romlock({"d"}).status, 0);
    else
        ASSERT_EQ(board.Save().status, 0) << "makes the chip, still protected";
    Bytes image = WithLogo(ReadBytes(kBoardRom));
    c.spoil(image);
    WriteBytes(board.File("utility/old.bin"), image);
    const RunResult r = board.Program();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(board.Chip(), ReadBytes(kBoardRom));
    EXPECT_TRUE(board.Backups().empty());
    EXPECT_EQ(ReadBytes(board.File("utility/old.bin")), image) << "the image is left alone";
}

INSTANTIATE_TEST_SUITE_P(Images, WinFlashRefuses, ::testing::ValuesIn(kRefusals),
                         [](const auto& p) { return std::string(p.param.name); });

// flashrom through the stand-in, which can fail on purpose.
namespace {

// A programmer string a shell would act on: it must reach flashrom as one argument.
const std::string kOddProgrammer = "dummy:x=1;touch pwned $(touch pwned2) 'q'";

class FakeFlashrom : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(board.File("bin"));
        fs::copy_file(FAKE_FLASHROM, board.File("bin/flashrom"));
        fs::permissions(board.File("bin/flashrom"), fs::perms::owner_all);
        fs::copy_file(kBoardRom, board.File("bin/fake_flashrom.chip"));
        UseIni(true);
    }

    void UseIni(bool writeProtect)
    {
        board.WriteIni("[BOARD]\nSERVICE_VERSION=0xB3\n[FLASH]\nBACKEND=flashrom\nPROGRAMMER=" +
                       kOddProgrammer + "\nFLASHROM=" + board.File("bin/flashrom") +
                       "\nWRITE_PROTECT=" + (writeProtect ? "yes" : "no") + "\n");
    }

    void Fault(const std::string& word) const
    {
        WriteBytes(board.File("bin/fake_flashrom.fault"), Bytes(word.begin(), word.end()));
    }

    Bytes Chip() const { return ReadBytes(board.File("bin/fake_flashrom.chip")); }

    // The operations flashrom was asked for, "-p PROGRAMMER" checked and left out.
    std::vector<std::string> Calls() const
    {
        const Bytes b = ReadBytes(board.File("bin/fake_flashrom.log"));
        std::vector<std::string> calls;
        std::string text(b.begin(), b.end()), line;
        for (char ch : text) {
            if (ch != '\n') {
                line += ch;
                continue;
            }
            const std::string prefix = "-p\t" + kOddProgrammer + "\t";
            EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
            std::string op = line.substr(std::min(prefix.size(), line.size()));
            calls.push_back(op.substr(0, op.find('\t')));
            line.clear();
        }
        return calls;
    }

    Board board;
};

} // namespace

TEST_F(FakeFlashrom, TheRoadRunsFlashromWithArgumentVectors)
{
    const Bytes image = WithLogo(ReadBytes(kBoardRom));
    ASSERT_EQ(board.Romlock({"d"}).status, 0);
    ASSERT_EQ(board.Save().status, 0);
    EXPECT_EQ(ReadBytes(board.File("utility/old.bin")), ReadBytes(kBoardRom));
    WriteBytes(board.File("utility/old.bin"), image);
    const RunResult program = board.Program();
    ASSERT_EQ(program.status, 0) << program.err;
    ASSERT_EQ(board.Romlock({"e"}).status, 0);
    EXPECT_EQ(Chip(), image);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"--wp-disable", "-r", "-r", "--wp-status", "-w",
                                                  "-r", "--wp-enable"}));
    for (const char* name : {"pwned", "pwned2"}) {
        EXPECT_FALSE(board.Exists(name));
        EXPECT_FALSE(board.Exists(std::string("utility/") + name));
    }
    EXPECT_EQ(board.Backups().size(), 1u);
}

TEST_F(FakeFlashrom, AProtectedChipIsNotWritten)
{
    ASSERT_EQ(board.Romlock({"e"}).status, 0);
    WriteBytes(board.File("utility/old.bin"), WithLogo(ReadBytes(kBoardRom)));
    const RunResult r = board.Program();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("write-protected"), std::string::npos) << r.err;
    EXPECT_EQ(Chip(), ReadBytes(kBoardRom));
    EXPECT_TRUE(board.Backups().empty());
    const auto calls = Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "-w"), 0);
}

TEST_F(FakeFlashrom, FailuresAreOneLineAndKeepTheBackup)
{
    struct Case {
        const char* fault;
        int status;
        const char* reason;
    } cases[] = {
        {"fail-write", 1, "could not erase or write the chip (status 2)"},
        {"corrupt-write", 3, "does not read back as old.bin (first difference at 0x20000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        fs::remove_all(board.File("utility/backup"));
        fs::copy_file(kBoardRom, board.File("bin/fake_flashrom.chip"),
                      fs::copy_options::overwrite_existing);
        Fault(c.fault);
        WriteBytes(board.File("utility/old.bin"), WithLogo(ReadBytes(kBoardRom)));
        const RunResult r = board.Program();
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(OneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        const auto backups = board.Backups();
        ASSERT_EQ(backups.size(), 1u);
        EXPECT_NE(r.err.find("backup/" + backups[0]), std::string::npos) << r.err;
        EXPECT_EQ(ReadBytes(board.File("utility/backup/" + backups[0])), ReadBytes(kBoardRom));
    }
}

TEST_F(FakeFlashrom, AChipThatCannotBeReadIsNeitherSavedNorProgrammed)
{
    Fault("fail-read");
    WriteBytes(board.File("utility/old.bin"), WithLogo(ReadBytes(kBoardRom)));
    for (const RunResult& r : {board.Save(), board.Program()}) {
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(OneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find("reading the chip failed"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Chip(), ReadBytes(kBoardRom));
    EXPECT_TRUE(board.Backups().empty());
}

TEST_F(FakeFlashrom, WithoutWriteProtectionSupportRomlockSaysSoAndRunsNothing)
{
    UseIni(false);
    for (const char* arg : {"d", "e"}) {
        const RunResult r = board.Romlock({arg});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("nothing to do"), std::string::npos) << r.out;
    }
    EXPECT_TRUE(Calls().empty());
}

TEST_F(FakeFlashrom, AMissingFlashromIsOneLine)
{
    fs::remove(board.File("bin/flashrom"));
    const RunResult r = board.Save();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("could not be started"), std::string::npos) << r.err;
    EXPECT_FALSE(board.Exists("utility/old.bin"));
}

TEST(RealFlashrom, DummyChipIsSavedProgrammedAndGuarded)
{
    if (FlashromPath().empty())
        GTEST_SKIP() << "flashrom is not installed";
    // A relative image= is taken from the program directory.
    Board board("[FLASH]\nBACKEND=flashrom\n"
                "PROGRAMMER=dummy:emulate=VARIABLE_SIZE,size=262144,image=Board/chip.bin\n");
    fs::copy_file(kBoardRom, board.File("Board/chip.bin"));
    const Bytes image = WithLogo(ReadBytes(kBoardRom));
    ASSERT_EQ(board.Save().status, 0);
    EXPECT_EQ(ReadBytes(board.File("utility/old.bin")), ReadBytes(kBoardRom));
    WriteBytes(board.File("utility/old.bin"), Bytes(image.begin(), image.end() - 1024));
    EXPECT_EQ(board.Program().status, 1);
    EXPECT_EQ(board.Chip(), ReadBytes(kBoardRom));
    WriteBytes(board.File("utility/old.bin"), image);
    const RunResult r = board.Program();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(board.Chip(), image);
    ASSERT_EQ(board.Backups().size(), 1u);
    EXPECT_EQ(ReadBytes(board.File("utility/backup/" + board.Backups()[0])), ReadBytes(kBoardRom));
}

TEST(RealFlashrom, RomlockSwitchesProtectionWhereTheBoardAllowsIt)
{
    if (FlashromPath().empty())
        GTEST_SKIP() << "flashrom is not installed";
    // The dummy programmer emulates write protection on this 16 MiB chip (within one run).
    Board board("[FLASH]\nBACKEND=flashrom\nPROGRAMMER=dummy:emulate=W25Q128FV\nWRITE_PROTECT=yes\n");
    for (const char* arg : {"d", "e"}) {
        const RunResult r = board.Romlock({arg});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        EXPECT_NE(r.out.find(std::string("is ") + (arg[0] == 'd' ? "off" : "on")), std::string::npos)
            << r.out;
    }
    // A programmer flashrom cannot open is one line, with flashrom's own last words.
    board.WriteIni("[FLASH]\nBACKEND=flashrom\nPROGRAMMER=nosuchprogrammer\nWRITE_PROTECT=yes\n");
    const RunResult r = board.Romlock({"d"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("disabling the write protection failed: flashrom ended with status 1"),
              std::string::npos)
        << r.err;
}

// Every layout real images show: the chip's own content, saved, programs back; an edited
// image is programmed and reads back.
class WinFlashRealLayouts : public ::testing::TestWithParam<toolfixture::RealLayout> {};

TEST_P(WinFlashRealLayouts, ProgramsWhatWasSavedAndWhatWasEdited)
{
    Board board;
    const Bytes original = toolfixture::MakeImage(GetParam().plan);
    WriteBytes(board.File("Board/flash.rom"), original);
    ASSERT_EQ(board.Romlock({"d"}).status, 0);
    RunResult r = board.Save();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(board.File("utility/old.bin")), original);
    r = board.Program();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(board.Chip(), original);

    const Bytes edited = WithLogo(original);
    ASSERT_NE(edited, original);
    WriteBytes(board.File("utility/new.bin"), edited);
    r = board.Program("new.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(board.Chip(), edited);
    r = board.Save();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(board.File("utility/old.bin")), edited);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WinFlashRealLayouts, ::testing::ValuesIn(toolfixture::RealLayouts()),
                         [](const auto& p) { return std::string(p.param.name); });

namespace {

// Every file under `dir` with its size and content, to show a folder was not written.
std::map<std::string, Bytes> Listing(const fs::path& dir)
{
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        files[e.path().string()] = e.is_regular_file() ? ReadBytes(e.path().string()) : Bytes{};
    return files;
}

// The state folder named by the switch, or by the environment as the program sets it.
enum class StateBy { Switch, Environment };

class StateFolder : public ::testing::TestWithParam<StateBy> {
protected:
    void TearDown() override { ::unsetenv("BOOTCREST_STATE_DIR"); }

    std::vector<std::string> With(std::vector<std::string> args) const
    {
        if (GetParam() == StateBy::Switch)
            args.insert(args.begin(), "/State:" + state.Path().string());
        else
            ::setenv("BOOTCREST_STATE_DIR", state.Path().c_str(), 1);
        return args;
    }

    Board board;
    TempDir state;
    TempDir work;
};

} // namespace

TEST_P(StateFolder, HoldsTheChipTheBoardAndTheBackupsAndTheProgramDirectoryIsNotWritten)
{
    // The state folder's Board.ini moves the chip; the program directory's is not read.
    board.WriteIni("[FLASH]\nCHIP=nowhere/chip.bin\n");
    WriteBytes(state.File("Board.ini"), Bytes{'[', 'F', 'L', 'A', 'S', 'H', ']', '\n'});
    const auto before = Listing(board.File(""));
    const std::string oldBin = work.File("old.bin");

    RunResult r = board.Romlock(With({"d"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(state.File("Board/chip.bin")), ReadBytes(kBoardRom))
        << "the user's chip is made from the shipped seed";
    r = board.WinFlash(With({"virtual.bin", oldBin, "/Pn", "/Sy", "/E", "/Exit"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes image = WithLogo(ReadBytes(oldBin));
    WriteBytes(oldBin, image);
    r = board.WinFlash(With({oldBin, "/Py", "/Sn", "/Exit"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(state.File("Board/chip.bin")), image);
    ASSERT_TRUE(fs::exists(state.File("utility/backup")));
    EXPECT_EQ(std::distance(fs::directory_iterator(state.File("utility/backup")), {}), 1);
    EXPECT_EQ(Listing(board.File("")), before);
}

TEST_P(StateFolder, WithoutABoardIniThereTheProgramDirectorysIsRead)
{
    board.WriteIni("[FLASH]\nBACKEND=nonsense\n");
    const RunResult r = board.Romlock(With({"d"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(board.File("Board.ini")), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Tools, StateFolder, ::testing::Values(StateBy::Switch, StateBy::Environment),
                         [](const auto& param) {
                             return param.param == StateBy::Switch ? "Switch" : "Environment";
                         });

namespace {

constexpr uid_t kNobody = 65534;

// Everything under `dir` as it is: each name with its kind, owner, mode, link target and
// content, so that any change a run makes shows.
std::map<std::string, std::string> Snapshot(const fs::path& dir)
{
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st{};
        ::lstat(e.path().c_str(), &st);
        std::string what = std::to_string(st.st_uid) + ":" + std::to_string(st.st_mode);
        if (S_ISLNK(st.st_mode))
            what += " -> " + fs::read_symlink(e.path()).string();
        else if (S_ISREG(st.st_mode)) {
            const Bytes b = ReadBytes(e.path().string());
            what += " " + std::string(b.begin(), b.end());
        }
        all[e.path().string()] = what;
    }
    return all;
}

} // namespace

// Run as root, the tools work on no folder a user may change: a state folder owned by another
// user, holding links to root's folders, a set-user-ID file of the user's, and no Board.ini,
// is refused by every command line (named by the switch or the environment), and nothing
// there or behind the links changes. The privileged step takes no folder at all.
TEST(StateFolder, RunAsRootAUsersStateFolderIsRefusedAndNothingChanges)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the tools as root on another user's folder";
    Board board;
    TempDir state, roots;
    fs::create_directories(state.Path() / "utility");
    fs::create_directories(roots.Path() / "chips");
    fs::create_directories(roots.Path() / "backups");
    fs::create_directory_symlink(roots.Path() / "chips", state.Path() / "Board");
    fs::create_directory_symlink(roots.Path() / "backups", state.Path() / "utility/backup");
    WriteBytes(state.File("mine"), Bytes{'#', '!', 'x'});
    ASSERT_EQ(::chmod(state.File("mine").c_str(), 04755), 0);
    fs::create_symlink(state.File("mine"), state.Path() / "utility/old.bin");
    for (const auto& e : fs::recursive_directory_iterator(state.Path()))
        ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(state.Path().c_str(), kNobody, kNobody), 0);
    const auto before = Snapshot(state.Path());
    const auto rootsBefore = Snapshot(roots.Path());
    const auto programBefore = Snapshot(board.File(""));

    const std::string oldBin = state.File("utility/old.bin");
    const std::vector<std::vector<std::string>> winflash = {
        {"virtual.bin", oldBin, "/Pn", "/Sy", "/E", "/Exit"}, {oldBin, "/Py", "/Sn", "/Exit"}};
    for (bool bySwitch : {true, false}) {
        SCOPED_TRACE(bySwitch ? "/State:" : "BOOTCREST_STATE_DIR");
        const std::string sw = "/State:" + state.Path().string();
        if (!bySwitch)
            ::setenv("BOOTCREST_STATE_DIR", state.Path().c_str(), 1);
        std::vector<RunResult> runs;
        for (const char* op : {"d", "e", "s"})
            runs.push_back(board.Romlock(bySwitch ? std::vector<std::string>{sw, op} : std::vector<std::string>{op}));
        for (std::vector<std::string> args : winflash) {
            if (bySwitch)
                args.insert(args.begin(), sw);
            runs.push_back(board.WinFlash(args));
        }
        ::unsetenv("BOOTCREST_STATE_DIR");
        for (const RunResult& r : runs) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_TRUE(OneLine(r.err)) << r.err;
            EXPECT_NE(r.err.find("only root may change"), std::string::npos) << r.err;
        }
    }
    // The privileged step, started there with that folder in its environment, finds no
    // settings of root's for a real chip and does nothing either.
    const RunResult step = toolfixture::Run(board.File("utility/FlashChip.exe"), {"read"}, state.Path().string());
    EXPECT_EQ(step.status, 1) << step.err;
    EXPECT_EQ(Snapshot(state.Path()), before);
    EXPECT_EQ(Snapshot(roots.Path()), rootsBefore);
    EXPECT_EQ(Snapshot(board.File("")), programBefore);
}

namespace {

// A real chip for a user: root's program directory (the tools, a Board.ini only root may
// change naming the programmer and a flashrom stand-in in a folder only root may change),
// and the user's state folder, whose Board.ini sends the tools through an elevation command.
// The tools run as the user; the elevation stand-in runs the privileged step as it is, or as
// `elevate` says.
class UsersRealChip : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to give the program directory to root and the state folder to a user";
        for (const std::string& d : {board.File(""), board.File("utility"), board.File("Board")})
            fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        for (const char* tool : {"utility/Romlock.exe", "utility/WinFlash.exe", "utility/FlashChip.exe"})
            fs::permissions(board.File(tool), fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
        fs::create_directories(board.File("bin"));
        fs::permissions(board.File("bin"), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        fs::copy_file(FAKE_FLASHROM, board.File("bin/flashrom"));
        fs::permissions(board.File("bin/flashrom"), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        board.WriteIni("[FLASH]\nBACKEND=flashrom\nPROGRAMMER=internal\nWRITE_PROTECT=yes\nFLASHROM=" +
                       board.File("bin/flashrom") + "\nTIME_LIMIT_SECONDS=20\n");
        fs::permissions(state.Path(), fs::perms::all);
        fs::create_directories(state.Path() / "utility");
        fs::create_directories(state.Path() / "chip");
        fs::copy_file(kBoardRom, state.File("chip/fake_flashrom.chip"));
        WriteBytes(state.File("chip/fake_flashrom.wp"), Bytes{'h', 'a', 'r', 'd', 'w', 'a', 'r', 'e', '\n'});
        Elevate("exec \"$@\"");
        for (const auto& e : fs::recursive_directory_iterator(state.Path()))
            ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(state.Path().c_str(), kNobody, kNobody), 0);
    }

    // The elevation command: a shell script doing `body`, and the user's Board.ini naming it.
    void Elevate(const std::string& body, const std::string& extra = {})
    {
        const std::string script = state.File("elevate");
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        ::chmod(script.c_str(), 0755);
        ::chown(script.c_str(), kNobody, kNobody);
        UserIni("ELEVATE=" + script + "\n" + extra);
    }
    void UserIni(const std::string& flash)
    {
        const std::string ini = "[BOARD]\nSERVICE_VERSION=0xB3\n[FLASH]\nBACKEND=flashrom\nPROGRAMMER=internal\n"
                                "WRITE_PROTECT=yes\n" + flash;
        WriteBytes(state.File("Board.ini"), Bytes(ini.begin(), ini.end()));
        ::chown(state.File("Board.ini").c_str(), kNobody, kNobody);
    }

    RunResult Tool(const std::string& name, const std::vector<std::string>& args) const
    {
        return toolfixture::RunAs(kNobody, board.File("utility/" + name), args, state.File("utility"),
                                  {"BOOTCREST_STATE_DIR=" + state.Path().string(),
                                   "FAKE_FLASHROM_DIR=" + state.File("chip")});
    }
    Bytes Chip() const { return ReadBytes(state.File("chip/fake_flashrom.chip")); }
    std::string Protection() const
    {
        const Bytes b = ReadBytes(state.File("chip/fake_flashrom.wp"));
        return std::string(b.begin(), b.end());
    }
    // The flashrom operations run, in order.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        std::ifstream in(state.File("chip/fake_flashrom.log"));
        for (std::string line; std::getline(in, line);) {
            EXPECT_EQ(line.rfind("-p\tinternal\t", 0), 0u) << line;
            const std::string op = line.substr(std::min<std::size_t>(12, line.size()));
            calls.push_back(op.substr(0, op.find('\t')));
        }
        return calls;
    }

    Board board;
    TempDir state;
};

} // namespace

// The whole road for a user's real chip: each tool runs as the user and keeps every file
// (the saved chip, the backup) in the user's folder, owned by the user; only the privileged
// step runs the flashrom stand-in, through the elevation command, and the status query tells
// the protection as the chip has it.
TEST_F(UsersRealChip, TheUserKeepsEveryFileAndOnlyThePrivilegedStepDrivesTheChip)
{
    const std::string oldBin = state.File("utility/old.bin");
    RunResult r = Tool("Romlock.exe", {"s"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ((r = Tool("Romlock.exe", {"d"})).status, 0) << r.err;
    EXPECT_NE(r.out.find("with root's rights"), std::string::npos) << "it says what it waits for: " << r.out;
    EXPECT_EQ(Tool("Romlock.exe", {"s"}).status, 6) << "writable";
    ASSERT_EQ((r = Tool("WinFlash.exe", {"virtual.bin", "old.bin", "/Pn", "/Sy", "/E", "/Exit"})).status, 0) << r.err;
    EXPECT_EQ(ReadBytes(oldBin), ReadBytes(kBoardRom));
    const Bytes image = WithLogo(ReadBytes(kBoardRom));
    WriteBytes(oldBin, image);
    ASSERT_EQ((r = Tool("WinFlash.exe", {"old.bin", "/Py", "/Sn", "/Exit"})).status, 0) << r.err;
    ASSERT_EQ((r = Tool("Romlock.exe", {"e"})).status, 0) << r.err;
    EXPECT_EQ(Chip(), image);
    EXPECT_EQ(Protection(), "hardware\n");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"--wp-status", "--wp-disable", "--wp-status", "-r", "-r",
                                                  "--wp-status", "-r", "--wp-status", "-w", "-r", "-r",
                                                  "--wp-enable"}));
    ASSERT_TRUE(fs::exists(state.File("utility/backup")));
    for (const auto& e : fs::recursive_directory_iterator(state.File("utility"))) {
        struct stat st{};
        ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kNobody) << e.path();
    }
    const Bytes backup = ReadBytes((*fs::directory_iterator(state.File("utility/backup"))).path().string());
    EXPECT_EQ(backup, ReadBytes(kBoardRom));
}

// An elevation command that ends without starting the privileged step is a refused
// authentication (pkexec 126 and 127, sudo and doas 1); one that does not answer within
// AUTHENTICATION_SECONDS is ended with what it started (a password agent). Either way nothing
// ran: flashrom was never started and nothing is left running.
TEST_F(UsersRealChip, ARefusedOrUnansweredElevationRunsNothing)
{
    const struct {
        const char* what;
        std::string body;
        int status;
        const char* said;
    } cases[] = {
        {"pkexec dismissed", "exit 126", 4, "the authentication was refused"},
        {"pkexec not authorised", "exit 127", 4, "the authentication was refused"},
        {"sudo or doas refused", "echo 'Sorry, try again.' >&2; exit 1", 4, "the authentication was refused"},
        {"no answer", "sleep 60 & echo $! > " + state.File("agent.pid") + "\necho $$ > " + state.File("self.pid") +
                          "\nwait",
         5, "did not answer within 1 seconds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Elevate(c.body, "AUTHENTICATION_SECONDS=1\n");
        const auto start = std::chrono::steady_clock::now();
        for (const RunResult& r : {Tool("Romlock.exe", {"d"}),
                                   Tool("WinFlash.exe", {"virtual.bin", "old.bin", "/Pn", "/Sy", "/E", "/Exit"})}) {
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_TRUE(OneLine(r.err)) << r.err;
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("nothing ran with root's rights"), std::string::npos) << r.err;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_FALSE(fs::exists(state.File("chip/fake_flashrom.log"))) << "flashrom ran";
        EXPECT_FALSE(fs::exists(state.File("utility/old.bin")));
        for (const char* file : {"agent.pid", "self.pid"}) {
            if (!fs::exists(state.File(file)))
                continue;
            std::ifstream in(state.File(file));
            pid_t pid = 0;
            in >> pid;
            ASSERT_GT(pid, 0);
            // Gone, or a zombie waiting for the system to collect it. A process sent SIGKILL
            // takes a moment to die on a loaded machine, so it gets two seconds to do so.
            const auto stateOf = [pid] {
                std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
                std::string line;
                std::getline(stat, line);
                const std::size_t close = line.rfind(')');
                return line.empty() ? std::string() : close == std::string::npos ? line : line.substr(close + 2, 1);
            };
            std::string now = stateOf();
            for (int tries = 0; tries < 100 && !now.empty() && now != "Z"; ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                now = stateOf();
            }
            EXPECT_TRUE(now.empty() || now == "Z") << file << " left running, state " << now;
            fs::remove(state.File(file));
        }
    }
}

// A cancel before programming: the program ends the tool, and the privileged step sees its
// input end before it programs. Shown on the step itself: an image cut short, and a whole one
// whose sender is gone by the time the checks are done, change nothing.
TEST_F(UsersRealChip, TheStepProgramsNothingWhenItsInputEndsBeforeProgramming)
{
    WriteBytes(state.File("chip/fake_flashrom.wp"), Bytes{'d', 'i', 's', 'a', 'b', 'l', 'e', 'd', '\n'});
    const Bytes image = WithLogo(ReadBytes(kBoardRom));
    std::string whole = "IMAGE " + std::to_string(image.size()) + "\n";
    whole.append(image.begin(), image.end());
    for (const std::string& input : {std::string(), whole.substr(0, whole.size() / 2), whole}) {
        const RunResult r = toolfixture::RunAs(kNobody, board.File("utility/FlashChip.exe"), {"program"},
                                               "/", {"FAKE_FLASHROM_DIR=" + state.File("chip")}, input);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err.rfind("FlashChip: started\n", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("nothing was programmed"), std::string::npos) << r.err;
        EXPECT_EQ(Chip(), ReadBytes(kBoardRom));
    }
    for (const std::string& call : Calls())
        EXPECT_NE(call, "-w");
}

// What the privileged step takes from its caller: a programmer only by the name of one of
// flashrom's hardware programmers, and only when root's own files name none; never the dummy
// one, never a path.
TEST_F(UsersRealChip, TheStepTakesOnlyAHardwareProgrammersNameFromItsCaller)
{
    board.WriteIni("[FLASH]\nWRITE_PROTECT=yes\nFLASHROM=" + board.File("bin/flashrom") + "\n");
    const struct {
        const char* programmer;
        bool taken;
    } cases[] = {
        {"internal", true},
        {"ch341a_spi", true},
        {"dummy", false},
        {"dummy:emulate=VARIABLE_SIZE,size=262144,image=/etc/shadow", false},
        {"linux_spi:dev=/dev/spidev0.0", false},
        {"/usr/bin/env", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.programmer);
        fs::remove(state.File("chip/fake_flashrom.log"));
        const RunResult r = toolfixture::RunAs(kNobody, board.File("utility/FlashChip.exe"),
                                               {"status", c.programmer, "yes"}, "/",
                                               {"FAKE_FLASHROM_DIR=" + state.File("chip")});
        if (c.taken) {
            EXPECT_NE(r.status, 1) << r.err;
            std::ifstream in(state.File("chip/fake_flashrom.log"));
            std::string line;
            std::getline(in, line);
            EXPECT_EQ(line, std::string("-p\t") + c.programmer + "\t--wp-status");
        } else {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_FALSE(fs::exists(state.File("chip/fake_flashrom.log"))) << "flashrom ran";
        }
    }
}

// A privileged step that hangs and that the user cannot stop (it took root's rights whole):
// the tool waits no longer than its limit, says so, and leaves the step to its own limit with
// its input closed, instead of waiting for it blocked.
TEST_F(UsersRealChip, AStepThatHangsAndCannotBeStoppedIsLeftAtTheToolsLimit)
{
    const std::string step = board.File("bin/hanging_step");
    fs::copy_file(HANGING_STEP, step);
    ASSERT_EQ(::chmod(step.c_str(), 04755), 0);
    UserIni("ELEVATE=" + step + " " + state.File("step.pid") + "\nAUTHENTICATION_SECONDS=1\nTIME_LIMIT_SECONDS=1\n");
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = Tool("WinFlash.exe", {"virtual.bin", "old.bin", "/Pn", "/Sy", "/E", "/Exit"});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("did not end in time; it was left to end at its own limit"), std::string::npos) << r.err;
    EXPECT_LT(took, std::chrono::seconds(20)) << "the stand-in runs for 60";
    EXPECT_FALSE(fs::exists(state.File("utility/old.bin")));
    std::ifstream in(state.File("step.pid"));
    pid_t pid = 0;
    in >> pid;
    ASSERT_GT(pid, 0) << "the stand-in did not start";
    ::kill(pid, SIGKILL);
}
