// The road to the chip on the simulated board: the real outside tools in a sandbox program
// directory, with a stand-in taking the place of one tool where a test needs it to fail or
// to lie. Every fault must leave the chip as it was and locked, and name the step and the
// tool that failed with the tool's own reason.

#include "bios/biospipeline.h"
#include "bios/backgroundjob.h"
#include "bios/jobjournal.h"
#include "boardini.h"
#include "bios/progressdlg.h"
#include "platform/unixsignals.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"
#include "toolfixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include "sandboxboard.h"

#include <gtest/gtest.h>

namespace {

using toolfixture::ReadBytes;
using toolfixture::WriteBytes;

using Board = SandboxBoard;

// A stand-in flash utility that saves the chip as the real one does (into its second
// argument), and then behaves as `programming` says.
std::string SavingWinFlash(const std::string& programming)
{
    return "when=virtual.bin copy ../Board/chip.bin $2\nwhen=virtual.bin exit 0\n" + programming;
}

PipelineResult RunJob(PipelineJob job, CPipelineModel& model,
                   std::function<bool()> cancel = {})
{
    PipelineRequest request;
    request.job = job;
    request.cancelRequested = std::move(cancel);
    model.Reset(job);
    return RunPipeline(request, &model);
}

using S = StepState;

} // namespace

TEST(Pipeline, UpdateWritesTheLogoChecksItAndKeepsTheOriginalAndSampleInStep)
{
    Board board;
    CPipelineModel model;
    const PipelineResult r = RunJob(PipelineJob::Update, model);
    EXPECT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
    EXPECT_EQ(r.message, "The new logo was written to the BIOS and read back correctly. It will "
                         "show at the next start.");
    EXPECT_TRUE(r.locked);
    EXPECT_EQ(model.states(), (std::array{S::Done, S::Done, S::Done, S::Done, S::Done}));
    EXPECT_FALSE(model.output().isEmpty()) << "the tools' own lines reach the observer";

    rom::Bytes logo;
    EXPECT_EQ(rom::FindLogo(board.Chip(), &logo, nullptr), rom::LogoState::Present);
    EXPECT_EQ(logo, ReadBytes(board.box.path("BmpDir/Sunrise.bmp")));
    EXPECT_TRUE(board.Locked());
    EXPECT_EQ(ReadBytes(board.box.path("sample.bin")), board.Chip()) << "sample.bin follows the chip";
    const QStringList originals = QDir(QString::fromStdString(board.box.path("utility/backup")))
                                      .entryList({"original-*.bin"});
    ASSERT_EQ(originals.size(), 1);
    EXPECT_EQ(ReadBytes(board.box.path("utility/backup/" + originals[0].toStdString())), board.original);

    // A second run keeps the first original.
    RunJob(PipelineJob::Remove, model);
    EXPECT_EQ(board.Chip(), board.original);
    EXPECT_EQ(QDir(QString::fromStdString(board.box.path("utility/backup"))).entryList({"original-*.bin"}),
              originals);
    EXPECT_EQ(ReadBytes(board.box.path("utility/backup/" + originals[0].toStdString())), board.original);
}

// The tools' command lines, one per run: "NAME ARG ARG ...", each run in the utility folder.
static QStringList Runs(const Sandbox& box)
{
    QStringList out;
    for (const QString& line : QString::fromStdString(box.read("utility/tools.log")).split('\n', Qt::SkipEmptyParts)) {
        QStringList fields = line.split('\t');
        EXPECT_EQ(fields.value(1).toStdString(), UtilityDir()) << "working folder";
        fields.removeAt(1);
        out << fields.join(' ');
    }
    return out;
}

