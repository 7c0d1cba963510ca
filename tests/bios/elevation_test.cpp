// Root's rights only for the chip: which tools go through the elevation command and with
// what arguments, and a dismissed authentication that stops the road before anything
// changed.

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

const ElevationSetting kReal{true, {"pkexec"}};
const ElevationSetting kSimulated{false, {"pkexec"}};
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
    {"ELEVATE=none", {true, {}}, false, "/p/utility/Romlock.exe", {"e"},
     {"/p/utility/Romlock.exe", "e"}, false},
    {"the editor never", kReal, false, "/p/utility/Cbrom.exe", {"old.bin", "/logo", "bios.Bmp"},
     {"/p/utility/Cbrom.exe", "old.bin", "/logo", "bios.Bmp"}, false},
    {"protection", kReal, false, "/p/utility/Romlock.exe", {"d"},
     {"pkexec", "/p/utility/Romlock.exe", "/State:/s", "d"}, true},
    {"save: files absolute", kReal, false, "/p/utility/WinFlash.exe", kSave,
     {"pkexec", "/p/utility/WinFlash.exe", "/State:/s", "/w/virtual.bin", "/w/old.bin", "/Pn", "/Sy",
      "/E", "/Exit"},
     true},
    {"program an absolute file; several words", {true, {"sudo", "-n"}}, false,
     "/p/utility/WinFlash.exe", {"/b/backup.bin", "/Py", "/Sn", "/Exit"},
     {"sudo", "-n", "/p/utility/WinFlash.exe", "/State:/s", "/b/backup.bin", "/Py", "/Sn", "/Exit"},
     true},
};

class ToolCommandCase : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ToolCommandCase, ElevatesOnlyTheChipToolsForARealChipAndAUser)
{
    const CommandCase& c = GetParam();
    const ToolStart start = ToolCommand(c.setting, c.root, c.tool, c.params, "/s", "/w");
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
    };
    for (const Case& c : cases) {
        const ElevationSetting s = ReadElevation(box.write("Board.ini", c.ini));
        EXPECT_EQ(s.realChip, c.real) << c.ini;
        EXPECT_EQ(s.command, c.command) << c.ini;
    }
}

// A user (not root) with a real chip, whose elevation command is a stand-in that records its
// arguments and ends as an authentication dialog that was dismissed or refused does.
class Refused : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        SetRunningAsRootForTest(0);
        box.installFakeTool("elevate", "exit " + std::to_string(GetParam()));
        box.write("Board.ini", "[FLASH]\nBACKEND=flashrom\nPROGRAMMER=internal\nELEVATE=" +
                                   box.path("utility/elevate") + "\n");
        box.copyFromProgramDir("BmpDir/Sunrise.bmp");
        ASSERT_TRUE(CopyLogoToUtility(box.path("BmpDir/Sunrise.bmp")));
    }
    void TearDown() override { SetRunningAsRootForTest(-1); }

    Sandbox box;
    BoxRecorder boxes;
};

TEST_P(Refused, IsACancelBeforeAnythingChanged)
{
    PipelineRequest request;
    const PipelineResult r = RunPipeline(request, nullptr);
    EXPECT_EQ(r.outcome, PipelineOutcome::Cancelled);
    EXPECT_EQ(r.message.toStdString(), kAuthenticationRefused);
    EXPECT_TRUE(r.locked) << "the protection never came off, so nothing is left to lock";
    EXPECT_TRUE(r.lockFailure.isEmpty());
    EXPECT_FALSE(box.exists("utility/job.journal")) << "no job is left to report";

    // The one run: the elevation command, asked for the write-protection tool with the
    // state folder, and nothing after it.
    const std::string dir = platform::ShortPath(box.dir()).value();
    const QStringList log =
        QString::fromStdString(box.read("utility/tools.log")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(log.size(), 1) << box.read("utility/tools.log");
    QStringList fields = log[0].split('\t');
    fields.removeAt(1); // the working folder
    EXPECT_EQ(fields, (QStringList{"elevate", QString::fromStdString(dir + "/utility/Romlock.exe"),
                                   QString::fromStdString("/State:" + dir), "d"}));
}

INSTANTIATE_TEST_SUITE_P(Statuses, Refused, ::testing::Values(126, 127));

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

// With the default way of naming it ("pkexec"), the elevation command is found on PATH; one
// that is not installed is named, and nothing is started or changed.
TEST(Elevation, TheCommandIsFoundOnPathOrNamedWhenMissing)
{
    Sandbox box;
    BoxRecorder boxes;
    SetRunningAsRootForTest(0);
    box.installFakeTool("elevate", "exit 126");
    box.copyFromProgramDir("BmpDir/Sunrise.bmp");
    ASSERT_TRUE(CopyLogoToUtility(box.path("BmpDir/Sunrise.bmp")));
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (box.path("utility") + ":" + savedPath).c_str(), 1);

    box.write("Board.ini", "[FLASH]\nBACKEND=flashrom\nPROGRAMMER=internal\nELEVATE=elevate\n");
    PipelineResult r = RunPipeline(PipelineRequest{}, nullptr);
    EXPECT_EQ(r.message.toStdString(), kAuthenticationRefused) << "the bare name was started from PATH";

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
