// The saved copies of the chip: what each was taken before, copies without a record, which
// files pruning may take, and the record and pruning as the road to the chip leaves them.

#include "app/settings.h"
#include "bios/backupstore.h"
#include "bios/biospipeline.h"
#include "bios/chiplogo.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"
#include "sandboxboard.h"
#include "toolfixture.h"

#include <QDir>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using toolfixture::ReadBytes;
using toolfixture::WriteBytes;

// Lists only the plain files in the sandbox backup folder, sorted by name, so tests can compare
// the folder's exact contents, record files included.
QStringList BackupFolder(const Sandbox& box)
{
    return QDir(QString::fromStdString(box.path("utility/backup"))).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(BackupNote, SaysWhatEachJobTookTheCopyBefore)
{
    // Each case pairs a job and what it acts on with the record text expected; an update with an
    // empty picture name gets the general wording.
    const struct {
        PipelineJob job;
        QString what;
        QString note;
    } cases[] = {
        {PipelineJob::Update, "Rings.bmp", "before update with Rings.bmp"},
        {PipelineJob::Update, "", "before an update"},
        {PipelineJob::Remove, "", "before removing the logo"},
        {PipelineJob::Restore, "20261201-101500.bin", "before restoring 20261201-101500.bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackupNoteBefore(c.job, c.what), c.note);
}

TEST(BackupNote, IsReadBackAndCopiesWithoutOneStillRead)
{
    Sandbox box;
    box.mkdir("utility/backup");
    const std::string copy = box.path("utility/backup/20261201-101500.bin");
    box.write("utility/backup/20261201-101500.bin", "image");
    // A copy with no record file beside it reads as an empty record.
    EXPECT_EQ(ReadBackupNote(copy), "") << "a copy from before records were kept";
    // Neither original file is written, so the record comes from the name alone: the plain dated
    // form and a form with one more hyphenated part read as original, while a part like x makes
    // the name not count.
    EXPECT_EQ(ReadBackupNote(box.path("utility/backup/original-20261130.bin")), "original");
    // The original of a BIOS set up after another one carries that BIOS's record in its name.
    EXPECT_EQ(ReadBackupNote(box.path("utility/backup/original-20261130-1119C6A1.bin")), "original");
    EXPECT_EQ(ReadBackupNote(box.path("utility/backup/original-20261130-x.bin")), "");

    // The record goes to a separate file beside the copy, so the copy's own bytes stay as they
    // were.
    ASSERT_TRUE(WriteBackupNote(copy, "before update with Rings.bmp"));
    EXPECT_EQ(ReadBackupNote(copy), "before update with Rings.bmp");
    EXPECT_EQ(box.read("utility/backup/20261201-101500.bin"), "image") << "the copy is not touched";
    // A line break inside the text comes back as a space, keeping the record to one line.
    ASSERT_TRUE(WriteBackupNote(copy, "two\nlines"));
    EXPECT_EQ(ReadBackupNote(copy), "two lines") << "a record is one line";

    // Records written by hand or damaged read as one clean line, and nothing odd hangs.
    const struct {
        const char* name;
        std::string content;
        QString note;
    } odd[] = {
        {"control characters", "before\x1b[31m update\r\nsecond line\n", "before[31m update"},
        {"overlong", std::string(5000, 'x'), ""},
        {"blank", "  \n", ""},
    };
    for (const auto& c : odd) {
        SCOPED_TRACE(c.name);
        // The record file is named after the copy with .note added, which is the path
        // BackupNotePath gives below.
        box.write("utility/backup/20261201-101500.bin.note", c.content);
        EXPECT_EQ(ReadBackupNote(copy), c.note);
    }
    ::unlink(BackupNotePath(copy).c_str());
    // A FIFO with no writer would block an ordinary open; the read must return empty instead of
    // waiting.
    ASSERT_EQ(::mkfifo(BackupNotePath(copy).c_str(), 0600), 0);
    EXPECT_EQ(ReadBackupNote(copy), "") << "a FIFO in the record's place is not waited on";
}

TEST(BackupNote, ListedBesideEachCopy)
{
    Sandbox box;
    box.mkdir("utility/backup");
    box.write("utility/backup/original-20261130.bin", "a");
    box.write("utility/backup/20261201-101500.bin", "b");
    box.write("utility/backup/20261202-101500.bin", "c");
    WriteBackupNote(box.path("utility/backup/20261202-101500.bin"), "taken by hand");
    std::map<QString, QString> notes;
    // ListBackups yields one entry per copy with its record; the .note file does not become an
    // entry of its own, as the three-entry map shows.
    for (const BackupEntry& e : ListBackups())
        notes[e.name] = e.note;
    EXPECT_EQ(notes, (std::map<QString, QString>{{"original-20261130.bin", "original"},
                                                 {"20261201-101500.bin", ""},
                                                 {"20261202-101500.bin", "taken by hand"}}))
        << "and the record files are no copies of their own";
}

TEST(PruneBackups, TakesOnlyTheOldestCopiesTheProgramMade)
{
    const QStringList twelve = {"20260101-000000.bin", "20260102-000000.bin", "20260103-000000.bin",
                                "20260104-000000.bin", "20260105-000000.bin", "20260106-000000.bin",
                                "20260107-000000.bin", "20260108-000000.bin", "20260109-000000.bin",
                                "20260110-000000.bin", "20260111-000000.bin", "20260112-000000.bin"};
    // keep is how many of the newest program copies stay, keepAlways names copies that stay and
    // count among them, and pruned is the exact set expected. In the time-order case, keeping two
    // leaves the next day's copy and the _03 copy, so _02, the plain name of the same second and
    // the -saved name go. In the last case the named copy has the oldest time yet fills one of the
    // two places, so only the newest of the other three stays.
    const struct {
        const char* name;
        QStringList names;
        int keep;
        QStringList keepAlways;
        QStringList pruned;
    } cases[] = {
        {"the newest ten of twelve", twelve + QStringList{"original-20251231.bin"}, 10, {},
         {"20260101-000000.bin", "20260102-000000.bin"}},
        {"0 keeps all", twelve, 0, {}, {}},
        {"a negative number keeps all", twelve, -3, {}, {}},
        {"no more than the number", {"20260101-000000.bin", "20260102-000000.bin"}, 2, {}, {}},
        {"the original is never taken, however old",
         {"original-20200101.bin", "20260101-000000.bin", "20260102-000000.bin"}, 1, {},
         {"20260101-000000.bin"}},
        {"files the program did not make stay",
         {"mine.bin", "20260101-000000.bin.bin", "x20260101-000000.bin", "20260101-000000_2.bin",
          "20260101-000000.bin", "20260102-000000.bin"},
         1, {}, {"20260101-000000.bin"}},
        {"by the time in the name, not the name's order",
         {"20260102-000000.bin", "20260101-235959_03.bin", "20260101-235959.bin", "20260101-235959_02.bin",
          "20260101-235959-saved.bin"},
         2, {}, {"20260101-235959-saved.bin", "20260101-235959.bin", "20260101-235959_02.bin"}},
        {"the copy just made stays even when its clock was behind and counts among those kept",
         {"20260101-000000.bin", "20260102-000000.bin", "20260103-000000.bin", "20250101-000000.bin"}, 2,
         {"20250101-000000.bin"}, {"20260101-000000.bin", "20260102-000000.bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are sorted before comparing, so the order BackupsToPrune returns does not
        // matter.
        QStringList pruned = BackupsToPrune(c.names, c.keep, c.keepAlways);
        pruned.sort();
        QStringList expected = c.pruned;
        expected.sort();
        EXPECT_EQ(pruned, expected);
    }
}

TEST(PruneBackups, PlansWithSizesAndDeletesCopiesWithTheirRecords)
{
    Sandbox box;
    box.mkdir("utility/backup");
    box.write("utility/backup/original-20251231.bin", std::string(50, 'o'));
    box.write("utility/backup/20260101-000000.bin", std::string(100, 'a'));
    box.write("utility/backup/20260101-000000.bin.note", "before removing the logo\n"); // 25 bytes
    box.write("utility/backup/20260102-000000.bin", std::string(200, 'b'));
    box.write("utility/backup/20260102-000000.bin.note", "\n");
    box.write("utility/backup/20260103-000000.bin", std::string(400, 'c'));
    box.write("utility/backup/20260103-000000.bin.note", "\n");
    box.write("utility/backup/mine.bin", std::string(800, 'm'));

    // With one kept, the newest of the three program copies stays; the original and mine.bin are
    // never candidates.
    const PrunePlan plan = PlanPrune(1);
    EXPECT_EQ(plan.paths, (std::vector<std::string>{box.path("utility/backup/20260101-000000.bin"),
                                                    box.path("utility/backup/20260102-000000.bin")}));
    // The byte count includes each copy's record: 100 + 25 for the first copy and 200 + 1 for the
    // second, 326 in all.
    EXPECT_EQ(plan.bytes, 100 + 25 + 200 + 1);
    QString why;
    // DeleteBackups removes each copy together with its .note file, as the folder listing that
    // follows shows.
    EXPECT_TRUE(DeleteBackups(plan.paths, why)) << why.toStdString();
    EXPECT_EQ(BackupFolder(box), (QStringList{"20260103-000000.bin", "20260103-000000.bin.note", "mine.bin",
                                              "original-20251231.bin"}));

    // A copy that cannot go is named with the system's reason; the others still go.
    EXPECT_FALSE(DeleteBackups({box.path("utility/backup"), box.path("utility/backup/20260103-000000.bin")}, why));
    EXPECT_TRUE(why.contains("utility/backup: Is a directory")) << why.toStdString();
    EXPECT_FALSE(box.exists("utility/backup/20260103-000000.bin"));
}

// Only a copy with the program's record beside it is ever pruned: a file named like the
// program's copies may be the user's own, and a record that is a link, a folder or missing
// does not make it the program's. Such a file is not counted among those kept either.
TEST(PruneBackups, NeverDeletesAFileWithoutTheProgramsRecord)
{
    Sandbox box;
    box.mkdir("utility/backup");
    // Writes a copy whose contents name it and, when record is not null, its .note file beside it.
    const auto copy = [&box](const std::string& name, const char* record) {
        box.write("utility/backup/" + name, "image " + name);
        if (record)
            box.write("utility/backup/" + name + ".note", record);
    };
    copy("20200101-000000.bin", nullptr); // the user's own file
    copy("20200102-000000.bin", nullptr);
    // The second copy's record is a symbolic link to the fourth copy's real record, which must not
    // count as a record.
    ASSERT_EQ(::symlink(box.path("utility/backup/20200104-000000.bin.note").c_str(),
                        box.path("utility/backup/20200102-000000.bin.note").c_str()), 0);
    copy("20200103-000000.bin", nullptr);
    // A folder standing where the record belongs does not count either.
    box.mkdir("utility/backup/20200103-000000.bin.note");
    copy("20200104-000000.bin", "before an update\n");
    copy("20200105-000000.bin", "taken by hand\n");
    copy("20200106-000000.bin", "before removing the logo\n");
    copy("20200107-000000.bin", nullptr); // newer than all, still not counted as kept

    const std::string dir = box.path("utility/backup/");
    // Only the fourth, fifth and sixth copies have real records; the seventh has none and fills no
    // place among those kept. Keeping two therefore takes only the fourth, and keeping one takes
    // the fourth and fifth.
    EXPECT_EQ(PlanPrune(2).paths, std::vector<std::string>{dir + "20200104-000000.bin"});
    EXPECT_EQ(PlanPrune(1).paths, (std::vector<std::string>{dir + "20200104-000000.bin", dir + "20200105-000000.bin"}));

    // The same through the pruning after a new copy.
    ASSERT_TRUE(settings::Write(settings::KEEP_BACKUPS, 1));
    copy("20200108-000000.bin", nullptr);
    // Recording makes the new copy the newest one with a record; keeping one, the fourth, fifth
    // and sixth go, and the empty return means nothing went wrong.
    EXPECT_EQ(RecordNewBackups({dir + "20200108-000000.bin"}, "taken by hand"), "");
    // Files without a real record stay with their contents unchanged.
    for (const char* kept : {"20200101-000000.bin", "20200102-000000.bin", "20200103-000000.bin",
                             "20200107-000000.bin", "20200108-000000.bin"})
        EXPECT_EQ(box.read(std::string("utility/backup/") + kept), std::string("image ") + kept);
    for (const char* pruned : {"20200104-000000.bin", "20200105-000000.bin", "20200106-000000.bin"})
        EXPECT_FALSE(box.exists(std::string("utility/backup/") + pruned)) << pruned;
}

// A KEEP_BACKUPS that is not a whole number is refused with its file and line: nothing is
// pruned, the user is told, and the settings file and its other keys stay as they were.
TEST(PruneBackups, ASettingThatIsNotANumberPrunesNothingAndSaysWhy)
{
    Sandbox box;
    box.mkdir("utility/backup");
    const std::string dir = box.path("utility/backup/");
    // Twelve program copies, each with a record, so any pruning would change the folder count.
    for (int day = 1; day <= 12; ++day) {
        // The day is padded to two digits so each name matches the program's naming pattern.
        const std::string name = QString("202001%1-000000.bin").arg(day, 2, 10, QChar('0')).toStdString();
        box.write("utility/backup/" + name, "copy");
        box.write("utility/backup/" + name + ".note", "before an update\n");
    }
    // KEEP_BACKUPS sits on the file's third line, which is the line the reason must name.
    const std::string settingsText = "[BOOTCREST]\nSPLITTER1_COLUMN=300\nKEEP_BACKUPS=2x\nLAST=/home\n";
    box.write("Bootcrest.INI", settingsText);

    QString why;
    // std::nullopt means the value was refused; why then holds the settings path, the line and the
    // allowed range.
    EXPECT_EQ(KeepBackupsSetting(why), std::nullopt);
    const QString reason = QString::fromStdString(g_iniPath) +
                           " line 3: KEEP_BACKUPS=2x is not a whole number from 0 to 9999";
    EXPECT_EQ(why, reason);
    // The refusal reaches the caller in the message from RecordNewBackups, and nothing is deleted:
    // twelve copies and twelve records make 24 files.
    EXPECT_EQ(RecordNewBackups({dir + "20200112-000000.bin"}, "taken by hand"),
              "No old backup was deleted: " + reason + ".");
    EXPECT_EQ(BackupFolder(box).size(), 24) << "every copy and record stays";
    // The settings file stays byte for byte, and the other keys still read their values.
    EXPECT_EQ(box.read("Bootcrest.INI"), settingsText);
    EXPECT_EQ(settings::Read(settings::SPLITTER1_COLUMN), 300);

    box.write("Bootcrest.INI", "[BOOTCREST]\nKEEP_BACKUPS=0\n");
    EXPECT_EQ(KeepBackupsSetting(why), 0) << "0 keeps every copy";
    box.write("Bootcrest.INI", "[BOOTCREST]\n");
    EXPECT_EQ(KeepBackupsSetting(why), 10) << "not set: ten";
}

// On the simulated board: the flash utility's copy of the chip says what it was taken
// before, and the folder is pruned to KEEP_BACKUPS after it is written.
TEST(PruneBackups, TheRoadToTheChipRecordsItsCopyAndPrunes)
{
    SandboxBoard board;
    // box and original come from the simulated board; original is compared with the chip copy an
    // update makes.
    const Sandbox& box = board.box;
    const rom::Bytes& original = board.original;
    box.mkdir("utility/backup");
    // Three older program copies with records and one user file are set up, and two copies are to
    // be kept.
    for (const char* old : {"20200101-000000.bin", "20200102-000000.bin", "20200103-000000.bin"}) {
        box.write(std::string("utility/backup/") + old, "old copy");
        box.write(std::string("utility/backup/") + old + ".note", "before removing the logo\n");
    }
    box.write("utility/backup/mine.bin", "the user's own file");
    ASSERT_TRUE(settings::Write(settings::KEEP_BACKUPS, 2));

    // The copies a run adds to the folder.
    const auto added = [&box](const QStringList& before) {
        QStringList out;
        for (const QString& name : BackupFolder(box))
            if (!before.contains(name) && name.endsWith(".bin") && !name.startsWith("original-"))
                out << name;
        return out;
    };

    PipelineRequest update;
    update.job = PipelineJob::Update;
    update.picture = "Rings.bmp";
    const QStringList beforeUpdate = BackupFolder(box);
    ASSERT_EQ(RunPipeline(update, nullptr).outcome, PipelineOutcome::Programmed);
    const QStringList made = added(beforeUpdate);
    ASSERT_EQ(made.size(), 1) << BackupFolder(box).join(' ').toStdString();
    const std::string copy = box.path("utility/backup/" + made[0].toStdString());
    EXPECT_EQ(ReadBytes(copy), original) << "the copy holds the chip as it was";
    EXPECT_EQ(ReadBackupNote(copy), "before update with Rings.bmp");
    // The first job also leaves one original copy in the folder, which pruning never takes.
    const QStringList originals = BackupFolder(box).filter("original-");
    ASSERT_EQ(originals.size(), 1);
    // The update left four program copies with two to keep, so the newest old copy and the new one
    // stay while the two oldest go with their records.
    EXPECT_EQ(BackupFolder(box), (QStringList{"20200103-000000.bin", "20200103-000000.bin.note", made[0],
                                              made[0] + ".note", "mine.bin", originals[0]}))
        << "the original, the user's file and the newest two stay";

    PipelineRequest restore;
    restore.job = PipelineJob::Restore;
    // The restore writes back the copy the update just made.
    restore.image = copy;
    const QStringList beforeRestore = BackupFolder(box);
    ASSERT_EQ(RunPipeline(restore, nullptr).outcome, PipelineOutcome::Programmed);
    const QStringList second = added(beforeRestore);
    ASSERT_EQ(second.size(), 1) << BackupFolder(box).join(' ').toStdString();
    EXPECT_EQ(ReadBackupNote(box.path("utility/backup/" + second[0].toStdString())),
              "before restoring " + made[0]);
    // substr strips the sandbox folder and its slash to give the relative path exists expects.
    EXPECT_TRUE(box.exists(copy.substr(box.dir().size() + 1))) << "the copy just restored is among the newest two";
    // The restore's own copy is now the newest, so with two kept the copy just restored stays and
    // the last old copy goes.
    EXPECT_FALSE(box.exists("utility/backup/20200103-000000.bin")) << "pruned again after the second copy";

    // A setting that is not a number: the job is told in its result, and nothing is pruned.
    box.write("Bootcrest.INI", "[BOOTCREST]\nKEEP_BACKUPS=1 copy\n");
    const QStringList beforeThird = BackupFolder(box);
    const PipelineResult third = RunPipeline(restore, nullptr);
    // The chip is still programmed; only pruning is refused, and its reason ends the job's
    // message.
    ASSERT_EQ(third.outcome, PipelineOutcome::Programmed) << third.message.toStdString();
    EXPECT_TRUE(third.message.endsWith("\nNo old backup was deleted: " + QString::fromStdString(g_iniPath) +
                                       " line 2: KEEP_BACKUPS=1 copy is not a whole number from 0 to 9999."))
        << third.message.toStdString();
    // Every file present before this run is still there.
    for (const QString& name : beforeThird)
        EXPECT_TRUE(BackupFolder(box).contains(name)) << name.toStdString();
}