TEST(Pipeline, TheStepsKeepTheirCommandLinesOrderAndFolder)
{
    Board board;
    board.box.installFakeTool("Romlock.exe");
    board.box.installFakeTool("WinFlash.exe", "when=virtual.bin copy ../Board/chip.bin $2\n"
                                              "when=virtual.bin exit 0\n"
                                              "copy old.bin ../Board/chip.bin\nexit 0");
    const QStringList save{"Romlock.exe d", "WinFlash.exe virtual.bin old.bin /Pn /Sy /E /Exit"};
    CPipelineModel model;

    // The editor's command line, from a stand-in (whose "edit" then fails the check).
    board.box.installFakeTool("Cbrom.exe");
    EXPECT_EQ(RunJob(PipelineJob::Update, model).outcome, PipelineOutcome::EditFailed);
    // The lock is checked by asking the chip ("Romlock.exe s"), not taken on the tool's word.
    EXPECT_EQ(Runs(board.box), (save + QStringList{"Cbrom.exe old.bin /logo bios.Bmp", "Romlock.exe e", "Romlock.exe s"}));

    std::remove(board.box.path("utility/tools.log").c_str());
    board.box.copyFromProgramDir("utility/Cbrom.exe");
    EXPECT_EQ(RunJob(PipelineJob::Update, model).outcome, PipelineOutcome::Programmed);
    EXPECT_EQ(Runs(board.box), (save + QStringList{"WinFlash.exe old.bin /Py /Sn /Exit",
                                                   "WinFlash.exe virtual.bin check.bin /Pn /Sy /E /Exit",
                                                   "Romlock.exe e", "Romlock.exe s"}));

    std::remove(board.box.path("utility/tools.log").c_str());
    board.box.installFakeTool("Cbrom.exe");
    EXPECT_EQ(RunJob(PipelineJob::Remove, model).outcome, PipelineOutcome::EditFailed);
    EXPECT_EQ(Runs(board.box), (save + QStringList{"Cbrom.exe old.bin /logo release", "Romlock.exe e", "Romlock.exe s"}));
}

TEST(Pipeline, RemoveLogoOnALogoLessBiosProgramsNothing)
{
    Board board;
    CPipelineModel model;
    const PipelineResult r = RunJob(PipelineJob::Remove, model);
    EXPECT_EQ(r.outcome, PipelineOutcome::NoLogo);
    EXPECT_EQ(r.message, "The BIOS holds no full-screen logo, so there is nothing to remove.\n"
                         "The BIOS was not changed.");
    EXPECT_EQ(model.states(), (std::array{S::Done, S::Done, S::Skipped, S::Skipped, S::Done}));
    EXPECT_EQ(board.Chip(), board.original);
    EXPECT_TRUE(board.Locked());
    EXPECT_EQ(QDir(QString::fromStdString(board.box.path("utility/backup"))).entryList({"2*.bin"}),
              QStringList{}) << "the flash utility never programmed, so it kept no backup";
}

