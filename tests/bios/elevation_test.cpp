// Root's rights only for the chip: which tools may ask for them (the tools run the privileged
// step themselves, tests/tools/flash), and what the road makes of a tool that got none: a
// dismissed authentication is a cancel, an elevation command that never answered ends the job
// once, before anything changed.

#include "bios/elevation.h"
#include "bios/biospipeline.h"
#include "platform/fileutil.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

using Argv = std::vector<std::string>;

const ElevationSetting kReal{true, {"pkexec"}, 300};
const ElevationSetting kSimulated{false, {"pkexec"}, 300};
const Argv kSave{"virtual.bin", "old.bin", "/Pn", "/Sy", "/E", "/Exit"};

struct CommandCase {
    const char* what;
    ElevationSetting setting;
    bool root;
    std::string tool;
    Argv params;
    Argv expected;
    bool elevated;
};

const CommandCase kCommands[] = {
    {"simulated chip", kSimulated, false, "/p/utility/Romlock.exe", {"d"},
     {"/p/utility/Romlock.exe", "d"}, false},
    {"root", kReal, true, "/p/utility/WinFlash.exe", kSave,
     {"/p/utility/WinFlash.exe", "virtual.bin", "old.bin", "/Pn", "/Sy", "/E", "/Exit"}, false},
    {"ELEVATE=none", {true, {}, 300}, false, "/p/utility/Romlock.exe", {"e"},
     {"/p/utility/Romlock.exe", "e"}, false},
    {"the editor never", kReal, false, "/p/utility/Cbrom.exe", {"old.bin", "/logo", "bios.Bmp"},
     {"/p/utility/Cbrom.exe", "old.bin", "/logo", "bios.Bmp"}, false},
    // The tool itself runs as the user, with its own command line: no path reaches root.
    {"protection", kReal, false, "/p/utility/Romlock.exe", {"d"}, {"/p/utility/Romlock.exe", "d"}, true},
    {"save", kReal, false, "/p/utility/WinFlash.exe", kSave,
     {"/p/utility/WinFlash.exe", "virtual.bin", "old.bin", "/Pn", "/Sy", "/E", "/Exit"}, true},
    {"program; several words", {true, {"sudo", "-n"}, 300}, false, "/p/utility/WinFlash.exe",
     {"/b/backup.bin", "/Py", "/Sn", "/Exit"},
     {"/p/utility/WinFlash.exe", "/b/backup.bin", "/Py", "/Sn", "/Exit"}, true},
};

class ToolCommandCase : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ToolCommandCase, ElevatesOnlyTheChipToolsForARealChipAndAUser)
{
    const CommandCase& c = GetParam();
    const ToolStart start = ToolCommand(c.setting, c.root, c.tool, c.params);
    EXPECT_EQ(start.argv, c.expected) << c.what;
    EXPECT_EQ(start.elevated, c.elevated) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolCommandCase, ::testing::ValuesIn(kCommands));

TEST(ReadElevation, ReadsTheBackendAndTheCommandWithPkexecTheDefault)
{
    Sandbox box;
    struct Case {
        const char* ini;
        bool real;
        Argv command;
    } cases[] = {
        {"[BOARD]\nSERVICE_VERSION=0xB3\n", false, {"pkexec"}},
        {"[FLASH]\nBACKEND=flashrom\nPROGRAMMER=internal\n", true, {"pkexec"}},
        {"[FLASH]\nbackend=FlashRom\nelevate= doas  -n \n", true, {"doas", "-n"}},
        {"[FLASH]\nBACKEND=flashrom\nELEVATE=None\n", true, {}},
        // flashrom's dummy programmer is a file of the user's: no root's rights for it.
        {"[FLASH]\nBACKEND=flashrom\nPROGRAMMER=Dummy:emulate=W25Q128FV\n", false, {"pkexec"}},
    };
    for (const Case& c : cases) {
        const ElevationSetting s = ReadElevation(box.write("Board.ini", c.ini));
        EXPECT_EQ(s.realChip, c.real) << c.ini;
        EXPECT_EQ(s.command, c.command) << c.ini;
    }
}

// A user (not root) with a real chip, whose write-protection tool is a stand-in that reports,
// as the real one does (tests/tools/flash), that it got no root's rights: the authentication
// was refused (status 4) or the elevation command never answered (status 5).
struct RanNothingCase {
    int status;
    const char* said;
    PipelineOutcome outcome;
    const char* message;
};

