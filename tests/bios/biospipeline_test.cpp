#include "bios/biospipeline.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include <QGuiApplication>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// A utility folder of stand-in tools. By default every tool succeeds and the first
// flash run leaves a saved image behind.
class Pipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        box.installFakeTool("Romlock.exe");
        installWinFlash("when=virtual.bin write old.bin saved image\nexit 0");
        box.installFakeTool("Cbrom.exe");
    }

    void installWinFlash(const std::string& behaviour)
    {
        box.installFakeTool("WinFlash.exe", behaviour);
    }

    // The tools' command lines, one per run: "NAME ARG ARG ...".
    QStringList runs() const
    {
        QStringList out;
        const QString log = QString::fromStdString(box.read("utility/tools.log"));
        for (const QString& line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QStringList fields = line.split(QLatin1Char('\t'));
            EXPECT_EQ(fields.value(1).toStdString(), UtilityDir()) << "working folder";
            fields.removeAt(1);
            out << fields.join(QLatin1Char(' '));
        }
        return out;
    }

    Sandbox box;
    BoxRecorder boxes;
};

const QStringList kUpdateRuns = {
    "Romlock.exe d",
    "WinFlash.exe virtual.bin old.bin /Pn /Sy /E /Exit",
    "Cbrom.exe old.bin /logo bios.Bmp",
    "WinFlash.exe old.bin /Py /Sn /Exit",
    "Romlock.exe e",
};

} // namespace