// Each kind of failure of each step: the right states, the step and tool named with the
// tool's own reason, the chip unchanged and locked.
TEST(Pipeline, EachFailureNamesItsStepAndLeavesTheChipAsItWasAndLocked)
{
    struct Case {
        const char* name;
        const char* tool;      // the stand-in's name, or nullptr for none
        std::string behaviour; // "missing": the tool is deleted
        PipelineOutcome outcome;
        std::array<StepState, kStepCount> states;
        QString message;
        bool locked = true;
    } cases[] = {
        // A chip whose protection never came off is not locked again, nor warned about.
        {"unlock tool missing", "Romlock.exe", "missing", PipelineOutcome::UnlockFailed,
         {S::Failed, S::Skipped, S::Skipped, S::Skipped, S::Skipped},
         "Unlocking the BIOS failed: Romlock.exe could not be started"},
        {"unlock hangs", "Romlock.exe", "hang", PipelineOutcome::UnlockFailed,
         {S::Failed, S::Skipped, S::Skipped, S::Skipped, S::Failed},
         "Unlocking the BIOS failed: Romlock.exe did not finish in time and was stopped.\n"
         "The BIOS was not changed.", false},
        {"unlock refused", "Romlock.exe", "when=d error cannot reach the chip.\nwhen=d exit 1\nexit 0",
         PipelineOutcome::UnlockFailed, {S::Failed, S::Skipped, S::Skipped, S::Skipped, S::Skipped},
         "Unlocking the BIOS failed: Romlock.exe ended with status 1: cannot reach the chip.\n"
         "The BIOS was not changed."},
        {"save fails", "WinFlash.exe", "error flash part not recognised\nexit 1",
         PipelineOutcome::SaveFailed, {S::Done, S::Failed, S::Skipped, S::Skipped, S::Done},
         "Saving the BIOS failed: WinFlash.exe ended with status 1: flash part not recognised.\n"
         "The BIOS was not changed."},
        {"save crashes", "WinFlash.exe", "signal", PipelineOutcome::SaveFailed,
         {S::Done, S::Failed, S::Skipped, S::Skipped, S::Done},
         "Saving the BIOS failed: WinFlash.exe was terminated.\nThe BIOS was not changed."},
        {"save writes nothing beside a stale old.bin", "WinFlash.exe", "exit 0",
         PipelineOutcome::SaveFailed, {S::Done, S::Failed, S::Skipped, S::Skipped, S::Done},
         "Saving the BIOS failed: WinFlash.exe left no old.bin.\nThe BIOS was not changed."},
        {"save leaves an empty old.bin", "WinFlash.exe", "when=virtual.bin write $2\nexit 0",
         PipelineOutcome::SaveFailed, {S::Done, S::Failed, S::Skipped, S::Skipped, S::Done},
         "Saving the BIOS failed: WinFlash.exe left no old.bin.\nThe BIOS was not changed."},
        {"save leaves a truncated old.bin", "WinFlash.exe",
         "when=virtual.bin copy ../BmpDir/Sunrise.bmp $2\nexit 0", PipelineOutcome::SaveFailed,
         {S::Done, S::Failed, S::Skipped, S::Skipped, S::Done},
         "Saving the BIOS failed: WinFlash.exe left old.bin of "},
        {"editor fails", "Cbrom.exe", "error not enough space for the logo\nexit 1",
         PipelineOutcome::EditFailed, {S::Done, S::Done, S::Failed, S::Skipped, S::Done},
         "Editing the BIOS image failed: Cbrom.exe ended with status 1: not enough space for the "
         "logo.\nThe BIOS was not changed."},
        {"editor hangs", "Cbrom.exe", "hang", PipelineOutcome::EditFailed,
         {S::Done, S::Done, S::Failed, S::Skipped, S::Done},
         "Editing the BIOS image failed: Cbrom.exe did not finish in time and was stopped.\n"
         "The BIOS was not changed."},
        {"editor exits 0 and changes nothing", "Cbrom.exe", "exit 0", PipelineOutcome::EditFailed,
         {S::Done, S::Done, S::Failed, S::Skipped, S::Done},
         "Editing the BIOS image failed: Cbrom.exe ended with status 0 but the edited old.bin "
         "does not hold the new logo.\nThe BIOS was not changed."},
        {"flash utility exits 0 and programs nothing", "WinFlash.exe", SavingWinFlash("exit 0"),
         PipelineOutcome::ProgramFailed, {S::Done, S::Done, S::Done, S::Failed, S::Done},
         "Programming the BIOS failed: WinFlash.exe ended with status 0 but the chip still holds "
         "the BIOS as it was.\nThe BIOS was not changed."},
        {"programming refused", "WinFlash.exe",
         SavingWinFlash("error the chip is write-protected\nexit 1"),
         PipelineOutcome::ProgramFailed, {S::Done, S::Done, S::Done, S::Failed, S::Done},
         "Programming the BIOS failed: WinFlash.exe ended with status 1: the chip is "
         "write-protected; the chip still holds the BIOS as it was.\nThe BIOS was not changed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        // A good image from an earlier run must never be taken for this run's save.
        WriteBytes(board.box.path("utility/old.bin"), board.original);
        if (c.behaviour == "missing")
            QFile::remove(QString::fromStdString(board.box.path(std::string("utility/") + c.tool)));
        else
            board.box.installFakeTool(c.tool, c.behaviour);
        CPipelineModel model;
        const PipelineResult r = RunJob(PipelineJob::Update, model);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(model.states(), c.states);
        EXPECT_TRUE(r.message.startsWith(c.message)) << r.message.toStdString();
        EXPECT_EQ(r.locked, c.locked);
        EXPECT_TRUE(r.backupPath.empty());
        EXPECT_EQ(board.Chip(), board.original);
        EXPECT_TRUE(board.Locked());
    }
}

// The read-back decides what the chip holds: a flash utility that programmed the chip
// correctly and then failed has done the job, and nothing is called failed or restored.
TEST(Pipeline, AChipThatReadsBackAsProgrammedIsProgrammedWhateverTheToolSaid)
{
    Board board;
    board.box.installFakeTool("WinFlash.exe",
                              SavingWinFlash("when=old.bin copy old.bin ../Board/chip.bin\n"
                                             "error verify pass crashed\nexit 3"));
    CPipelineModel model;
    const PipelineResult r = RunJob(PipelineJob::Update, model);
    EXPECT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
    EXPECT_TRUE(r.message.startsWith("The new logo was written to the BIOS and read back correctly"))
        << r.message.toStdString();
    EXPECT_FALSE(r.message.contains("Do not switch")) << r.message.toStdString();
    EXPECT_TRUE(r.backupPath.empty());
    EXPECT_EQ(model.state(kStepProgram), S::Done);
    EXPECT_TRUE(r.locked);
    rom::Bytes logo;
    EXPECT_EQ(rom::FindLogo(board.Chip(), &logo, nullptr), rom::LogoState::Present);
}

// A job on the chip is recorded while it runs: before the protection comes off, and again
// before programming; a job that ends with the chip locked leaves no record, one whose lock
// failed says so. The next start tells the user and offers to lock the chip again.
TEST(JobJournal, RecordsTheJobWhileItRunsAndTheNextStartReportsIt)
{
    Board board;
    // The flash utility keeps a copy of the journal as it stands while it programs.
    board.box.installFakeTool("WinFlash.exe", SavingWinFlash("when=old.bin copy job.journal seen.journal\n"
                                                             "when=old.bin copy old.bin ../Board/chip.bin\n"
                                                             "exit 0"));
    CPipelineModel model;
    PipelineResult r = RunJob(PipelineJob::Update, model);
    EXPECT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
    EXPECT_TRUE(board.box.read("utility/seen.journal").find("stage=programming") != std::string::npos);
    EXPECT_TRUE(board.box.read("utility/seen.journal").find("job=update") != std::string::npos);
    EXPECT_FALSE(ReadJournal()) << "a job that ended locked leaves no record";

    // The lock fails: the record stays and the next start says the chip is writable.
    board.box.installFakeTool("Romlock.exe", "when=e error lock line busy\nwhen=e exit 1\nwhen=s exit 6\nexit 0");
    r = RunJob(PipelineJob::Remove, model);
    EXPECT_FALSE(r.locked);
    std::optional<JobJournal> journal = ReadJournal();
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->job, PipelineJob::Remove);
    EXPECT_EQ(journal->stage, JournalStage::LockFailed);
    EXPECT_TRUE(UnfinishedJobNotice(*journal).contains("the chip is writable"));

    // A job cut short while programming: told with the way back; answered No, it stays.
    WriteJournal(PipelineJob::Update, JournalStage::Programming);
    board.boxes.queueAnswer(platform::IDNO);
    ReportUnfinishedJob();
    ASSERT_EQ(board.boxes.texts().size(), 1);
    EXPECT_TRUE(board.boxes.texts()[0].contains("Restore BIOS")) << board.boxes.texts()[0].toStdString();
    EXPECT_TRUE(ReadJournal());

    // Answered Yes with a lock that works: the chip is locked and the record goes.
    QFile::remove(QString::fromStdString(board.box.path("utility/Romlock.exe")));
    board.box.copyFromProgramDir("utility/Romlock.exe");
    board.box.write("Board/chip.bin.wp", "unprotected\n");
    board.boxes.clear();
    board.boxes.queueAnswer(platform::IDYES);
    ReportUnfinishedJob();
    EXPECT_TRUE(board.Locked());
    EXPECT_FALSE(ReadJournal());
    EXPECT_EQ(board.boxes.texts().back(), "The chip is locked again.");

    // Nothing recorded: nothing said.
    board.boxes.clear();
    ReportUnfinishedJob();
    EXPECT_TRUE(board.boxes.texts().isEmpty());
}

