// Restore BIOS as the user meets it: a No or a copy that cannot go into the chip comes back
// to the list, a Yes programs the chosen copy; old copies and a chosen one are deleted only
// after a question that says how many files and bytes go.

#include "app/settings.h"
#include "bios/backupstore.h"
#include "bios/biospipeline.h"
#include "bios/restoredlg.h"
#include "platform/inifile.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"
#include "sandboxboard.h"
#include "toolfixture.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using toolfixture::ReadBytes;
using toolfixture::WriteBytes;

QTreeWidgetItem* Row(CRestoreDlg* dlg, const QString& file)
{
    const QList<QTreeWidgetItem*> found = dlg->list()->findItems(file, Qt::MatchExactly, CRestoreDlg::kColFile);
    return found.isEmpty() ? nullptr : found.first();
}

void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// A backup folder of program-made copies of `size` bytes, one a day from 2026-01-01.
void WriteCopies(const Sandbox& box, int count, int size)
{
    box.mkdir("utility/backup");
    box.write("utility/backup/original-20251231.bin", std::string(size, 'o'));
    // The program's copies carry its record; an empty one costs no bytes in the sums.
    for (int i = 1; i <= count; ++i) {
        const std::string name =
            QString("utility/backup/202601%1-000000.bin").arg(i, 2, 10, QChar('0')).toStdString();
        box.write(name, std::string(size, 'x'));
        box.write(name + ".note", "");
    }
    box.write("utility/backup/mine.bin", std::string(size, 'm'));
}

} // namespace

TEST(RestoreBiosDialog, NoReturnsToTheListAndYesProgramsTheChosenCopy)
{
    SandboxBoard board;
    const Sandbox& box = board.box;
    BoxRecorder& boxes = board.boxes;
    const rom::Bytes& original = board.original;
    // An update leaves the flash utility's copy of the chip as it was, recorded as such.
    PipelineRequest update;
    update.job = PipelineJob::Update;
    update.picture = "Sunrise.bmp";
    ASSERT_EQ(RunPipeline(update, nullptr).outcome, PipelineOutcome::Programmed);
    const rom::Bytes withLogo = ReadBytes(box.path("Board/chip.bin"));
    ASSERT_NE(withLogo, original);
    QStringList copies = QDir(QString::fromStdString(box.path("utility/backup"))).entryList({"2*.bin"});
    ASSERT_EQ(copies.size(), 1);
    const QString copy = copies[0];
    box.write("utility/backup/broken.bin", "not an image");

    bool sawDialog = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CRestoreDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        sawDialog = true;
        ASSERT_NE(Row(dlg, copy), nullptr);
        EXPECT_EQ(Row(dlg, copy)->text(CRestoreDlg::kColNote), "before update with Sunrise.bmp");
        EXPECT_EQ(Row(dlg, "broken.bin")->text(CRestoreDlg::kColNote), "not recorded");

        // A copy that cannot go into this chip: said why, and back to the list.
        dlg->list()->setCurrentItem(Row(dlg, "broken.bin"));
        Click(dlg->restoreButton());
        EXPECT_TRUE(dlg->isVisible());
        ASSERT_EQ(boxes.texts().size(), 1);
        EXPECT_TRUE(boxes.texts()[0].contains("cannot be restored")) << boxes.texts()[0].toStdString();

        // No: back to the list, nothing programmed.
        dlg->list()->setCurrentItem(Row(dlg, copy));
        boxes.clear();
        boxes.queueAnswer(platform::IDNO);
        Click(dlg->restoreButton());
        EXPECT_TRUE(dlg->isVisible()) << "the list stays open after No";
        ASSERT_EQ(boxes.texts().size(), 1);
        EXPECT_TRUE(boxes.texts()[0].contains("(before update with Sunrise.bmp) into the BIOS?"))
            << boxes.texts()[0].toStdString();
        EXPECT_EQ(ReadBytes(box.path("Board/chip.bin")), withLogo);

        // Yes: the list closes and the copy is programmed.
        boxes.clear();
        boxes.queueAnswer(platform::IDYES);
        Click(dlg->restoreButton());
        if (dlg->isVisible())
            dlg->reject(); // a failure above must not leave the test waiting
    });
    RestoreBios(nullptr);
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(ReadBytes(box.path("Board/chip.bin")), original) << "the chosen copy was programmed";
    EXPECT_TRUE(boxes.texts().last().contains("was written to the BIOS")) << boxes.texts().join('|').toStdString();
}

