/*
 * Tests the logo update and the bitmap check against a sandbox that holds a fake board's tools, a
 * link store and bitmaps written byte by byte. Each test writes a bitmap, adds a link record for
 * it, loads the store through LoadedStore, marks availability, then calls the function under test
 * with a row index. BoxRecorder captures the message boxes, and tool runs are read back from
 * utility/tools.log. A success is judged by its one box text, the copied bios.Bmp and the order of
 * tool commands; a refusal must leave neither a log nor a copy.
 */
#include "libraryfixture.h"
#include "app/boardinfo.h"
#include "epalogo.h"
#include "toolfixture.h"
#include "library/biosupdate.h"
#include "library/logocheck.h"
#include "res/strings.h"
#include "support/boxrecorder.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The BIOS tools on a board that works.
void InstallBiosTools(const Sandbox& box) { box.installFakeBoard(); }

// An entry for `relative` with the given compressed size, loaded with availability set as
// the list sets it.
void AddEntry(const Sandbox& box, const std::string& bitmap, std::int32_t size, std::time_t t)
{
    // An ASSERT in this void helper returns only from the helper, so the calling test goes on
    // after a failed record.
    ASSERT_TRUE(CreateLinkRecord(bitmap, box.dir(), size, t));
}

void SetAvailability()
{
    // Availability is computed per record after loading, as the list does; records loaded without
    // this step keep whatever `available` the loader gave.
    for (LinkRecord& r : g_linkRecords)
        r.available = IsLogoAvailable(r) ? 1 : 0;
}

QStringList ToolLines(const Sandbox& box)
{
    // Log fields are tab-separated: field 0 is kept, field 1 is dropped, and fields 2 onward
    // become space-separated, so "Romlock.exe<TAB>x<TAB>d" reads "Romlock.exe d"; blank lines from
    // the trailing newline go first.
    QStringList lines = QString::fromStdString(box.read("utility/tools.log")).split(u'\n');
    lines.removeAll(QString());
    for (QString& l : lines)
        l = l.section(u'\t', 0, 0) + u' ' + l.section(u'\t', 2).replace(u'\t', u' ');
    return lines;
}

} // namespace

TEST(UpdateBiosLogo, GoodEntryIsCopiedAndRunThroughTheFiveSteps)
{
    Sandbox box;
    BoxRecorder boxes;
    InstallBiosTools(box);
    // 4 bits at 640 x 464 make 320-byte rows, and 464 rows give 148480 pixel bytes; 100 spare
    // bytes follow.
    const std::string bmp = box.write("BmpDir/Logo.bmp", BmpBytes(4, 640, 464, 148480 + 100));
    AddEntry(box, bmp, 1000, 0);
    LoadedStore store(box);
    SetAvailability();

    UpdateBiosLogo(0);
    EXPECT_EQ(boxes.texts(), QStringList{"The new logo was written to the BIOS and read back "
                                         "correctly. It will show at the next start."});
    // The copy in utility must equal the chosen bitmap byte for byte.
    EXPECT_EQ(box.read("utility/bios.Bmp"), box.read("BmpDir/Logo.bmp"));
    EXPECT_EQ(ToolLines(box), (QStringList{
                                  QStringLiteral("Romlock.exe d"),
                                  QStringLiteral("WinFlash.exe virtual.bin old.bin /Pn /Sy /E /Exit"),
                                  QStringLiteral("WinFlash.exe old.bin /Py /Sn /Exit"),
                                  QStringLiteral("WinFlash.exe virtual.bin check.bin /Pn /Sy /E /Exit"),
                                  QStringLiteral("Romlock.exe e"),
                                  QStringLiteral("Romlock.exe s"),
                              }));
}