// Saving and programming have a limit: generous, growing with the chip's size, and set in
// Board.ini when a board needs more.
TEST(Pipeline, TheFlashUtilityHasALimitThatFollowsTheChipOrBoardIni)
{
    Board board;
    const struct {
        std::size_t bytes;
        int seconds;
    } sizes[] = {{128 * 1024, 150}, {256 * 1024, 180}, {1024 * 1024, 360}, {0, 360}};
    for (const auto& c : sizes)
        EXPECT_EQ(FlashTimeoutMs(c.bytes), c.seconds * 1000) << c.bytes;
    board.box.write("Board.ini", "[BOARD]\nSERVICE_VERSION=0xB3\nFLASH_TIMEOUT_MINUTES=20\n");
    EXPECT_EQ(FlashTimeoutMs(256 * 1024), 20 * 60 * 1000);
    award::BoardIni ini;
    std::string error;
    board.box.write("Board.ini", "[BOARD]\nFLASH_TIMEOUT_MINUTES=0\n");
    EXPECT_FALSE(award::ReadBoardIni(board.box.path("Board.ini"), ini, error));
    EXPECT_NE(error.find("FLASH_TIMEOUT_MINUTES=0 is not a number of minutes from 1 to 255"), std::string::npos)
        << error;
}

TEST(Pipeline, ALockThatFailsIsReportedAsAWarning)
{
    Board board;
    board.box.installFakeTool("Romlock.exe", "when=e error lock line busy\nwhen=e exit 1\nwhen=s exit 6\nexit 0");
    board.box.write("Board/chip.bin.wp", "unprotected\n");
    CPipelineModel model;
    const PipelineResult r = RunJob(PipelineJob::Update, model);
    EXPECT_EQ(r.outcome, PipelineOutcome::Programmed);
    EXPECT_FALSE(r.locked);
    EXPECT_EQ(r.lockFailure, "Locking the BIOS again failed: Romlock.exe ended with status 1: lock "
                             "line busy.\nThe chip is left writable; \"bootcrest lock\" locks it.");
    EXPECT_EQ(model.state(kStepLock), S::Failed);
}

