// The whole road on the simulated board, through the program's own code and the real
// outside tools in a copy of the program directory: a sample logo is added to the logo
// list (the size probe runs), shows "Yes", Update runs the five steps, and the chip then
// holds the logo and nothing else changed; Remove Logo takes it out again. The faults of
// the road each leave the chip as it was, protected, with a message naming what failed.

#include "app/boardinfo.h"
#include "app/logodoc.h"
#include "awardrom.h"
#include "bios/biospipeline.h"
#include "bios/progressdlg.h"
#include "frame/syscommands.h"
#include "library/linkstore.h"
#include "library/virtuallist.h"
#include "res/strings.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using award::Bytes;

Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool HaveFlashrom()
{
    for (const char* p : {"/usr/sbin/flashrom", "/usr/bin/flashrom", "/sbin/flashrom"})
        if (::access(p, X_OK) == 0)
            return true;
    return false;
}

award::ImageInfo Info(const Bytes& image)
{
    award::ImageInfo info;
    std::string error;
    EXPECT_TRUE(award::ReadImage(image, info, error)) << error;
    EXPECT_TRUE(award::VerifyImage(image, info, error)) << error;
    return info;
}

// Runs a program from an argument vector and returns its standard output.
QByteArray Output(const QString& program, const QStringList& args, int* status)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(20000);
    *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

enum class Backend { Simulated, Flashrom };

// Names the backend in test listings.
[[maybe_unused]] void PrintTo(Backend backend, std::ostream* os)
{
    *os << (backend == Backend::Simulated ? "simulated chip" : "flashrom dummy chip");
}

// A copy of the program directory with the real tools, the probe, the board library and
// the board's image. The board is the simulated one of Board.ini: 70 KB of logo space.
class RoadBoard {
public:
    explicit RoadBoard(Backend backend = Backend::Simulated) : m_backend(backend)
    {
        box.writeBoard(0xB3, 1, 6);
        for (const char* file : {"GetSize.pif", "sample.bin", "Board/flash.rom",
                                 "utility/Romlock.exe", "utility/WinFlash.exe",
                                 "utility/Cbrom.exe", "BmpDir/Sunrise.bmp", "BmpDir/Noise.bmp"})
            box.copyFromProgramDir(file);
        if (backend == Backend::Flashrom) {
            box.write("Board.ini",
                      box.read("Board.ini") +
                          "[FLASH]\nBACKEND=flashrom\nPROGRAMMER=dummy:emulate=VARIABLE_SIZE,"
                          "size=262144,image=Board/chip.bin\n"
                          // flashrom's dummy chip needs no root's rights, whoever runs this
                          "ELEVATE=none\n");
            // The dummy chip starts from its file only when the file is there.
            QFile::copy(QString::fromStdString(box.path("Board/flash.rom")),
                        QString::fromStdString(box.path("Board/chip.bin")));
        }
        m_savedSpace = g_logoSpace;
        EXPECT_TRUE(QueryBoardInfo());
        original = ReadBytes(box.path("Board/flash.rom"));
    }
    ~RoadBoard() { g_logoSpace = m_savedSpace; }
    RoadBoard(const RoadBoard&) = delete;
    RoadBoard& operator=(const RoadBoard&) = delete;

    // The chip as the board delivers it: the board's image, write-protected.
    void SeedChip() const
    {
        WriteBytes(box.path("Board/chip.bin"), original);
        box.write("Board/chip.bin.wp", "protected\n");
    }

