/*
 * Tests for judging and measuring logo bitmaps. They cover reading the probe's rate text,
 * computing raw and compressed sizes, and deciding whether a row fits against the globals
 * g_logoSpace and g_logoFormat. They also run the probe GetSize.pif and read its RATE.TXT, and
 * drive CheckLogo, RecheckLogo and RemeasureLogoList, which write link files and ask questions
 * through message boxes that BoxRecorder captures and answers. Tests change the board globals and
 * put them back, count probe runs through tools.log, and reload the store after a call that writes
 * link files. The EPA tests write a board image to sample.bin, whose EPA logo decides which
 * bitmaps are EPA rows.
 */
#include "libraryfixture.h"
#include "app/boardinfo.h"
#include "epalogo.h"
#include "library/formatthousands.h"
#include "toolfixture.h"
#include "library/logocheck.h"
#include "platform/fileutil.h"
#include "support/boxrecorder.h"

#include <climits>
#include <csignal>
#include <tuple>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The exact texts of the question asked before an already recorded bitmap is measured again, and
// of the notice shown once its write time has changed; recorded box lines are compared against
// them.
const QString kChecked = QStringLiteral("Bootcrest: This file has been checked, Do you want to recheck this file");
const QString kUpdated = QStringLiteral("Bootcrest: This file has been updated, Do you want to recheck this file");

// g_logoSpace for one test, put back afterwards.
class LogoSpace {
public:
    // Saves g_logoSpace and sets it for the object's lifetime, so a failing assertion cannot leave
    // the next test with this space.
    explicit LogoSpace(int bytes) : m_saved(g_logoSpace) { g_logoSpace = bytes; }
    ~LogoSpace() { g_logoSpace = m_saved; }
    LogoSpace(const LogoSpace&) = delete;
    LogoSpace& operator=(const LogoSpace&) = delete;

private:
    int m_saved;
};

// The probe appends one line, its command line, to tools.log on each run, so the line count tells
// whether a call ran it.
int ProbeRuns(const Sandbox& box)
{
    return static_cast<int>(QString::fromStdString(box.read("tools.log")).count(QLatin1Char('\n')));
}

} // namespace

// Scanning starts at the first digit, so a leading point or minus is skipped, and it stops at a
// second point. Only the first 256 bytes are read: 255 spaces then "9" still give 9, 256 spaces
// give 0, and after 250 spaces only "123456" of "12345678" fits. 300 sevens are read as 256 of
// them.
TEST(ScanRate, ReadsTheFirstRunOfDigitsAndPoints)
{
    struct Case {
        std::string text;
        double rate;
    } cases[] = {
        {"Rate: 23.45 %", 23.45},
        {"=.5", 5},
        {"12.3.4", 12.3},
        {"-7", 7},
        {"abc", 0.0},
        {"", 0.0},
        {"5.", 5},
        {std::string(255, ' ') + "9", 9},
        {std::string(256, ' ') + "9", 0.0},
        {std::string(250, ' ') + "12345678", 123456},
        {std::string(300, '7'), 7.7777777777777777e255},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ScanRate(c.text.data(), c.text.size()), c.rate) << c.text;
}

// Raw size pads each row to 4 bytes: 640 pixels at 8 bits take 640 bytes a row, 307,200 for 480
// rows, and 33 pixels at 1 bit take 5 bytes, padded to 8, so 16 for two rows. The compressed size
// is raw times rate over 100, cut toward zero (307,200 at 23.4 % is 71,884.8, stored as 71,884),
// and it is held at INT32_MAX when it would not fit. A 4-bit 640x480 bitmap or a negative height
// is never available, however small.
TEST(CompressedSize, RateAppliedToThePixelRows)
{
    LogoSpace space(71680);
    struct Case {
        int bitCount, width, height;
        double rate;
        std::int32_t raw, compressed;
        bool available;
    } cases[] = {
        {8, 640, 480, 25.0, 307200, 76800, false},
        {8, 640, 480, 23.4, 307200, 71884, false},
        {8, 640, 480, 23.3, 307200, 71577, true},
        {4, 640, 464, 25.0, 148480, 37120, true},
        {4, 640, 480, 25.0, 153600, 38400, false},
        {8, 640, 480, 0.0, 307200, 0, true},
        {8, 640, -480, 23.3, -307200, -71577, false},
        {1, 33, 2, 100.0, 16, 16, false},
        {8, 640, 480, 1e9, 307200, INT32_MAX, false}, // beyond 32 bits: never fits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RawImageSize(c.bitCount, c.width, c.height), c.raw);
        LinkRecord r;
        r.bitCount = c.bitCount;
        r.width = c.width;
        r.height = c.height;
        r.compressedSize = CompressedSize(c.raw, c.rate);
        EXPECT_EQ(r.compressedSize, c.compressed) << c.rate;
        EXPECT_EQ(IsLogoAvailable(r), c.available) << c.bitCount << " " << c.height << " " << c.rate;
    }
    // A size equal to the space does not fit; one byte less does.
    LinkRecord edge;
    edge.bitCount = 8;
    edge.width = 640;
    edge.height = 480;
    edge.compressedSize = 71680;
    EXPECT_FALSE(IsLogoAvailable(edge));
    edge.compressedSize = 71679;
    EXPECT_TRUE(IsLogoAvailable(edge));
}