// The protection is checked, not trusted: after the lock, and after an unlock that failed,
// the chip's own state (Romlock.exe s: 0 on, 6 off, 7 not switchable) decides what is said
// and whether the job is left recorded, whatever the tools' statuses were.
TEST(Pipeline, TheChipsProtectionDecidesNotTheToolsStatus)
{
    const struct {
        const char* what;
        const char* romlock;
        PipelineOutcome outcome;
        bool locked;
        const char* lockFailure; // part of it
        bool lockRan;
    } cases[] = {
        {"a lock that does nothing and says it worked", "when=s exit 6\nexit 0", PipelineOutcome::Programmed,
         false, "Romlock.exe ended with status 0, but the chip reads as writable", true},
        {"an unlock that switched it off and then failed",
         "when=d exit 1\nwhen=s once=asked exit 6\nexit 0", PipelineOutcome::UnlockFailed, true, "", true},
        {"an unlock that failed with the chip still protected", "when=d exit 1\nexit 0",
         PipelineOutcome::UnlockFailed, true, "", false},
        {"a lock that failed on a chip that reads as protected", "when=e exit 1\nexit 0",
         PipelineOutcome::Programmed, true, "", true},
        {"a board whose protection cannot be switched", "when=s exit 7\nexit 0", PipelineOutcome::Programmed,
         true, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        board.box.installFakeTool("Romlock.exe", c.romlock);
        board.box.write("Board/chip.bin.wp", "unprotected\n");
        CPipelineModel model;
        const PipelineResult r = RunJob(PipelineJob::Update, model);
        EXPECT_EQ(r.outcome, c.outcome) << r.message.toStdString();
        EXPECT_EQ(r.locked, c.locked);
        EXPECT_TRUE(r.lockFailure.contains(QLatin1String(c.lockFailure))) << r.lockFailure.toStdString();
        if (!c.locked) {
            EXPECT_TRUE(r.lockFailure.contains(QLatin1String("\"bootcrest lock\" locks it")));
        }
        EXPECT_EQ(bool(ReadJournal()), !c.locked) << "the job stays recorded exactly while the chip is writable";
        EXPECT_EQ(Runs(board.box).contains(QStringLiteral("Romlock.exe e")), c.lockRan);
    }
}

TEST(Pipeline, CancelBeforeProgrammingProgramsNothingAndLocksAgain)
{
    for (int cancelAt : {kStepUnlock, kStepSave, kStepEdit}) {
        SCOPED_TRACE(cancelAt);
        Board board;
        board.box.installFakeTool("Cbrom.exe", "sleep 3000\nexit 0"); // time to cancel in
        CPipelineModel model;
        const PipelineResult r = RunJob(PipelineJob::Update, model,
                                     [&] { return model.state(cancelAt) != S::Waiting; });
        EXPECT_EQ(r.outcome, PipelineOutcome::Cancelled);
        EXPECT_EQ(r.message, "Cancelled before programming; the BIOS was not changed.");
        EXPECT_NE(model.state(cancelAt), S::Failed) << "a cancel is no failure";
        EXPECT_EQ(model.state(kStepProgram), S::Skipped);
        EXPECT_EQ(model.state(kStepLock), S::Done);
        EXPECT_EQ(board.Chip(), board.original);
        EXPECT_TRUE(board.Locked());
    }
}

TEST(ProgressWindow, ShowsTheStepsRunsWithoutBlockingAndEndsWithOneResult)
{
    Board board;
    CProgressDlg dlg;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10); // the window's thread keeps handling events while the tools run
    PipelineRequest request;
    request.job = PipelineJob::Update;
    const PipelineResult r = dlg.Execute(request);
    EXPECT_EQ(r.outcome, PipelineOutcome::Programmed);
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(board.boxes.texts(), QStringList{r.message});
    EXPECT_EQ(board.boxes.boxes().at(0).icon, platform::MbIcon::Information);
    EXPECT_FALSE(dlg.isVisible());
}