    Bytes Chip() const { return ReadBytes(box.path("Board/chip.bin")); }
    bool Protected() const
    {
        return m_backend == Backend::Flashrom || box.read("Board/chip.bin.wp") == "protected\n";
    }
    // The copies the flash utility kept before programming (the original aside), oldest first.
    std::vector<Bytes> Backups() const
    {
        std::vector<Bytes> out;
        for (const std::string& n : BackupNames())
            out.push_back(ReadBytes(box.path("utility/backup/" + n)));
        return out;
    }
    // What each of those copies was recorded as taken before, in the same order.
    std::vector<std::string> BackupNotes() const
    {
        std::vector<std::string> out;
        for (const std::string& n : BackupNames()) {
            std::string note = box.exists("utility/backup/" + n + ".note")
                                   ? box.read("utility/backup/" + n + ".note")
                                   : std::string();
            while (!note.empty() && note.back() == '\n')
                note.pop_back();
            out.push_back(note);
        }
        return out;
    }
    std::vector<std::string> BackupNames() const
    {
        std::vector<std::string> names;
        if (box.exists("utility/backup"))
            for (const auto& e : fs::directory_iterator(box.path("utility/backup"))) {
                const std::string name = e.path().filename().string();
                if (name.rfind("original-", 0) != 0 && e.path().extension() == ".bin")
                    names.push_back(name);
            }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The chip is byte for byte the board's image and protected.
    void ExpectUntouched() const
    {
        EXPECT_EQ(Chip(), original) << "the chip changed";
        EXPECT_TRUE(Protected()) << "the chip was left unprotected";
        EXPECT_TRUE(Backups().empty()) << "nothing was programmed, so nothing was backed up";
    }

    Sandbox box;
    BoxRecorder boxes;
    Bytes original;

private:
    Backend m_backend;
    int m_savedSpace = 0;
};

// Ends, as a user would, the process this test started from `exe` with `arg` among its
// arguments: a flash utility that hangs keeps the program waiting until somebody does.
class HangBreaker {
public:
    HangBreaker(const std::string& exe, std::string arg)
        : m_exe(fs::weakly_canonical(exe).string()), m_arg(std::move(arg)),
          m_thread([this] { Watch(); })
    {
    }
    ~HangBreaker()
    {
        m_stop = true;
        m_thread.join();
    }
    HangBreaker(const HangBreaker&) = delete;
    HangBreaker& operator=(const HangBreaker&) = delete;
    bool Ended() const { return m_ended; }

private:
    void Watch()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!m_stop && !m_ended && std::chrono::steady_clock::now() < deadline) {
            for (const auto& e : fs::directory_iterator("/proc")) {
                const std::string pid = e.path().filename().string();
                if (pid.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                std::error_code ec;
                if (fs::read_symlink(e.path() / "exe", ec).string() != m_exe || ec)
                    continue;
                std::ifstream stat(e.path() / "stat");
                std::string field;
                for (int k = 0; k < 4 && stat >> field; ++k) {
                }
                if (field != std::to_string(::getpid()))
                    continue;
                std::ifstream cmd(e.path() / "cmdline", std::ios::binary);
                const std::string line{std::istreambuf_iterator<char>(cmd), {}};
                if (line.find(std::string(1, '\0') + m_arg + '\0') == std::string::npos)
                    continue;
                // The tool has started when it has logged itself; it hangs after that.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ::kill(std::stoi(pid), SIGKILL);
                m_ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::string m_exe;
    std::string m_arg;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};

// What a user does in the window: adds the picture to the logo list, sees that it fits, and
// runs Update on its row; the road ends with the one box that says the chip holds it.
void UpdateThroughTheLogoList(RoadBoard& board, const std::string& logoPath)
{
    CLogoDoc doc;
    CVirtualList list(&doc);
    list.AddToList(logoPath);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.item(0, 1)->text(), QStringLiteral("Yes"));
    list.selectRow(0);
    ASSERT_TRUE(list.OnCmdMsg(CVirtualList::kIdUpdate));
    EXPECT_EQ(board.boxes.texts(), QStringList{"The new logo was written to the BIOS and read back "
                                               "correctly. It will show at the next start."});
}

class Road : public ::testing::TestWithParam<Backend> {};

} // namespace

TEST_P(Road, UpdateWritesTheLogoAndRemoveLogoTakesItOut)
{
    if (GetParam() == Backend::Flashrom && !HaveFlashrom())
        GTEST_SKIP() << "flashrom is not installed";
    RoadBoard board(GetParam());
    const std::string logoPath = board.box.path("BmpDir/Sunrise.bmp");
    const Bytes logo = ReadBytes(logoPath);

    ASSERT_NO_FATAL_FAILURE(UpdateThroughTheLogoList(board, logoPath));
    EXPECT_EQ(board.box.read("utility/bios.Bmp"), board.box.read("BmpDir/Sunrise.bmp"));

    // The chip holds a valid image whose module 0x4000 is the logo.
    const Bytes chip = board.Chip();
    ASSERT_EQ(chip.size(), board.original.size());
    const award::ImageInfo info = Info(chip);
    const award::ChainModule* module = info.Find(award::kLogoId);
    ASSERT_NE(module, nullptr);
    Bytes unpacked;
    std::string error;
    ASSERT_TRUE(award::UnpackModule(chip, module->header, unpacked, error)) << error;
    EXPECT_EQ(unpacked, logo);

    // The editor gives it back ...
    board.box.mkdir("work");
    WriteBytes(board.box.path("work/chip.bin"), chip);
    int status = -1;
    Output(QString::fromStdString(board.box.path("utility/Cbrom.exe")),
           {QString::fromStdString(board.box.path("work/chip.bin")), "/logo", "extract",
            QString::fromStdString(board.box.path("work/logo.bmp"))},
           &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(board.box.path("work/logo.bmp")), logo);
    // ... and so does an ordinary LHA reader, given the module as a one-member archive.
    if (::access("/usr/bin/lhasa", X_OK) == 0) {
        Bytes archive(chip.begin() + static_cast<std::ptrdiff_t>(module->header.offset),
                      chip.begin() + static_cast<std::ptrdiff_t>(module->header.End()));
        archive.push_back(0x00);
        WriteBytes(board.box.path("work/logo.lzh"), archive);
        const QByteArray printed =
            Output("/usr/bin/lhasa", {"-pq", QString::fromStdString(board.box.path("work/logo.lzh"))},
                   &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(Bytes(printed.begin(), printed.end()), logo) << "lhasa read " << printed.size();
    }

    // Outside the chain's space not one byte changed, and inside it the other modules
    // stand as they stood.
    const award::ImageInfo before = Info(board.original);
    EXPECT_EQ(info.chainStart, before.chainStart);
    EXPECT_EQ(info.limit, before.limit);
    // The board's image carries the compressed-area checksum, and the edit kept it.
    EXPECT_TRUE(before.CarriesAreaChecksum());
    EXPECT_TRUE(info.CarriesAreaChecksum());
    for (std::size_t i = 0; i < chip.size(); ++i) {
        const bool inChain = i >= before.chainStart && i < before.limit;
        const bool areaSum = before.CarriesAreaChecksum() && i >= before.areaChecksum->offset &&
                             i < before.areaChecksum->offset + 2;
        if (!inChain && !areaSum && chip[i] != board.original[i]) {
            ADD_FAILURE() << "byte 0x" << std::hex << i << " outside the chain changed";
            break;
        }
    }
    std::vector<Bytes> others = award::ChainModules(chip, info);
    others.erase(others.begin() + (module - info.modules.data()));
    EXPECT_EQ(others, award::ChainModules(board.original, before));
    EXPECT_TRUE(board.Protected());
    EXPECT_EQ(board.Backups(), std::vector<Bytes>{board.original});
    EXPECT_EQ(board.BackupNotes(), std::vector<std::string>{"before update with Sunrise.bmp"});

    board.boxes.clear();
    OnRemoveLogo();
    EXPECT_EQ(board.boxes.texts(), QStringList{"The logo was taken out of the BIOS and the BIOS read "
                                               "back correctly. The next start shows no full-screen "
                                               "logo."});
    EXPECT_EQ(board.Chip(), board.original) << "taking the logo out gives the board's image back";
    EXPECT_TRUE(board.Protected());
    EXPECT_EQ(board.Backups(), (std::vector<Bytes>{board.original, chip}));
    EXPECT_EQ(board.BackupNotes(),
              (std::vector<std::string>{"before update with Sunrise.bmp", "before removing the logo"}));
}

INSTANTIATE_TEST_SUITE_P(Chips, Road, ::testing::Values(Backend::Simulated, Backend::Flashrom),
                         [](const auto& p) {
                             return p.param == Backend::Simulated ? "Simulated" : "FlashromDummy";
                         });

// The board whose BIOS shows AWBM logos, through the window: the list measures the picture in
// that form, Update stores it converted and the engine's check finds it so, and Remove Logo
// gives the board's image back.
TEST(RoadForms, TheWindowsRoadOnABoardThatShowsAwbm)
{
    RoadBoard board;
    board.box.write("Board.ini", board.box.read("Board.ini") + "LOGO_FORMAT=AWBM\n");
    ASSERT_TRUE(QueryBoardInfo());
    board.box.copyFromProgramDir("BmpDir/Tiles16.bmp");
    const std::string logoPath = board.box.path("BmpDir/Tiles16.bmp");

    ASSERT_NO_FATAL_FAILURE(UpdateThroughTheLogoList(board, logoPath));

    const Bytes chip = board.Chip();
    const award::ImageInfo info = Info(chip);
    const award::ChainModule* module = info.Find(award::kLogoId);
    ASSERT_NE(module, nullptr);
    Bytes unpacked, converted;
    std::string error;
    ASSERT_TRUE(award::UnpackModule(chip, module->header, unpacked, error)) << error;
    ASSERT_TRUE(award::LogoModuleData(ReadBytes(logoPath), award::LogoForm::Awbm, converted, error)) << error;
    EXPECT_EQ(unpacked, converted);
    EXPECT_EQ(std::string(unpacked.begin(), unpacked.begin() + 4), "AWBM");

    board.boxes.clear();
    OnRemoveLogo();
    EXPECT_EQ(board.boxes.texts(), QStringList{"The logo was taken out of the BIOS and the BIOS read "
                                               "back correctly. The next start shows no full-screen "
                                               "logo."});
    EXPECT_EQ(board.Chip(), board.original);
    EXPECT_TRUE(board.Protected());
}

TEST(RoadFaults, AWriteProtectedChipIsNotProgrammed)
{
    RoadBoard board;
    board.SeedChip();
    board.box.installFakeTool("Romlock.exe"); // ends with status 0 but unlocks nothing
    board.box.copyFromProgramDir("BmpDir/Sunrise.bmp");
    ASSERT_TRUE(CopyLogoToUtility(board.box.path("BmpDir/Sunrise.bmp")));
    EXPECT_EQ(RunBiosPipeline(kLogoInsert), PipelineOutcome::ProgramFailed);
    EXPECT_EQ(board.boxes.texts(),
              QStringList{"Programming the BIOS failed: WinFlash.exe ended with status 1: "
                          "WinFlash: the simulated chip Board/chip.bin is write-protected "
                          "(Romlock.exe d switches that off); not programming old.bin; the chip "
                          "still holds the BIOS as it was.\nThe BIOS was not changed."});
    board.ExpectUntouched();
}

TEST(RoadFaults, AFailingFlashUtilityChangesNothing)
{
    struct Case {
        const char* name;
        const char* behaviour;
        PipelineOutcome outcome;
        const char* message;
    } cases[] = {
        {"save fails", "exit 1", PipelineOutcome::SaveFailed,
         "Saving the BIOS failed: WinFlash.exe ended with status 1.\nThe BIOS was not changed."},
        {"programming fails",
         "when=virtual.bin copy ../Board/chip.bin $2\nwhen=virtual.bin exit 0\nexit 3",
         PipelineOutcome::ProgramFailed,
         "Programming the BIOS failed: WinFlash.exe ended with status 3; the chip still holds the "
         "BIOS as it was.\nThe BIOS was not changed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadBoard board;
        board.SeedChip();
        board.box.installFakeTool("WinFlash.exe", c.behaviour);
        ASSERT_TRUE(CopyLogoToUtility(board.box.path("BmpDir/Sunrise.bmp")));
        EXPECT_EQ(RunBiosPipeline(kLogoInsert), c.outcome);
        EXPECT_EQ(board.boxes.texts(), QStringList{c.message});
        board.ExpectUntouched();
    }
}

TEST(RoadFaults, AHangingFlashUtilityKeepsTheProgramWaitingUntilItIsEnded)
{
    struct Case {
        const char* name;
        const char* behaviour;
        const char* hangsOn;   // an argument of the run that hangs
        PipelineOutcome outcome;
        const char* message;
    } cases[] = {
        {"while saving", "hang", "virtual.bin", PipelineOutcome::SaveFailed,
         "Saving the BIOS failed: WinFlash.exe was terminated.\nThe BIOS was not changed."},
        {"while programming",
         "when=virtual.bin copy ../Board/chip.bin $2\nwhen=virtual.bin exit 0\nhang", "/Py",
         PipelineOutcome::ProgramFailed,
         "Programming the BIOS failed: WinFlash.exe was terminated; the chip still holds the BIOS "
         "as it was.\nThe BIOS was not changed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadBoard board;
        board.SeedChip();
        board.box.installFakeTool("WinFlash.exe", c.behaviour);
        ASSERT_TRUE(CopyLogoToUtility(board.box.path("BmpDir/Sunrise.bmp")));
        PipelineOutcome outcome;
        {
            HangBreaker breaker(board.box.path("utility/WinFlash.exe"), c.hangsOn);
            outcome = RunBiosPipeline(kLogoInsert);
            EXPECT_TRUE(breaker.Ended());
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(board.boxes.texts(), QStringList{c.message});
        board.ExpectUntouched();
    }
}

// A user who tires of a flash utility that hangs while saving presses Cancel: the window
// answers, the utility is ended, and the result is a cancel, not a failure.
TEST(RoadFaults, CancelInTheWindowEndsAHangingFlashUtility)
{
    RoadBoard board;
    board.SeedChip();
    board.box.installFakeTool("WinFlash.exe", "hang");
    ASSERT_TRUE(CopyLogoToUtility(board.box.path("BmpDir/Sunrise.bmp")));
    bool clicked = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<CProgressDlg*>(QApplication::activeModalWidget());
        if (!clicked && dlg && dlg->model().state(kStepSave) == StepState::Running) {
            EXPECT_TRUE(dlg->cancelButton()->isEnabled());
            dlg->cancelButton()->click();
            clicked = true;
        }
    });
    timer.start(10);
    EXPECT_EQ(RunBiosPipeline(kLogoInsert), PipelineOutcome::Cancelled);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(board.boxes.texts(), QStringList{"Cancelled before programming; the BIOS was not changed."});
    board.ExpectUntouched();
}

TEST(RoadFaults, AnEditorKilledAtItsTimeOutChangesNothing)
{
    RoadBoard board;
    board.SeedChip();
    board.box.installFakeTool("Cbrom.exe", "hang");
    ASSERT_TRUE(CopyLogoToUtility(board.box.path("BmpDir/Sunrise.bmp")));
    EXPECT_EQ(RunBiosPipeline(kLogoInsert), PipelineOutcome::EditFailed);
    EXPECT_EQ(board.boxes.texts(),
              QStringList{"Editing the BIOS image failed: Cbrom.exe did not finish in time and "
                          "was stopped.\nThe BIOS was not changed."});
    board.ExpectUntouched();
}

TEST(RoadFaults, ATooLargeLogoChangesNothing)
{
    RoadBoard board;
    board.SeedChip();
    const std::string noise = board.box.path("BmpDir/Noise.bmp");

    // The logo list measures it as too large; Update refuses before any tool runs.
    {
        CLogoDoc doc;
        CVirtualList list(&doc);
        list.AddToList(noise);
        ASSERT_EQ(list.rowCount(), 1);
        EXPECT_EQ(list.item(0, 1)->text(), QStringLiteral("No"));
        list.selectRow(0);
        list.OnCmdMsg(CVirtualList::kIdUpdate);
        EXPECT_EQ(board.boxes.texts(), QStringList{res::LoadStringRes(res::IDS_TOO_LARGE)});
        EXPECT_FALSE(board.box.exists("utility/bios.Bmp"));
        board.ExpectUntouched();
    }

    // Given to the pipeline all the same, the editor refuses it and nothing is programmed.
    board.boxes.clear();
    ASSERT_TRUE(CopyLogoToUtility(noise));
    EXPECT_EQ(RunBiosPipeline(kLogoInsert), PipelineOutcome::EditFailed);
    EXPECT_EQ(board.boxes.texts(),
              QStringList{"Editing the BIOS image failed: Cbrom.exe ended with status 1: Cbrom: "
                          "bios.Bmp: the logo needs 308314 bytes of compressed space but 71680 are "
                          "free (it must leave at least one); image unchanged.\nThe BIOS was not "
                          "changed."});
    board.ExpectUntouched();
}