// A board that shows AWBM logos takes only the 16-colour logo format.
TEST(IsLogoAvailable, OnAnAwbmBoardOnlySixteenColours)
{
    const LogoFormat saved = g_logoFormat;
    LinkRecord r;
    r.width = 640;
    r.compressedSize = 1000;
    // Under Bmp both the 8-bit 640x480 and the 4-bit 640x464 shapes fit, under Awbm only the 4-bit
    // one.
    for (const auto& [bits, height, bmpBoard, awbmBoard] :
         {std::tuple{8, 480, true, false}, std::tuple{4, 464, true, true}}) {
        r.bitCount = bits;
        r.height = height;
        g_logoFormat = LogoFormat::Bmp;
        EXPECT_EQ(IsLogoAvailable(r), bmpBoard) << bits;
        g_logoFormat = LogoFormat::Awbm;
        EXPECT_EQ(IsLogoAvailable(r), awbmBoard) << bits;
    }
    // Put back by hand, so a failed EXPECT above still restores it.
    g_logoFormat = saved;
}

// A raw size is read only from a file ending .bmp in any case that starts with "BM" and holds all
// 54 header bytes; anything else, a missing file included, gives 0. Extreme header values give
// exactly what RawImageSize computes for them.
TEST(GetRawImageSize, OnlyForBmpFilesThatBeginWithBM)
{
    Sandbox box;
    std::string notBm = BmpBytes(8, 640, 480);
    notBm[0] = 'X';
    struct Case {
        std::string name, content;
        std::int32_t raw;
    } cases[] = {
        {"a.bmp", BmpBytes(8, 640, 480), 307200},
        {"b.BMP", BmpBytes(4, 640, 464), 148480},
        {"c.bmp", BmpBytes(8, 640, -480), -307200},
        {"d.png", BmpBytes(8, 640, 480), 0},
        {"e.bmp", notBm, 0},
        {"f.bmp", BmpBytes(8, 640, 480).substr(0, 53), 0},
        {"g.bmp", "", 0},
        {"h.bmp", BmpBytes(0xFFFF, 0x7FFFFFFF, 0x7FFFFFFF), RawImageSize(0xFFFF, 0x7FFFFFFF, 0x7FFFFFFF)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetRawImageSize(box.write(c.name, c.content)), c.raw) << c.name;
    EXPECT_EQ(GetRawImageSize(box.path("missing.bmp")), 0);
}

TEST(MeasureCompressionRate, RunsTheProbeWithItsCommandLineAndReadsRateTxt)
{
    Sandbox box;
    std::string bmp = WriteBmp(box, "my pics/a b.bmp");
    InstallRateProbe(box, "23.4");
    EXPECT_DOUBLE_EQ(MeasureCompressionRate(bmp, box.dir()), 23.4);
    std::string dir = platform::ShortPath(box.dir()).value();
    char cwd[4096] = {};
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // Tab-separated: the tool name, the directory the test runs in, the program directory's short
    // path plus /sample.bin, /logo, and the bitmap under that short directory. The space in "my
    // pics/a b.bmp" stays inside one argument.
    EXPECT_EQ(box.read("tools.log"), "GetSize.pif\t" + std::string(cwd) + "\t" + dir +
                                         "/sample.bin\t/logo\t" + dir + "/my pics/a b.bmp\n");
    EXPECT_EQ(box.read("RATE.TXT"), "Rate: 23.4 %");
}

// Before each case RATE.TXT holds a valid rate, so the probe that exits 0 without writing shows
// that an old file is not read. A rate written before a nonzero exit is not taken either.
TEST(MeasureCompressionRate, FailingProbeOrNoRateIsNotAMeasurement)
{
    Sandbox box;
    std::string bmp = WriteBmp(box, "a.bmp");
    struct Case {
        std::string behaviour;
        QString failure;
    } cases[] = {
        {"write " + box.path("RATE.TXT") + " Rate: 1.5 %\nexit 3", "ended with status 3"},
        {"write " + box.path("RATE.TXT") + " abc", "left no rate in RATE.TXT"},
        {"exit 0", "left no rate in RATE.TXT"}, // a stale RATE.TXT is not read
        {"signal", "was terminated"},
        // The probe's own one-line reason reaches the message.
        {"say GetSize: BMP file stored top-down; the logo must be stored bottom-up\nexit 1",
         "ended with status 1: GetSize: BMP file stored top-down; the logo must be stored bottom-up."},
    };
    for (const Case& c : cases) {
        box.write("RATE.TXT", "Rate: 12.0 %");
        InstallProbe(box, c.behaviour);
        RateMeasurement m = MeasureRate(bmp, box.dir());
        EXPECT_FALSE(m.measured) << c.behaviour;
        EXPECT_TRUE(m.failure.contains(c.failure)) << m.failure.toStdString();
    }
    // A probe that hangs is stopped at the limit and named so, never waited for.
    InstallProbe(box, "sleep 600000\nexit 0");
    // The third argument is the time limit in milliseconds; 500 appears as 0.5 seconds in the
    // message.
    RateMeasurement hung = MeasureRate(bmp, box.dir(), 500);
    EXPECT_FALSE(hung.measured);
    EXPECT_TRUE(hung.failure.contains("did not finish within 0.5 seconds and was stopped"))
        << hung.failure.toStdString();

    // With the probe's file removed it cannot start, and the rate stays 0.
    QFile::remove(QString::fromStdString(box.path("GetSize.pif")));
    RateMeasurement m = MeasureRate(bmp, box.dir());
    EXPECT_FALSE(m.measured);
    EXPECT_TRUE(m.failure.contains(QStringLiteral("could not be started")));
    EXPECT_EQ(m.rate, 0.0);
}

// The bitmap is under BmpDir, so it is stored in the relative form; 307,200 raw bytes at 23.3 %
// give 71,577, just under the 71,680 space.
TEST(CheckLogo, NewBitmapIsMeasuredWithoutAQuestion)
{
    Sandbox box;
    BoxRecorder boxes;
    LogoSpace space(71680);
    std::string bmp = WriteBmp(box, "BmpDir/Logo.bmp");
    InstallRateProbe(box, "23.3");
    LoadedStore store(box);
    EXPECT_TRUE(CheckLogo(bmp));
    EXPECT_TRUE(boxes.lines().isEmpty()) << boxes.lines().join(u'|').toStdString();
    store.reload();
    ASSERT_EQ(g_linkCount, 1);
    EXPECT_EQ(FieldText(g_linkRecords[0].name), "Logo");
    EXPECT_EQ(FieldText(g_linkRecords[0].path), "./BmpDir/Logo.bmp");
    EXPECT_EQ(g_linkRecords[0].compressedSize, 71577);
    EXPECT_TRUE(IsLogoAvailable(g_linkRecords[0]));
}

// The first check runs in its own scope: a new bitmap asks nothing. A second check asks kChecked;
// No leaves the file alone and runs no probe, while Yes measures again at 10 %, giving 30,720 with
// still one link file.
TEST(CheckLogo, KnownBitmapAsksFirst)
{
    Sandbox box;
    std::string bmp = WriteBmp(box, "a.bmp");
    InstallRateProbe(box, "25.0");
    LoadedStore store(box);
    {
        BoxRecorder boxes;
        ASSERT_TRUE(CheckLogo(bmp));
    }
    store.reload();
    const std::string first = FieldText(g_linkRecords[0].linkName);

    BoxRecorder boxes;
    boxes.queueAnswer(platform::IDNO);
    EXPECT_FALSE(CheckLogo(bmp));
    EXPECT_EQ(boxes.lines(), QStringList{kChecked});
    EXPECT_EQ(LinkFiles(box), std::vector<std::string>{first});
    EXPECT_EQ(ProbeRuns(box), 1) << "No must not run the probe";

    boxes.clear();
    boxes.queueAnswer(platform::IDYES);
    InstallRateProbe(box, "10.0");
    EXPECT_TRUE(CheckLogo(bmp));
    EXPECT_EQ(boxes.lines(), QStringList{kChecked});
    store.reload();
    ASSERT_EQ(g_linkCount, 1);
    EXPECT_EQ(g_linkRecords[0].compressedSize, 30720);
}

// The recorder answers No by default, yet a changed write time brings only an OK notice followed
// by a new measurement, and the record takes the new time.
TEST(CheckLogo, ChangedBitmapIsMeasuredAgainAfterANotice)
{
    Sandbox box;
    std::string bmp = WriteBmp(box, "a.bmp");
    InstallRateProbe(box, "25.0");
    LoadedStore store(box);
    BoxRecorder boxes(platform::IDNO);
    ASSERT_TRUE(CheckLogo(bmp));
    store.reload();
    SetWriteTime(bmp, 5000);
    EXPECT_TRUE(CheckLogo(bmp));
    EXPECT_EQ(boxes.lines(), QStringList{kUpdated});
    EXPECT_EQ(boxes.boxes().at(0).buttons, platform::MbButtons::Ok);
    store.reload();
    ASSERT_EQ(g_linkCount, 1);
    EXPECT_EQ(g_linkRecords[0].writeTime, platform::FileTimeFromUnix(5000, 0));
}

TEST(CheckLogo, RefusalsChangeNothing)
{
    Sandbox box;
    BoxRecorder boxes;
    std::string bmp = WriteBmp(box, "a.bmp");
    InstallRateProbe(box, "25.0");
    LoadedStore store(box);
    ASSERT_TRUE(CheckLogo(bmp));
    const std::vector<std::string> before = LinkFiles(box);

    // A missing bitmap ends with the read-error box alone.
    EXPECT_FALSE(CheckLogo(box.path("gone.bmp")));
    EXPECT_EQ(boxes.lines(), QStringList{QStringLiteral("Bootcrest: File read error!")});

    // A probe that fails keeps the old entry even after Yes.
    store.reload();
    boxes.clear();
    InstallProbe(box, "exit 2");
    // Two boxes: the question, answered by the recorder, and then the probe's failure.
    EXPECT_FALSE(CheckLogo(bmp));
    ASSERT_EQ(boxes.texts().size(), 2);
    EXPECT_TRUE(boxes.texts()[1].contains(QStringLiteral("ended with status 2")));
    EXPECT_EQ(LinkFiles(box), before);

    // A path too long for the record: refused before anything runs.
    boxes.clear();
    // 120 + 1 + 140 + 4 = 265 bytes before the sandbox's own path is even counted, over the 255 a
    // record stores; so the call is refused with no probe run and one box giving the reason.
    std::string deep = WriteBmp(box, std::string(120, 'd') + "/" + std::string(140, 'f') + ".bmp");
    int runs = ProbeRuns(box);
    EXPECT_FALSE(CheckLogo(deep));
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].contains(QStringLiteral("too long")));
    EXPECT_EQ(ProbeRuns(box), runs);
    EXPECT_EQ(LinkFiles(box), before);
}