// Cancel works in every step up to the programming, even in one whose tool hangs: the
// tool is ended, the step says "cancelled", and the result is told as a cancel.
TEST(ProgressWindow, TheCancelButtonWorksUntilProgrammingStarts)
{
    const struct {
        const char* name;
        const char* tool;
        int step;
    } cases[] = {
        {"save hangs", "WinFlash.exe", kStepSave},
        {"edit hangs", "Cbrom.exe", kStepEdit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        board.box.installFakeTool(c.tool, "hang");
        CProgressDlg dlg;
        bool clicked = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (!clicked && dlg.model().state(c.step) == S::Running) {
                EXPECT_TRUE(dlg.cancelButton()->isEnabled());
                EXPECT_TRUE(dlg.cancelNoteLabel()->text().isEmpty());
                dlg.cancelButton()->click();
                clicked = true;
            }
        });
        timer.start(10);
        PipelineRequest request;
        const PipelineResult r = dlg.Execute(request);
        EXPECT_TRUE(clicked);
        EXPECT_EQ(r.outcome, PipelineOutcome::Cancelled);
        EXPECT_EQ(dlg.model().state(c.step), S::Cancelled);
        EXPECT_EQ(StepStateName(dlg.model().state(c.step)), "cancelled");
        EXPECT_EQ(board.boxes.texts(), QStringList{"Cancelled before programming; the BIOS was not changed."});
        ASSERT_EQ(board.boxes.boxes().size(), 1u);
        EXPECT_EQ(board.boxes.boxes().at(0).icon, platform::MbIcon::Information);
        EXPECT_EQ(board.Chip(), board.original);
        EXPECT_TRUE(board.Locked());
    }
}

// While the chip is programmed and read back, Cancel is off and the window says why; a
// cancel asked for then changes nothing.
TEST(ProgressWindow, DuringProgrammingCancelIsOffWithAWordWhy)
{
    Board board;
    board.box.installFakeTool("WinFlash.exe",
                              SavingWinFlash("sleep 1000\ncopy old.bin ../Board/chip.bin\nexit 0"));
    CProgressDlg dlg;
    bool seen = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!seen && dlg.model().state(kStepProgram) == S::Running) {
            seen = true;
            EXPECT_FALSE(dlg.cancelButton()->isEnabled());
            EXPECT_TRUE(dlg.cancelNoteLabel()->text().startsWith("Cancel is not possible while the flash is programmed"))
                << dlg.cancelNoteLabel()->text().toStdString();
            dlg.reject(); // Escape or the close box
        }
    });
    timer.start(10);
    const PipelineResult r = dlg.Execute(PipelineRequest{});
    EXPECT_TRUE(seen);
    EXPECT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
    EXPECT_NE(board.Chip(), board.original);
    EXPECT_TRUE(board.Locked());
}

// Asked to end (SIGTERM, the session closing) while a job runs: before programming the job
// is cancelled and its hanging tool ended; once programming has started it is finished and
// checked. Either way the chip is locked, nothing is asked, and the program then ends.
TEST(ProgressWindow, AskedToEndWhileAJobRunsItCancelsOrFinishesThenQuits)
{
    const struct {
        const char* name;
        std::string winFlash;
        int step;
        PipelineOutcome outcome;
    } cases[] = {
        {"save hangs", "hang", kStepSave, PipelineOutcome::Cancelled},
        {"programming", SavingWinFlash("sleep 1000\ncopy old.bin ../Board/chip.bin\nexit 0"),
         kStepProgram, PipelineOutcome::Programmed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        board.box.installFakeTool("WinFlash.exe", c.winFlash);
        CProgressDlg dlg;
        bool asked = false;
        bool quit = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (!asked && dlg.model().state(c.step) == S::Running) {
                asked = true;
                EXPECT_TRUE(CBackgroundJob::QuitWhenJobsEnd([&] { quit = true; }));
            }
        });
        timer.start(10);
        const PipelineResult r = dlg.Execute(PipelineRequest{});
        EXPECT_TRUE(asked);
        EXPECT_EQ(r.outcome, c.outcome) << r.message.toStdString();
        EXPECT_TRUE(r.locked);
        EXPECT_TRUE(board.Locked());
        EXPECT_TRUE(board.boxes.texts().isEmpty()) << board.boxes.texts().join('|').toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return quit; }, 60000)) << "the program ends after the job";
        EXPECT_FALSE(CBackgroundJob::quitting());
    }
}