class RanNothing : public ::testing::TestWithParam<RanNothingCase> {
protected:
    void SetUp() override
    {
        SetRunningAsRootForTest(0);
        box.installFakeTool("elevate");
        box.installFakeTool("Romlock.exe", std::string("say Romlock: ") + GetParam().said + "\nexit " +
                                               std::to_string(GetParam().status));
        box.write("Board.ini", "[FLASH]\nBACKEND=flashrom\nPROGRAMMER=internal\nELEVATE=" +
                                   box.path("utility/elevate") + "\n");
        box.copyFromProgramDir("BmpDir/Sunrise.bmp");
        ASSERT_TRUE(CopyLogoToUtility(box.path("BmpDir/Sunrise.bmp")));
    }
    void TearDown() override { SetRunningAsRootForTest(-1); }

    Sandbox box;
    BoxRecorder boxes;
};

TEST_P(RanNothing, EndsTheJobOnceBeforeAnythingChanged)
{
    const RanNothingCase& c = GetParam();
    PipelineRequest request;
    const PipelineResult r = RunPipeline(request, nullptr);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.message.toStdString(), c.message);
    EXPECT_TRUE(r.locked) << "the protection never came off, so nothing is left to lock";
    EXPECT_TRUE(r.lockFailure.isEmpty());
    EXPECT_FALSE(box.exists("utility/job.journal")) << "no job is left to report";

    // The one run: the write-protection tool, as the user, and nothing after it (no lock, no
    // elevation command of the program's own).
    const QStringList log =
        QString::fromStdString(box.read("utility/tools.log")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(log.size(), 1) << box.read("utility/tools.log");
    QStringList fields = log[0].split('\t');
    fields.removeAt(1); // the working folder
    EXPECT_EQ(fields, (QStringList{"Romlock.exe", "d"}));
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, RanNothing,
    ::testing::Values(
        RanNothingCase{4, "pkexec ended with status 126 without starting the privileged step",
                       PipelineOutcome::Cancelled, kAuthenticationRefused},
        RanNothingCase{5, "pkexec did not answer within 300 seconds and was ended; nothing ran with root's rights",
                       PipelineOutcome::UnlockFailed,
                       "No tool ran: Romlock: pkexec did not answer within 300 seconds and was ended; nothing ran "
                       "with root's rights. The chip was not unlocked.\nThe BIOS was not changed."}));

// The elevation command is named as a user names a program: a bare name is looked up in the
// absolute folders of PATH, a path is taken as it is.
TEST(FindElevationProgram, ABareNameIsLookedUpOnPath)
{
    Sandbox box;
    box.installFakeTool("elevate");
    const std::string bin = box.path("utility");
    EXPECT_EQ(FindElevationProgram("elevate", "/nonexistent:" + bin + ":/usr/bin"), bin + "/elevate");
    EXPECT_EQ(FindElevationProgram("elevate", "/usr/bin:/bin"), "");
    EXPECT_EQ(FindElevationProgram("/opt/x/elevate", ""), "/opt/x/elevate");
    // An empty or relative PATH entry is the working folder: never searched.
    ASSERT_EQ(::chdir(bin.c_str()), 0);
    EXPECT_EQ(FindElevationProgram("elevate", ":utility:."), "");
    ASSERT_EQ(::chdir("/"), 0);
}

// With the default way of naming it ("pkexec"), the elevation command is found on PATH and
// the tool is started; one that is not installed is named, and nothing is started or changed.
TEST(Elevation, TheCommandIsFoundOnPathOrNamedWhenMissing)
{
    Sandbox box;
    BoxRecorder boxes;
    SetRunningAsRootForTest(0);
    box.installFakeTool("elevate");
    box.installFakeTool("Romlock.exe", "exit 4");
    box.copyFromProgramDir("BmpDir/Sunrise.bmp");
    ASSERT_TRUE(CopyLogoToUtility(box.path("BmpDir/Sunrise.bmp")));
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (box.path("utility") + ":" + savedPath).c_str(), 1);

    box.write("Board.ini", "[FLASH]\nBACKEND=flashrom\nPROGRAMMER=internal\nELEVATE=elevate\n");
    PipelineResult r = RunPipeline(PipelineRequest{}, nullptr);
    EXPECT_EQ(r.message.toStdString(), kAuthenticationRefused) << "the tool was started";

    box.write("Board.ini", "[FLASH]\nBACKEND=flashrom\nPROGRAMMER=internal\nELEVATE=no-such-elevator -n\n");
    std::remove(box.path("utility/tools.log").c_str());
    r = RunPipeline(PipelineRequest{}, nullptr);
    EXPECT_EQ(r.outcome, PipelineOutcome::UnlockFailed);
    EXPECT_TRUE(r.message.contains("the elevation command no-such-elevator, which starts it with root's "
                                   "rights for the chip, is not installed"))
        << r.message.toStdString();
    EXPECT_FALSE(box.exists("utility/tools.log")) << "nothing was started";
    EXPECT_FALSE(box.exists("utility/job.journal"));

    ::setenv("PATH", savedPath.c_str(), 1);
    SetRunningAsRootForTest(-1);
}

} // namespace