// Rows load in file-name order: kept was created at time 0 and gone at 100, so kept is row 0 and
// gone is row 1. RecheckLogo takes a row index.
TEST(RecheckLogo, MeasuresAgainOrDropsAMissingBitmap)
{
    Sandbox box;
    BoxRecorder boxes;
    std::string kept = WriteBmp(box, "BmpDir/Long Name.bmp");
    std::string gone = WriteBmp(box, "gone.bmp");
    InstallRateProbe(box, "25.0");
    LoadedStore store(box);
    ASSERT_TRUE(CreateLinkRecord(kept, box.dir(), 1, 0));
    ASSERT_TRUE(CreateLinkRecord(gone, box.dir(), 2, 100));
    store.reload();
    ASSERT_EQ(g_linkCount, 2);
    QFile::remove(QString::fromStdString(gone));

    // The row of the missing bitmap is dropped after a notice.
    RecheckLogo(1);
    EXPECT_EQ(boxes.lines(),
              QStringList{QStringLiteral(
                  "Bootcrest: BMP file is not exist, this item will been removed from list!")});
    store.reload();
    ASSERT_EQ(g_linkCount, 1);

    boxes.clear();
    RecheckLogo(0);
    EXPECT_TRUE(boxes.lines().isEmpty());
    store.reload();
    ASSERT_EQ(g_linkCount, 1);
    EXPECT_EQ(FieldText(g_linkRecords[0].name), "Long Name");
    EXPECT_EQ(FieldText(g_linkRecords[0].path), "./BmpDir/Long Name.bmp");
    // 307,200 raw bytes at 25 % give 76,800.
    EXPECT_EQ(g_linkRecords[0].compressedSize, 76800);

    // A failing probe keeps the entry as it was.
    const std::vector<std::string> before = LinkFiles(box);
    InstallProbe(box, "exit 1");
    RecheckLogo(0);
    // A recheck asks no question, so the one box is the failure.
    EXPECT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(LinkFiles(box), before);
    RecheckLogo(5); // no such entry
}