// Asked to end while the result is shown: the window lets itself be closed, since a window
// that refuses to close keeps the program from ending.
TEST(ProgressWindow, AskedToEndWhileTheResultIsShownTheWindowCloses)
{
    Board board;
    CProgressDlg dlg;
    bool closed = false;
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest&) {
        platform::SetTerminationRequested(true);
        closed = dlg.close();
        return platform::IDOK;
    });
    const PipelineResult r = dlg.Execute(PipelineRequest{});
    platform::SetTerminationRequested(false);
    EXPECT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(dlg.isVisible());
}

// A chip whose BIOS fails its checks is named as damaged with the check's reason, never
// edited, and the box offers Restore BIOS, which Yes opens.
TEST(ProgressWindow, ADamagedChipIsNamedAndRestoreBiosIsOffered)
{
    Board board;
    WriteBytes(board.box.path("Board/chip.bin"), rom::Bytes(board.original.size(), 0x5A));
    board.box.installFakeTool("WinFlash.exe", SavingWinFlash(""));
    board.boxes.queueAnswer(platform::IDYES);
    CProgressDlg dlg;
    const PipelineResult r = dlg.Execute(PipelineRequest{});
    EXPECT_EQ(r.outcome, PipelineOutcome::Damaged);
    EXPECT_TRUE(r.message.startsWith("The BIOS on the chip looks damaged (")) << r.message.toStdString();
    EXPECT_FALSE(r.message.contains("WinFlash.exe")) << "the chip's content is not the tool's doing";
    EXPECT_EQ(dlg.model().states(), (std::array{S::Done, S::Done, S::Failed, S::Skipped, S::Done}));
    const QStringList texts = board.boxes.texts();
    ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
    EXPECT_EQ(texts[0], r.message + "\n\nOpen Restore BIOS to program a saved copy of the chip back?");
    EXPECT_EQ(board.boxes.boxes().at(0).buttons, platform::MbButtons::YesNo);
    EXPECT_TRUE(texts[1].startsWith("There are no saved copies of the BIOS")) << texts[1].toStdString();
    EXPECT_TRUE(board.Locked());
}

// A programming that breaks the chip: the message says not to switch off, names the
// backup and offers to program it; programming it brings the chip back byte for byte.
TEST(ProgressWindow, AFailedProgrammingOffersTheBackupAndRestoresTheChip)
{
    Board board;
    rom::Bytes broken = board.original;
    broken[broken.size() / 2] ^= 0xFF;
    WriteBytes(board.box.path("Board/broken.bin"), broken);
    board.box.copyFromProgramDir("utility/WinFlash.exe");
    QFile::copy(QString::fromStdString(board.box.path("utility/WinFlash.exe")),
                QString::fromStdString(board.box.path("WinFlash.real")));
    board.box.installFakeTool("WinFlash.exe",
                              SavingWinFlash("copy ../Board/broken.bin ../Board/chip.bin\n"
                                             "error verify failed at 0x20000\nexit 3"));
    QString offered;
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& box) {
        if (box.buttons == platform::MbButtons::YesNo && offered.isEmpty()) {
            offered = box.text;
            // The real flash utility takes over for the restore.
            QFile::remove(QString::fromStdString(board.box.path("utility/WinFlash.exe")));
            QFile::copy(QString::fromStdString(board.box.path("WinFlash.real")),
                        QString::fromStdString(board.box.path("utility/WinFlash.exe")));
            return int(platform::IDYES);
        }
        return int(platform::IDOK);
    });
    CProgressDlg dlg;
    const PipelineResult r = dlg.Execute({});
    platform::SetMessageBoxResponder({});
    EXPECT_EQ(r.outcome, PipelineOutcome::ProgramFailed);
    EXPECT_TRUE(offered.startsWith("Programming the BIOS failed: WinFlash.exe ended with status 3: "
                                   "verify failed at 0x20000; "))
        << offered.toStdString();
    EXPECT_TRUE(offered.contains("Do not switch the computer off or restart it."));
    ASSERT_FALSE(r.backupPath.empty());
    EXPECT_TRUE(offered.contains(QString::fromStdString(r.backupPath)));
    EXPECT_EQ(ReadBytes(r.backupPath), board.original);
    EXPECT_EQ(board.Chip(), board.original) << "the backup was programmed back";
    EXPECT_TRUE(board.Locked());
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