TEST_F(Pipeline, UpdateRunsTheFiveStepsInOrderInTheUtilityFolder)
{
    EXPECT_EQ(RunBiosPipeline(kLogoInsert), PipelineOutcome::Programmed);
    EXPECT_EQ(runs(), kUpdateRuns);
    EXPECT_TRUE(boxes.lines().isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor is restored";
}

TEST_F(Pipeline, RemovalPassesReleaseToTheEditor)
{
    EXPECT_EQ(RunBiosPipeline(kLogoRelease), PipelineOutcome::Programmed);
    QStringList expected = kUpdateRuns;
    expected[2] = "Cbrom.exe old.bin /logo release";
    EXPECT_EQ(runs(), expected);
}

TEST(PipelineFaults, FaultsBeforeProgrammingLeaveTheFlashAloneAndLockItAgain)
{
    struct Case {
        const char* name;
        std::string winflash;
        std::string cbrom;
        PipelineOutcome outcome;
        QStringList expectedRuns;
        QString message;
    } cases[] = {
        {"save fails", "when=virtual.bin write old.bin partial\nexit 1", "exit 0",
         PipelineOutcome::SaveFailed,
         {kUpdateRuns[0], kUpdateRuns[1], kUpdateRuns[4]},
         "Saving the BIOS failed: WinFlash.exe ended with status 1.\nThe BIOS was not changed."},
        {"save leaves no image", "exit 0", "exit 0", PipelineOutcome::SaveFailed,
         {kUpdateRuns[0], kUpdateRuns[1], kUpdateRuns[4]},
         "Saving the BIOS failed: WinFlash.exe left no old.bin.\nThe BIOS was not changed."},
        {"save leaves an empty image", "when=virtual.bin write old.bin\nexit 0", "exit 0",
         PipelineOutcome::SaveFailed,
         {kUpdateRuns[0], kUpdateRuns[1], kUpdateRuns[4]},
         "Saving the BIOS failed: WinFlash.exe left no old.bin.\nThe BIOS was not changed."},
        {"editor fails", "when=virtual.bin write old.bin image\nexit 0", "exit 2",
         PipelineOutcome::EditFailed,
         {kUpdateRuns[0], kUpdateRuns[1], kUpdateRuns[2], kUpdateRuns[4]},
         "Editing the BIOS image failed: Cbrom.exe ended with status 2.\nThe BIOS was not "
         "changed."},
        {"editor dies", "when=virtual.bin write old.bin image\nexit 0", "signal",
         PipelineOutcome::EditFailed,
         {kUpdateRuns[0], kUpdateRuns[1], kUpdateRuns[2], kUpdateRuns[4]},
         "Editing the BIOS image failed: Cbrom.exe was terminated.\nThe BIOS was not changed."},
        {"programming fails",
         "when=virtual.bin write old.bin image\nwhen=virtual.bin exit 0\nexit 3", "exit 0",
         PipelineOutcome::ProgramFailed, kUpdateRuns,
         "Programming the BIOS failed: WinFlash.exe ended with status 3."},
    };
    for (const Case& c : cases) {
        Sandbox box;
        BoxRecorder boxes;
        box.installFakeTool("Romlock.exe");
        box.installFakeTool("WinFlash.exe", c.winflash);
        box.installFakeTool("Cbrom.exe", c.cbrom);
        EXPECT_EQ(RunBiosPipeline(kLogoInsert), c.outcome) << c.name;
        QStringList got;
        for (const QString& line : QString::fromStdString(box.read("utility/tools.log"))
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QStringList f = line.split(QLatin1Char('\t'));
            f.removeAt(1);
            got << f.join(QLatin1Char(' '));
        }
        EXPECT_EQ(got, c.expectedRuns) << c.name;
        EXPECT_EQ(boxes.texts(), QStringList{c.message}) << c.name;
    }
}

TEST_F(Pipeline, StaleSavedImageIsNeverProgrammed)
{
    box.write("utility/old.bin", "image from an earlier run");
    installWinFlash("when=virtual.bin exit 0\nexit 0"); // the save writes nothing this time
    EXPECT_EQ(RunBiosPipeline(kLogoInsert), PipelineOutcome::SaveFailed);
    EXPECT_FALSE(runs().contains(kUpdateRuns[3]));
}

TEST_F(Pipeline, HangingEditorIsStoppedAtItsTimeOutAndNothingIsProgrammed)
{
    box.installFakeTool("Cbrom.exe", "hang");
    EXPECT_EQ(RunBiosPipeline(kLogoInsert), PipelineOutcome::EditFailed);
    EXPECT_EQ(runs(), (QStringList{kUpdateRuns[0], kUpdateRuns[1], kUpdateRuns[2], kUpdateRuns[4]}));
    EXPECT_EQ(boxes.texts(),
              QStringList{"Editing the BIOS image failed: Cbrom.exe did not finish in time and "
                          "was stopped.\nThe BIOS was not changed."});
}

TEST_F(Pipeline, HangingLockToolDoesNotStopTheRoad)
{
    box.installFakeTool("Romlock.exe", "hang");
    EXPECT_EQ(RunBiosPipeline(kLogoInsert), PipelineOutcome::Programmed);
    EXPECT_EQ(runs(), kUpdateRuns);
}

TEST(PipelineWithoutTools, RunsThroughWithoutWaitingAndSaysSo)
{
    Sandbox box;
    BoxRecorder boxes;
    EXPECT_EQ(RunBiosPipeline(kLogoRelease), PipelineOutcome::SaveFailed);
    EXPECT_EQ(boxes.texts(), QStringList{"Saving the BIOS failed: WinFlash.exe could not be "
                                         "started.\nThe BIOS was not changed."});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(CopyLogoToUtility, CopiesTheBitmapAsBiosBmp)
{
    Sandbox box;
    BoxRecorder boxes;
    box.write("pics/my logo.bmp", "BM picture");
    EXPECT_TRUE(CopyLogoToUtility(box.path("pics/my logo.bmp")));
    EXPECT_EQ(box.read("utility/bios.Bmp"), "BM picture");
    EXPECT_FALSE(CopyLogoToUtility(box.path("pics/gone.bmp")));
    EXPECT_EQ(boxes.lines().size(), 1);
    EXPECT_EQ(box.read("utility/bios.Bmp"), "BM picture");
}
