// Set Up for This Board...: the dialog reads on a worker thread, shows the findings before
// writing anything, writes on the user's word and has the program follow the new settings.

#include "app/boardinfo.h"
#include "frame/setupbar.h"
#include "frame/setupboarddlg.h"
#include "support/sandbox.h"
#include "toolfixture.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Board file with a comment line and a nonzero space code; the write test checks that the comment
// survives and that LOGO_SPACE_CODE becomes 0 with LOGO_SPACE_KB=auto.
const char* const kIni = "; kept\n[BOARD]\nSERVICE_VERSION=0xB3\nBIOS_TYPE=1\nLOGO_SPACE_CODE=6\n"
                         "LOGO_SPACE_KB=0\nLOGO_FORMAT=BMP\n";

// The reader ignores the stop callback and at once hands back `image` as a successful read, so the
// dialog's worker finishes without touching a chip.
BoardImageReader Returning(award::Bytes image)
{
    return [image](const std::function<bool()>&) {
        BoardImageRead read;
        read.ok = true;
        read.image = image;
        return read;
    };
}

bool ShowsFindings(const CSetupBoardDlg& dlg)
{
    // Waits up to 20 seconds for the worker to put its findings in the text view; empty text means
    // the read has not finished.
    return QTest::qWaitFor([&] { return !dlg.findingsView()->toPlainText().isEmpty(); }, 20000);
}

} // namespace

TEST(SetupBoardDialog, ShowsTheFindingsFirstAndWritesOnlyOnTheUsersWord)
{
    Sandbox box;
    box.copyFromProgramDir("Probekit.dll");
    box.write("Board.ini", kIni);
    ASSERT_TRUE(QueryBoardInfo());
    ASSERT_EQ(g_logoFormat, LogoFormat::Bmp);
    toolfixture::ImagePlan plan;
    plan.modules = toolfixture::AwbmBoardModules();
    const award::Bytes image = toolfixture::MakeImage(plan);

    // Constructing the dialog is enough to start the read; nothing else is called before waiting
    // for the findings.
    CSetupBoardDlg dlg(nullptr, Returning(image));
    ASSERT_TRUE(ShowsFindings(dlg));
    const QString findings = dlg.findingsView()->toPlainText();
    EXPECT_TRUE(findings.startsWith("This BIOS shows full-screen logos of 640 x 464 in 16 colours; a logo may take up to "))
        << findings.toStdString();
    EXPECT_FALSE(findings.contains("4002h")) << "the evidence waits behind Details";
    dlg.detailsButton()->click();
    EXPECT_TRUE(dlg.findingsView()->toPlainText().contains("Logo form: AWBM, because module 4002h AwardBmp.bmp"));
    EXPECT_TRUE(dlg.writeButton()->isEnabled());
    // Showing the findings wrote nothing: Board.ini is byte for byte as before and no copy of the
    // image exists yet.
    EXPECT_EQ(box.read("Board.ini"), kIni);
    EXPECT_FALSE(box.exists("sample.bin"));

    QTest::mouseClick(dlg.writeButton(), Qt::LeftButton);
    // The expected BIOS_SUM is taken from reading the same image again, so the check does not
    // depend on a written-in checksum.
    const award::BiosRecord record = ReadBoardSetup(image).record;
    // Existing keys keep their order and the leading comment stays; the new record keys follow the
    // old ones.
    EXPECT_EQ(box.read("Board.ini"), "; kept\n[BOARD]\nSERVICE_VERSION=0xB3\nBIOS_TYPE=1\nLOGO_SPACE_CODE=0\n"
                                     "LOGO_SPACE_KB=auto\nLOGO_FORMAT=AWBM\nLOGO_PALETTE=picture\nBIOS_ID=\nBIOS_SUM=" +
                                         award::FormatBiosSum(record.sum) + "\nBIOS_BYTES=262144\nBIOS_LOGO=AWBM\n");
    // The image that was read is saved unchanged as sample.bin.
    EXPECT_EQ(toolfixture::ReadBytes(box.path("sample.bin")), image);
    // The program asked the board again: no restart needed.
    EXPECT_EQ(g_logoFormat, LogoFormat::Awbm);
    EXPECT_FALSE(dlg.writeButton()->isEnabled());
    EXPECT_TRUE(dlg.statusLabel()->text().contains("now uses them")) << dlg.statusLabel()->text().toStdString();
    EXPECT_TRUE(dlg.statusLabel()->text().contains("original image is kept as")) << dlg.statusLabel()->text().toStdString();
}