// What the window's Update and Remove hand the engine: which job and which logo.
TEST(WindowRequests, UpdateAndRemoveNameTheLogo)
{
    for (LogoKind logo : {LogoKind::FullScreen, LogoKind::Epa}) {
        const PipelineRequest update = LogoUpdateRequest("/pics/Sunrise 2.bmp", logo);
        EXPECT_EQ(update.job, PipelineJob::Update);
        EXPECT_EQ(update.logo, logo);
        EXPECT_EQ(update.picture, QStringLiteral("Sunrise 2.bmp"));
        EXPECT_FALSE(update.force);
        const PipelineRequest removal = LogoRemovalRequest(logo);
        EXPECT_EQ(removal.job, PipelineJob::Remove);
        EXPECT_EQ(removal.logo, logo);
        EXPECT_TRUE(removal.image.empty());
    }
}

// Remove asks which logo only where the board's image holds an EPA logo the editor reads;
// the answer names the logo, Cancel runs nothing.
TEST(WindowRequests, RemoveAsksWhichLogoOnABoardWithAnEpaLogo)
{
    auto imageWithEpa = [](const award::Bytes& epa) {
        toolfixture::ImagePlan plan;
        for (toolfixture::ModulePlan& m : plan.modules)
            if (m.id == award::kEpaLogoId)
                m.data = epa;
        return toolfixture::MakeImage(plan);
    };
    toolfixture::ImagePlan noEpa;
    noEpa.modules.pop_back();
    struct Case {
        const char* name;
        award::Bytes sample; // empty: no sample.bin
        int answer;
        bool asked;
        std::optional<LogoKind> chosen;
    } const cases[] = {
        {"CellFormFullScreen", imageWithEpa(toolfixture::MakeEpaCells(17, 6)), platform::IDYES, true,
         LogoKind::FullScreen},
        {"CellFormEpa", imageWithEpa(toolfixture::MakeEpaCells(17, 6)), platform::IDNO, true, LogoKind::Epa},
        {"AwbmFormCancel", imageWithEpa(toolfixture::MakeAwbm(136, 84)), platform::IDCANCEL, true, std::nullopt},
        {"NoEpaModule", toolfixture::MakeImage(noEpa), platform::IDNO, false, LogoKind::FullScreen},
        {"EpaOfNeitherForm", toolfixture::MakeImage(toolfixture::ImagePlan{}), platform::IDNO, false,
         LogoKind::FullScreen},
        {"NoSample", {}, platform::IDNO, false, LogoKind::FullScreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        if (!c.sample.empty())
            WriteBytes(box.path("sample.bin"), c.sample);
        BoxRecorder boxes;
        boxes.queueAnswer(c.answer);
        EXPECT_EQ(BoardHoldsEpaLogo(box.dir()), c.asked);
        EXPECT_EQ(ChooseLogoToRemove(box.dir()), c.chosen);
        ASSERT_EQ(boxes.boxes().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            const platform::MessageBoxRequest& asked = boxes.boxes().front();
            EXPECT_EQ(asked.buttons, platform::MbButtons::YesNoCancel);
            EXPECT_EQ(asked.yesText, QStringLiteral("&Full-Screen Logo"));
            EXPECT_EQ(asked.noText, QStringLiteral("&EPA Logo"));
            EXPECT_TRUE(asked.text.contains(QStringLiteral("EPA logo"))) << asked.text.toStdString();
        }
    }
}

// The progress window's titles and steps name the EPA logo for its jobs.
TEST(WindowRequests, TheProgressModelNamesTheEpaLogo)
{
    const CPipelineModel model(PipelineJob::Update, LogoKind::Epa);
    EXPECT_EQ(model.logo(), LogoKind::Epa);
    EXPECT_EQ(JobTitle(PipelineJob::Update, LogoKind::Epa), QStringLiteral("Writing the new EPA logo into the BIOS"));
    EXPECT_EQ(JobTitle(PipelineJob::Remove, LogoKind::Epa), QStringLiteral("Putting the BIOS's own EPA logo back"));
    EXPECT_EQ(JobTitle(PipelineJob::Update), QStringLiteral("Writing the new logo into the BIOS"));
}
