// Romlock.exe and WinFlash.exe run as the program runs them: copies in the utility folder
// of a temporary program directory, started there with an argument vector. The simulated
// chip is made from the board image the build writes; flashrom cases use a stand-in that
// can fail on purpose (fake_flashrom.cpp) and, where installed, the real dummy programmer.

#include "awardrom.h"
#include "toolfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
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
        for (const std::string& tool : {std::string(ROMLOCK_EXE), std::string(WINFLASH_EXE)}) {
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

TEST(StateFolder, RunAsRootForAUserTheFilesWrittenAreTheUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can show a file handed to another user";
    Board board;
    TempDir state;
    constexpr uid_t kUser = 4242;
    ASSERT_EQ(::chown(state.Path().c_str(), kUser, kUser), 0);
    ASSERT_EQ(board.Romlock({"/State:" + state.Path().string(), "d"}).status, 0);
    const std::string oldBin = state.File("old.bin");
    RunResult r = board.WinFlash({"/State:" + state.Path().string(), "virtual.bin", oldBin, "/Pn",
                                  "/Sy", "/E", "/Exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    WriteBytes(oldBin, WithLogo(ReadBytes(oldBin)));
    r = board.WinFlash({"/State:" + state.Path().string(), oldBin, "/Py", "/Sn", "/Exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st{};
    ASSERT_EQ(::stat(oldBin.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kUser) << "the saved chip";
    for (const auto& e : fs::recursive_directory_iterator(state.File("utility"))) {
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kUser) << e.path();
    }
}
