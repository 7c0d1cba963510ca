// What the tools say is kept within bounds: one endless line is cut, the kept log holds the
// last lines only, and a lock that keeps failing is not offered again for ever.

#include "bios/biospipeline.h"
#include "bios/progressdlg.h"
#include "bios/toolrunner.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

// A board of stand-in tools, with a logo ready in utility/bios.Bmp.
struct FakeBoard {
    FakeBoard()
    {
        box.installFakeBoard();
        box.copyFromProgramDir("BmpDir/Sunrise.bmp");
        EXPECT_TRUE(CopyLogoToUtility(box.path("BmpDir/Sunrise.bmp")));
    }
    Sandbox box;
    BoxRecorder boxes;
};

} // namespace

TEST(RunToolWatched, ALineLongerThanTheLimitIsCutAndSaysByHowMuch)
{
    Sandbox box;
    const long long flood = 6'000'000;
    box.installFakeTool("Talker.exe", "print first\nflood " + std::to_string(flood) +
                                          "\nprint " + std::string(kMaxToolLine, 'y') +
                                          "\nsay last words\nexit 0");
    QStringList lines;
    const WatchedRun run = RunToolWatched(box.path("utility/Talker.exe"), {}, box.path("utility"),
                                          platform::kInfinite,
                                          [&](const QString& line) { lines << line; });
    ASSERT_TRUE(run.result.succeeded());
    // Standard output and standard error come through separate pipes: only each one's order holds.
    lines.removeAll(QStringLiteral("last words"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("first"));
    EXPECT_EQ(lines[1], QString(kMaxToolLine, QLatin1Char('x')) +
                            QStringLiteral(" ... (%1 bytes cut)").arg(flood - kMaxToolLine));
    EXPECT_EQ(lines[2], QString(kMaxToolLine, QLatin1Char('y'))); // exactly the limit: whole
    EXPECT_EQ(run.lastErrorLine, QStringLiteral("last words"));
}

TEST(ProgressWindow, KeepsOnlyTheLastLinesOfTheToolsOutput)
{
    CPipelineModel model;
    const int extra = 25;
    for (int i = 0; i < CPipelineModel::kMaxKeptLines + extra; ++i)
        model.ToolOutput(kStepEdit, QStringLiteral("line %1").arg(i));
    ASSERT_EQ(model.output().size(), CPipelineModel::kMaxKeptLines);
    EXPECT_EQ(model.output().front(), QStringLiteral("line %1").arg(extra));
    EXPECT_EQ(model.outputCount(), CPipelineModel::kMaxKeptLines + extra);

    // The window shows the same last lines, once each.
    FakeBoard board;
    std::string talk;
    for (int i = 0; i < CPipelineModel::kMaxKeptLines + extra; ++i)
        talk += "print line " + std::to_string(i) + "\n";
    board.box.installFakeTool("Cbrom.exe", talk + "exit 1");
    CProgressDlg dlg;
    PipelineRequest request;
    dlg.Execute(request);
    const auto* shown = dlg.findChild<QPlainTextEdit*>();
    ASSERT_NE(shown, nullptr);
    ASSERT_LE(shown->blockCount(), CPipelineModel::kMaxKeptLines);
    QStringList text = shown->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(text.last(), QStringLiteral("line %1").arg(CPipelineModel::kMaxKeptLines + extra - 1));
    EXPECT_EQ(text.removeDuplicates(), 0);
}

// Answered "yes" by a script every time, a lock that keeps failing is tried a few times and
// then left, with the chip's state said.
TEST(ProgressWindow, ALockThatKeepsFailingIsTriedAgainOnlyAFewTimes)
{
    FakeBoard board; // the box recorder answers every question "yes"
    board.box.installFakeTool("Romlock.exe", "when=e error lock line busy\nwhen=e exit 1\nwhen=s exit 6\nexit 0");
    CProgressDlg dlg;
    PipelineRequest request;
    const PipelineResult r = dlg.Execute(request);
    EXPECT_FALSE(r.locked);
    EXPECT_EQ(board.boxes.texts().filter(QStringLiteral("Try to lock it again?")).size(), kLockRetries);
}