TEST(UpdateBiosLogo, RefusalsRunNoTool)
{
    // Each refusal box is the resource string with "Bootcrest: " in front.
    const QString tooLarge = QStringLiteral("Bootcrest: ") + res::LoadStringRes(res::IDS_TOO_LARGE);
    const QString notBmp = QStringLiteral("Bootcrest: ") + res::LoadStringRes(res::IDS_NOT_BMP_FILE);
    const QString badSize = QStringLiteral("Bootcrest: ") + res::LoadStringRes(res::IDS_BAD_IMAGE_SIZE);
    struct Case {
        const char* title;
        std::int32_t size;
        std::function<void(const std::string& bmp)> afterMeasuring;
        int index;
        QStringList boxes;
    } cases[] = {
        {"no selection", 1000, [](const std::string&) {}, -1, {}},
        {"does not fit", 71680, [](const std::string&) {}, 0, {tooLarge}},
        {"bitmap deleted", 1000, [](const std::string& bmp) { QFile::remove(QString::fromStdString(bmp)); }, 0, {notBmp}},
        {"saved as 640 x 480 at 4 bits", 1000,
         [](const std::string& bmp) {
             QFile f(QString::fromStdString(bmp));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray::fromStdString(BmpBytes(4, 640, 480)));
         },
         0, {badSize}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Sandbox box;
        BoxRecorder boxes;
        InstallBiosTools(box);
        const std::string bmp = box.write("Logo.bmp", BmpBytes(4, 640, 464, 148480));
        AddEntry(box, bmp, c.size, 0);
        LoadedStore store(box);
        SetAvailability();
        // Bitmaps are damaged only after availability is set, so the entry passes the list's check
        // and only UpdateBiosLogo's own checks can catch the change.
        c.afterMeasuring(bmp);
        UpdateBiosLogo(c.index);
        EXPECT_EQ(boxes.lines(), c.boxes);
        // No refusal may reach the tools or the copy step.
        EXPECT_FALSE(box.exists("utility/tools.log"));
        EXPECT_FALSE(box.exists("utility/bios.Bmp"));
    }
}

TEST(UpdateBiosLogo, FailedCopyStopsBeforeTheTools)
{
    Sandbox box;
    BoxRecorder boxes;
    InstallBiosTools(box);
    // A folder with a child at the copy's path makes the copy fail; the error box must be the only
    // one and no tool may run.
    box.mkdir("utility/bios.Bmp/x"); // a folder in the copy's place
    const std::string bmp = box.write("Logo.bmp", BmpBytes(8, 640, 480, 307200));
    AddEntry(box, bmp, 1000, 0);
    LoadedStore store(box);
    SetAvailability();
    UpdateBiosLogo(0);
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith(QStringLiteral("Error: Can't Copy File:")));
    EXPECT_FALSE(box.exists("utility/tools.log"));
}

// The check before the window's Update judges an EPA row as the board's EPA logo, by the
// editor's rules, and a full-screen row by the full-screen logo's formats.
TEST(ValidateBitmapAs, JudgesAnEpaRowAsTheEpaLogo)
{
    Sandbox box;
    toolfixture::ImagePlan plan;
    for (toolfixture::ModulePlan& m : plan.modules)
        if (m.id == award::kEpaLogoId)
            m.data = toolfixture::MakeEpaCells(17, 6);
    toolfixture::WriteBytes(box.path("sample.bin"), toolfixture::MakeImage(plan));
    LoadedStore store(box);
    award::IndexedPicture picture;
    picture.width = 136;
    picture.height = 84;
    picture.palette.assign(award::TextModeColours().begin(), award::TextModeColours().end());
    picture.pixels.assign(136 * 84, 1);
    toolfixture::WriteBytes(box.path("Epa.bmp"), award::IndexedBmp(picture));
    // Pixels 2 and 3 next to the colour-1 fill give the top-left cell three colours, which the
    // expected box names as cell (column 1, row 1.
    picture.pixels[0] = 2;
    picture.pixels[1] = 3;
    toolfixture::WriteBytes(box.path("ThreeColours.bmp"), award::IndexedBmp(picture));

    const struct {
        const char* file;
        LogoKind logo;
        bool valid;
        const char* box; // part of the one box shown
    } cases[] = {
        {"Epa.bmp", LogoKind::Epa, true, nullptr},
        {"Epa.bmp", LogoKind::FullScreen, false, "Image size must 640 X 480!"},
        {"ThreeColours.bmp", LogoKind::Epa, false, "cannot be written as the EPA logo.\nCannot be this board's EPA "
                                                   "logo: cell (column 1, row 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.logo == LogoKind::Epa ? " as EPA" : " as full-screen"));
        BoxRecorder boxes;
        EXPECT_EQ(ValidateBitmapAs(box.path(c.file), c.logo), c.valid);
        // A refusal shows exactly one box and a pass shows none.
        ASSERT_EQ(boxes.texts().size(), c.box ? 1 : 0);
        if (c.box) {
            EXPECT_TRUE(boxes.texts().front().contains(QString::fromUtf8(c.box))) << boxes.texts().front().toStdString();
        }
    }
}