TEST(SetupBoardDialog, ABiosWithoutAFullScreenLogoCannotBeWritten)
{
    Sandbox box;
    box.write("Board.ini", kIni);
    // A default plan gives an image with no AWBM module, so the reason appears exactly once and
    // Write stays disabled.
    CSetupBoardDlg dlg(nullptr, Returning(toolfixture::MakeImage(toolfixture::ImagePlan{})));
    ASSERT_TRUE(ShowsFindings(dlg));
    EXPECT_FALSE(dlg.writeButton()->isEnabled());
    const QString findings = dlg.findingsView()->toPlainText();
    EXPECT_TRUE(findings.contains("cannot be set up for this BIOS")) << findings.toStdString();
    EXPECT_EQ(findings.count("no module carries the AWBM form"), 1) << findings.toStdString();
    EXPECT_TRUE(dlg.statusLabel()->text().contains("Board.ini stays as it is"));
    EXPECT_EQ(box.read("Board.ini"), kIni);
}

TEST(SetupBoardDialog, ClosingWhileTheChipIsReadStopsTheRead)
{
    Sandbox box;
    box.write("Board.ini", kIni);
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    // The reader polls the stop callback every millisecond, records that it saw the stop, and
    // returns a default, unsuccessful read.
    auto* dlg = new CSetupBoardDlg(nullptr, [&](const std::function<bool()>& stop) {
        started = true;
        while (!stop())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawStop = true;
        return BoardImageRead{};
    });
    // Waiting for `started` makes reject land while the worker is inside the read, not before the
    // thread has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 20000));
    EXPECT_TRUE(dlg->reading());
    dlg->reject();
    delete dlg;
    // sawStop is already true once delete returns, so the read had seen the stop by the time
    // destruction finished.
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(box.read("Board.ini"), kIni);
}

// The bar above the panes: nothing for the BIOS set up for, the way to Set Up for a board
// never set up or for another BIOS on the chip; it reads again once a file changed.
TEST(SetUpBar, SaysWhenTheChipsBiosIsNotTheOneSetUpFor)
{
    Sandbox box;
    const award::Bytes mine = toolfixture::MakeImage(toolfixture::ImagePlan{});
    toolfixture::ImagePlan otherPlan;
    // Flipping one byte of a module's data gives a second image whose record differs from `mine`.
    otherPlan.modules[0].data[77] ^= 0x42;
    const award::Bytes other = toolfixture::MakeImage(otherPlan);
    toolfixture::WriteBytes(box.path("sample.bin"), mine);
    box.write("Board.ini", "[BOARD]\nLOGO_FORMAT=BMP\n");
    // Board.ini has no record keys yet, so the bar asks for Set Up.
    EXPECT_TRUE(SetUpBarText(box.dir()).contains("not set up for this board's BIOS yet"));

    // Record keys made from `mine` match the sample.bin on disk, so the text is empty and the bar
    // stays hidden.
    box.write("Board.ini", "[BOARD]\n" + BiosRecordKeys(mine, "BMP"));
    EXPECT_EQ(SetUpBarText(box.dir()), QString());
    CSetUpBar bar;
    bar.Refresh();
    EXPECT_TRUE(bar.isHidden());

    toolfixture::WriteBytes(box.path("sample.bin"), other);
    const QString text = SetUpBarText(box.dir());
    EXPECT_TRUE(text.contains("but Bootcrest was set up for")) << text.toStdString();
    // A file changed since the last look: the bar follows.
    QFile(QString::fromStdString(box.path("sample.bin")))
        .setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    // Refresh after the modification time moved shows the bar again, with exactly the text
    // SetUpBarText gives.
    bar.Refresh();
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.label()->text(), text);
}