TEST(RestoreBiosDialog, DeleteOldBackupsNamesHowManyFilesAndBytes)
{
    Sandbox box;
    BoxRecorder boxes(platform::IDNO);
    WriteCopies(box, 13, 1000);
    box.write("utility/backup/20260101-000000.bin.note", "before removing the logo\n"); // 25 bytes
    CRestoreDlg dlg(ListBackups());
    dlg.show();
    ASSERT_EQ(dlg.list()->topLevelItemCount(), 15);

    const struct {
        const char* setting; // KEEP_BACKUPS, or nullptr for none
        QString question;
    } cases[] = {
        {nullptr, "Delete the 3 oldest backups (3,025 bytes)?\nThe original and the newest 10 are kept."},
        {"12", "Delete the 1 oldest backup (1,025 bytes)?\nThe original and the newest 12 are kept."},
        {"0", "Delete the 3 oldest backups (3,025 bytes)?\nThe original and the newest 10 are kept."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "not set");
        if (c.setting)
            settings::Write(settings::KEEP_BACKUPS, std::atoi(c.setting));
        boxes.clear();
        Click(dlg.deleteOldButton());
        ASSERT_EQ(boxes.texts().size(), 1);
        EXPECT_TRUE(boxes.texts()[0].startsWith(c.question)) << boxes.texts()[0].toStdString();
        EXPECT_EQ(dlg.list()->topLevelItemCount(), 15) << "No deletes nothing";
    }

    // A setting that is not a number is named, and nothing is asked or deleted.
    ASSERT_TRUE(platform::WritePrivateProfileString("BOOTCREST", "KEEP_BACKUPS", "2x", g_iniPath));
    boxes.clear();
    Click(dlg.deleteOldButton());
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith("No backup is deleted: " + QString::fromStdString(g_iniPath) + " line "))
        << boxes.texts()[0].toStdString();
    EXPECT_TRUE(boxes.texts()[0].endsWith(": KEEP_BACKUPS=2x is not a whole number from 0 to 9999."))
        << boxes.texts()[0].toStdString();
    EXPECT_EQ(dlg.list()->topLevelItemCount(), 15);

    settings::Write(settings::KEEP_BACKUPS, 10);
    boxes.queueAnswer(platform::IDYES);
    Click(dlg.deleteOldButton());
    EXPECT_EQ(dlg.list()->topLevelItemCount(), 12) << "the list follows the folder";
    const QDir folder(QString::fromStdString(box.path("utility/backup")));
    EXPECT_EQ(folder.entryList({"*.bin"}, QDir::Files).size(), 12);
    EXPECT_EQ(folder.entryList({"*.note"}, QDir::Files).size(), 10) << "the copies went with their record";
    for (const char* kept : {"original-20251231.bin", "mine.bin", "20260104-000000.bin"})
        EXPECT_TRUE(box.exists(std::string("utility/backup/") + kept)) << kept;

    boxes.clear();
    Click(dlg.deleteOldButton());
    EXPECT_EQ(boxes.texts(), QStringList{"There are no old backups to delete. The original and the "
                                         "newest 10 are kept."});
}

TEST(RestoreBiosDialog, DeletesTheChosenCopyAfterAskingAndStaysOpen)
{
    Sandbox box;
    BoxRecorder boxes;
    WriteCopies(box, 2, 100);
    WriteBackupNote(box.path("utility/backup/20260102-000000.bin"), "taken by hand");
    CRestoreDlg dlg(ListBackups());
    dlg.show();
    dlg.list()->setCurrentItem(Row(&dlg, "20260102-000000.bin"));

    boxes.queueAnswer(platform::IDNO);
    Click(dlg.deleteButton());
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith("Delete the backup 20260102-000000.bin (taken by hand, "))
        << boxes.texts()[0].toStdString();
    EXPECT_TRUE(box.exists("utility/backup/20260102-000000.bin"));

    Click(dlg.deleteButton());
    EXPECT_FALSE(box.exists("utility/backup/20260102-000000.bin"));
    EXPECT_FALSE(box.exists("utility/backup/20260102-000000.bin.note"));
    EXPECT_EQ(Row(&dlg, "20260102-000000.bin"), nullptr);
    EXPECT_EQ(dlg.list()->topLevelItemCount(), 3);
    EXPECT_TRUE(dlg.isVisible());
}