// For an existing file the name comes back as given. A missing path or a folder returns false and
// leaves the output as it was.
TEST(ResolveLongName, ExistingFilesOnly)
{
    Sandbox box;
    std::string bmp = WriteBmp(box, "x/a.bmp");
    std::string out = "untouched";
    EXPECT_TRUE(ResolveLongName(bmp, &out));
    EXPECT_EQ(out, bmp);
    out = "untouched";
    EXPECT_FALSE(ResolveLongName(box.path("x/b.bmp"), &out));
    EXPECT_FALSE(ResolveLongName(box.path("x"), &out));
    EXPECT_EQ(out, "untouched");
}

// What the ROM editor would refuse is never measured: it is recorded as "No", with its
// reason, and the probe does not run.
TEST(CheckLogo, BitmapThatCanNeverBeALogoIsListedUnmeasured)
{
    Sandbox box;
    BoxRecorder boxes;
    InstallRateProbe(box, "25.0");
    // Offset 30 of a BMP header is its compression field, and 1 there marks run-length coding.
    // cut.bmp has 1,000 pixel bytes where 307,200 are needed, deep.bmp is 24 bits with all 921,600
    // bytes, and wide.bmp is 800x600 with full rows.
    std::string rle = BmpBytes(8, 640, 480, 2000);
    rle[30] = 1;
    struct Case {
        std::string name;
        std::string bytes;
        LogoFault fault;
    } cases[] = {
        {"rle.bmp", rle, LogoFault::Compressed},
        {"cut.bmp", BmpBytes(8, 640, 480, 1000), LogoFault::Truncated},
        {"deep.bmp", BmpBytes(24, 640, 480, 921600), LogoFault::WrongColors},
        {"wide.bmp", BmpBytes(8, 800, 600, 480000), LogoFault::WrongSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bmp = box.write(c.name, c.bytes);
        // A new store in each pass; rows build up across cases, and the test reads the last row as
        // the one just written.
        LoadedStore store(box);
        const int runs = ProbeRuns(box);
        EXPECT_TRUE(CheckLogo(bmp));
        EXPECT_EQ(ProbeRuns(box), runs);
        EXPECT_TRUE(boxes.lines().isEmpty()) << boxes.lines().join(u'|').toStdString();
        store.reload();
        const LinkRecord& entry = g_linkRecords.back();
        // Outside BmpDir, so the path is stored as its short path.
        EXPECT_EQ(FieldText(entry.path), platform::ShortPath(bmp).value());
        const LogoVerdict v = JudgeLogo(entry);
        EXPECT_EQ(v.shape.fault, c.fault);
        EXPECT_FALSE(v.canBeLogo());
        EXPECT_FALSE(IsLogoAvailable(entry));
        EXPECT_FALSE(LogoVerdictReason(v).isEmpty());
    }
}

// A recheck writes the new link file before it removes the old one: when the new one
// cannot be written, the entry stays as it was.
TEST(RecheckLogo, FailedWriteKeepsTheOldEntry)
{
    Sandbox box;
    BoxRecorder boxes;
    std::string bmp = WriteBmp(box, "a.bmp");
    InstallRateProbe(box, "25.0");
    LoadedStore store(box);
    ASSERT_TRUE(CheckLogo(bmp));
    store.reload();
    const std::vector<std::string> before = LinkFiles(box);
    ASSERT_EQ(before.size(), 1u);

    // No file may grow past 200 bytes: the probe's RATE.TXT is written, the 356-byte link
    // file is not (even for root).
    struct sigaction ignore {}, saved {};
    // SIGXFSZ is ignored so that a write past the limit fails with an error rather than ending the
    // test process; the limit and the handler are both put back right after the recheck.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &saved);
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 200;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The probe runs, but the 356-byte link file cannot be written, so the old file must stay.
    RecheckLogo(0);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::sigaction(SIGXFSZ, &saved, nullptr);

    EXPECT_EQ(LinkFiles(box), before);
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].contains(QStringLiteral("could not be added to the logo list")))
        << boxes.texts()[0].toStdString();
}

// The verdict for a path: what the command line prints is what the list shows.
TEST(JudgeLogo, ThePathGivesTheListsVerdict)
{
    Sandbox box;
    const int savedSpace = g_logoSpace;
    g_logoSpace = 71680;
    const std::string bmp = WriteBmp(box, "a.bmp");
    // With 71,680 bytes of space, 71,679 fits. 71,680 is too large by one byte yet can still be a
    // logo, and the reason prints the size with thousands separators. A missing file gets
    // NotBmpFile.
    EXPECT_TRUE(JudgeLogo(bmp, 71679).fits());
    const LogoVerdict over = JudgeLogo(bmp, 71680);
    EXPECT_EQ(over.shape.fault, LogoFault::TooLarge);
    EXPECT_EQ(over.bytesOver, 1);
    EXPECT_TRUE(over.canBeLogo());
    EXPECT_TRUE(LogoVerdictReason(over).startsWith(QStringLiteral("Too large by 1 byte: 71,680 bytes compressed")));
    const LogoVerdict missing = JudgeLogo(box.path("gone.bmp"), 0);
    EXPECT_EQ(missing.shape.fault, LogoFault::NotBmpFile);
    EXPECT_FALSE(missing.canBeLogo());
    g_logoSpace = savedSpace;
}

// A row measured under one board is measured again, quietly, once the board's form or space
// differs; rows measured under this board are left alone; a row that cannot be measured
// again says so rather than keep an old "Yes".
TEST(RemeasureLogoList, RowsOfAnotherBoardAreMeasuredForThisOne)
{
    // 148,480 raw bytes at 40 % give 59,392, under 71,680; at 50 % they give 74,240, which is
    // over; at 20 % 29,696 fits 40,960; at 30 % 44,544 does not. RemeasureLogoList returns how
    // many rows it measured again and updates g_linkRecords itself, with no reload here.
    Sandbox box;
    const std::string bmp = WriteBmp(box, "a.bmp", 4, 640, 464); // 148,480 bytes of pixels
    const std::string other = WriteBmp(box, "b.bmp", 4, 640, 464);
    const LogoFormat savedFormat = g_logoFormat;
    LogoSpace space(70 * 1024);
    g_logoFormat = LogoFormat::Bmp;
    LoadedStore store(box);
    BoxRecorder boxes;
    InstallRateProbe(box, "40.0");
    ASSERT_TRUE(CheckLogo(bmp));   // 59,392 bytes: fits 70 KiB
    ASSERT_TRUE(CheckLogo(other));
    // CheckLogo measured both rows under this board, so nothing is measured again and the probe
    // count stays at the two checks.
    EXPECT_EQ(RemeasureLogoList(), 0) << "nothing changed";
    EXPECT_EQ(ProbeRuns(box), 2);
    ASSERT_EQ(g_linkCount, 2);
    EXPECT_TRUE(IsLogoAvailable(g_linkRecords[0]));

    struct Change {
        const char* name;
        LogoFormat form;
        int space;
        const char* rate; // what the probe measures under the new board
        bool fits;
    } const changes[] = {
        {"AwbmForm", LogoFormat::Awbm, 70 * 1024, "50.0", false}, // 74,240 bytes
        {"SmallerSpace", LogoFormat::Awbm, 40 * 1024, "20.0", true},
        {"BackToBmp", LogoFormat::Bmp, 40 * 1024, "30.0", false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        g_logoFormat = c.form;
        g_logoSpace = c.space;
        InstallRateProbe(box, c.rate);
        EXPECT_EQ(RemeasureLogoList(), 2);
        ASSERT_EQ(g_linkCount, 2);
        for (const LinkRecord& r : g_linkRecords) {
            EXPECT_EQ(r.measuredUnder, CurrentBoard());
            EXPECT_EQ(r.compressedSize, CompressedSize(148480, std::stod(c.rate)));
            EXPECT_EQ(IsLogoAvailable(r), c.fits);
        }
        // The same verdict as a check of the file itself gives.
        EXPECT_EQ(JudgeLogo(bmp, CompressedSize(148480, std::stod(c.rate))).fits(), c.fits);
    }
    EXPECT_TRUE(boxes.lines().isEmpty()) << boxes.lines().join(u'|').toStdString();

    // The board changes and the probe fails: the rows keep their old sizes, but no "Yes".
    g_logoFormat = LogoFormat::Awbm;
    g_logoSpace = 200 * 1024;
    InstallProbe(box, "exit 3");
    EXPECT_EQ(RemeasureLogoList(), 0);
    ASSERT_EQ(g_linkCount, 2);
    // The rows keep the board they were last measured under (BMP, 40,960 bytes), so their verdict
    // names that board instead of fitting.
    const LogoVerdict verdict = JudgeLogo(g_linkRecords[0]);
    EXPECT_FALSE(verdict.fits());
    EXPECT_TRUE(LogoVerdictReason(verdict).startsWith(
        QStringLiteral("Measured for another board setting (BMP logos, 40,960 bytes")))
        << LogoVerdictReason(verdict).toStdString();
    EXPECT_TRUE(boxes.lines().isEmpty()) << "measuring again at start asks nothing";
    g_logoFormat = savedFormat;
}

// Link files written before the board was recorded are measured again once; their rows keep
// their order.
TEST(RemeasureLogoList, OlderLinkFilesAreMeasuredOnce)
{
    // Zeroing the board field makes both rows load as measured under no board. The first call
    // measures both and the second neither; two probe runs in total show CreateLinkRecord itself
    // ran none. Rows stay in file-name order, a (time 0) before b (time 100), and 59,392 is
    // 148,480 at 40 %.
    Sandbox box;
    const std::string a = WriteBmp(box, "a.bmp", 4, 640, 464);
    const std::string b = WriteBmp(box, "b.bmp", 4, 640, 464);
    LoadedStore store(box);
    InstallRateProbe(box, "40.0");
    for (const std::string& path : {a, b}) {
        ASSERT_TRUE(CreateLinkRecord(path, box.dir(), 12345, path == a ? 0 : 100));
    }
    // Take the board out of the files, as an older program wrote them.
    for (const std::string& name : LinkFiles(box)) {
        std::string bytes = ReadBytes(box.path("MyLink/" + name));
        bytes.replace(288, 32, std::string(32, '\0'));
        box.write("MyLink/" + name, bytes);
    }
    BoxRecorder boxes;
    EXPECT_EQ(RemeasureLogoList(), 2);
    EXPECT_EQ(RemeasureLogoList(), 0);
    EXPECT_EQ(ProbeRuns(box), 2);
    ASSERT_EQ(g_linkCount, 2);
    EXPECT_EQ(FieldText(g_linkRecords[0].name), "a");
    EXPECT_EQ(FieldText(g_linkRecords[1].name), "b");
    EXPECT_EQ(g_linkRecords[0].compressedSize, 59392);
}

// A FIFO, folder or device named like a bitmap is refused by its kind before it is opened,
// in the words of the list and of the command line's check.
TEST(JudgeLogo, WhatIsNoFileIsNamedForWhatItIs)
{
    // Each reason names the kind of thing found; a missing path has no kind and gets the general
    // read failure.
    Sandbox box;
    ASSERT_EQ(::mkfifo(box.path("pipe.bmp").c_str(), 0600), 0);
    box.mkdir("folder.bmp");
    const std::pair<std::string, QString> cases[] = {
        {box.path("pipe.bmp"), QStringLiteral("a FIFO")},
        {box.path("folder.bmp"), QStringLiteral("a folder")},
        {box.path("gone.bmp"), QString()},
    };
    for (const auto& [path, kind] : cases) {
        SCOPED_TRACE(path);
        const LogoVerdict v = JudgeLogo(path, 0);
        EXPECT_EQ(v.shape.fault, LogoFault::NotBmpFile);
        EXPECT_EQ(LogoVerdictReason(v), kind.isEmpty() ? QStringLiteral("The bitmap cannot be read")
                                                       : QStringLiteral("It is %1, not a bitmap file").arg(kind));
    }
}

// The board's EPA logo, 17 x 6 cells (136 x 84) in the cell form, in sample.bin; a bitmap of
// that size is an EPA row, judged by the editor's rules and measured with the probe's /epa
// against the EPA logo's room; any other bitmap is a full-screen row as before.
namespace {

// A board image whose EPA module holds 17 columns by `rows` rows of cells, with every other module
// as the plan gives it.
award::Bytes BoardWithCellEpa(int rows)
{
    toolfixture::ImagePlan plan;
    for (toolfixture::ModulePlan& m : plan.modules)
        if (m.id == award::kEpaLogoId)
            m.data = toolfixture::MakeEpaCells(17, rows);
    return toolfixture::MakeImage(plan);
}

// 136 x 84 in the text-mode colours, one colour per cell; `threeColours` puts a third colour
// into the first cell.
std::string EpaBmp(bool threeColours = false)
{
    // Each 8x14 block has one colour, (column + 3 × row) mod 16, so 17 × 6 blocks fill 136 × 84.
    // pixels[1] and pixels[136] lie in the first block (its rows 0 and 1), whose colour is 0, and
    // they add 5 and 9.
    award::IndexedPicture picture;
    picture.width = 136;
    picture.height = 84;
    picture.palette.assign(award::TextModeColours().begin(), award::TextModeColours().end());
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels.push_back(static_cast<std::uint8_t>((x / 8 + 3 * (y / 14)) % 16));
    if (threeColours) {
        picture.pixels[1] = 5;
        picture.pixels[136] = 9;
    }
    const award::Bytes bytes = award::IndexedBmp(picture);
    return std::string(bytes.begin(), bytes.end());
}

// The probe's rate text that gives `bytes` from `raw` bytes of pixel rows, as the probe
// writes it.
std::string RateFor(std::int32_t bytes, std::int32_t raw)
{
    // micro is the rate in millionths of a percent, bytes × 10^8 / raw rounded up; 59,392 of
    // 148,480 gives 40,000,000, "40.000000". CompressedSize drops fractions, so the loop steps up
    // until the text reaches `bytes`.
    std::uint64_t micro = (static_cast<std::uint64_t>(bytes) * 100000000u + static_cast<std::uint64_t>(raw) - 1) /
                          static_cast<std::uint64_t>(raw);
    for (;; ++micro) {
        // Six fraction digits with leading zeros: 5 millionths becomes "0.000005".
        const std::string text = std::to_string(micro / 1000000) + "." + [&] {
            std::string f = std::to_string(micro % 1000000);
            return std::string(6 - f.size(), '0') + f;
        }();
        if (CompressedSize(raw, std::stod(text)) >= bytes)
            return text;
    }
}

} // namespace

// epaRaw is 136 4-bit pixels, 68 bytes a row, times 84 rows = 5,712; fullRaw is 148,480. Each case
// empties tools.log so ProbeRuns counts that case alone, and deletes its row at the end so the
// next case loads a single row.
TEST(LogoRows, WhichLogoEachRowIsForAndWhetherItFits)
{
    Sandbox box;
    BoxRecorder boxes;
    LogoSpace space(70 * 1024);
    const award::Bytes image = BoardWithCellEpa(6);
    toolfixture::WriteBytes(box.path("sample.bin"), image);
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    const auto room = static_cast<std::int32_t>(award::EpaRoom(info));
    ASSERT_GT(room, 6000);
    const std::int32_t epaRaw = RawImageSize(4, 136, 84);
    const std::int32_t fullRaw = RawImageSize(4, 640, 464);

    struct Case {
        const char* name;
        std::string bmp;
        std::int32_t compressed; // what the probe reports
        LogoKind logo;
        bool measured; // the probe runs (with /epa for an EPA row)
        bool fits;
        QString reason; // the start of the verdict's words
    } const cases[] = {
        {"EpaFits", EpaBmp(), room - 1, LogoKind::Epa, true, true, {}},
        {"EpaOneByteTooMany", EpaBmp(), room, LogoKind::Epa, true, false,
         QStringLiteral("Too large by 1 byte: %1 bytes compressed, where the board's EPA logo has room "
                        "for less than %1 bytes")
             .arg(QString::fromStdString(FormatThousands(room)))},
        {"EpaThreeColoursInACell", EpaBmp(true), 100, LogoKind::Epa, false, false,
         QStringLiteral("Cannot be this board's EPA logo: cell")},
        {"EpaSizeAtTwentyFourBits", BmpBytes(24, 136, 84, 136 * 3 * 84), 100, LogoKind::Epa, false, false,
         QStringLiteral("Cannot be this board's EPA logo: the BMP has 24 bits per pixel")},
        {"FullScreenFits", BmpBytes(4, 640, 464, 148480), 70 * 1024 - 1, LogoKind::FullScreen, true, true, {}},
        {"FullScreenTooLarge", BmpBytes(4, 640, 464, 148480), 70 * 1024, LogoKind::FullScreen, true, false,
         QStringLiteral("Too large by 1 byte: 71,680 bytes compressed, where the board's logo space")},
        {"OtherSizeIsAFullScreenRow", BmpBytes(4, 136, 80, 68 * 80), 100, LogoKind::FullScreen, false, false,
         QStringLiteral("Wrong size: 136 x 80")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = box.write(std::string("BmpDir/") + c.name + ".bmp", c.bmp);
        // The rate text is worked out against the raw size of the row's own kind, so the measured
        // size comes out as c.compressed.
        InstallRateProbe(box, RateFor(c.compressed, c.logo == LogoKind::Epa ? epaRaw : fullRaw));
        box.write("tools.log", "");
        LoadedStore store(box);
        ASSERT_TRUE(CheckLogo(path));
        store.reload();
        ASSERT_EQ(g_linkCount, 1);
        const LinkRecord& row = g_linkRecords[0];
        const LogoVerdict v = JudgeLogo(row);
        EXPECT_EQ(v.logo, c.logo);
        EXPECT_EQ(EntryLogoKind(row), c.logo);
        EXPECT_EQ(v.fits(), c.fits);
        EXPECT_TRUE(LogoVerdictReason(v).startsWith(c.reason)) << LogoVerdictReason(v).toStdString();
        EXPECT_EQ(v.fits(), LogoVerdictReason(v).isEmpty());
        const std::string log = box.read("tools.log");
        EXPECT_EQ(ProbeRuns(box), c.measured ? 1 : 0) << log;
        if (c.measured) {
            EXPECT_EQ(row.compressedSize, c.compressed);
            EXPECT_NE(log.find(c.logo == LogoKind::Epa ? "\t/epa\t" : "\t/logo\t"), std::string::npos) << log;
        }
        // Measured under this board's EPA logo (or its full-screen logo), so not again.
        EXPECT_EQ(row.measuredUnder, CurrentBoardFor(c.logo));
        // The logo byte of the recorded board is 1 for an EPA row and 0 for a full-screen row.
        EXPECT_EQ(row.measuredUnder.logo, c.logo == LogoKind::Epa ? 1 : 0);
        EXPECT_FALSE(IsMeasuredForAnotherBoard(row));
        // The verdict of the file itself, as the command line and Update judge it.
        EXPECT_EQ(JudgeLogo(path, row.compressedSize, c.logo).fits(), c.fits);
        DeleteLinkFile(row.fileName, box.dir());
    }
    EXPECT_TRUE(boxes.lines().isEmpty()) << boxes.lines().join(u'|').toStdString();

    // Another BIOS whose EPA logo is 17 x 2 cells: a 136 x 84 bitmap is a full-screen row
    // there, of the wrong size, and its EPA measurement is not this board's.
    const std::string path = box.write("BmpDir/Epa.bmp", EpaBmp());
    InstallRateProbe(box, RateFor(100, epaRaw));
    LoadedStore store(box);
    ASSERT_TRUE(CheckLogo(path));
    store.reload();
    ASSERT_EQ(g_linkCount, 1);
    // sample.bin is replaced after the row was measured. Under a 17 x 2 cell EPA logo the same 136
    // x 84 bitmap is no longer an EPA row: it is judged full-screen and of the wrong size, and its
    // EPA measurement counts as another board's.
    toolfixture::WriteBytes(box.path("sample.bin"), BoardWithCellEpa(2));
    EXPECT_EQ(EntryLogoKind(g_linkRecords[0]), LogoKind::FullScreen);
    EXPECT_TRUE(IsMeasuredForAnotherBoard(g_linkRecords[0]));
    EXPECT_TRUE(LogoVerdictReason(JudgeLogo(g_linkRecords[0])).startsWith(QStringLiteral("Wrong size: 136 x 84")));
}
