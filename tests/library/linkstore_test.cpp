/*
 * Tests for the link store. Each link file in the sandbox's MyLink folder holds one fixed-size
 * record that names a bitmap, and these tests pin that record's byte layout. They also cover how
 * loading fills g_linkRecords and g_linkCount from whatever files are there, how CreateLinkRecord
 * names and writes new files, how bitmap paths are stored and found again, and how duplicate links
 * are purged. Tests that read the store go through LoadedStore, which points g_programDir at the
 * sandbox and frees the records at scope end. A test that writes link files after loading must
 * reload before reading g_linkRecords again.
 */
#include "libraryfixture.h"
#include "library/linkstore.h"
#include "platform/fileutil.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Reads `width` bytes starting at `at`, least significant first, by walking from the last byte
// down and shifting each one in below the ones already read; bytes 01 02 give 0x0201. `width` must
// be at most 8, and every byte read must lie inside the string.
std::uint64_t LittleEndian(const std::string& bytes, std::size_t at, int width)
{
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

// The short-path form that stored paths are compared against; it is an empty string when ShortPath
// has no value for the path.
std::string Canonical(const std::string& path) { return platform::ShortPath(path).value_or(""); }

// A link file whose record names `bitmapPath` with `writeTime`.
void WriteLink(const Sandbox& box, const std::string& linkName, const std::string& storedPath,
               std::uint64_t writeTime)
{
    // Only the path and the write time are set; every other field keeps what a fresh LinkRecord
    // holds, so the purge tests turn on these two fields alone.
    LinkRecord r;
    // Copies at most one byte less than the field, so an over-long path is cut short rather than
    // running past the field.
    std::strncpy(r.path, storedPath.c_str(), sizeof r.path - 1);
    r.writeTime = writeTime;
    std::uint8_t bytes[kLinkRecordSize];
    EncodeLinkRecord(r, bytes);
    // Written raw into MyLink under the caller's name, so the tests choose the file names, and
    // with them the load order.
    box.write("MyLink/" + linkName, std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
}

// The value a record holds for a file last written `seconds` after 1970, in FileTimeFromUnix's
// units; tests compare record times against this, not against raw seconds.
std::uint64_t WriteTicks(long seconds) { return platform::FileTimeFromUnix(seconds, 0); }

} // namespace

// Layout as this test fixes it: name at 0, path at 32, the board field at 288, the write and
// access times at 320 and 328, then bit count, width, signed height, compressed size and available
// at 336 to 352. "Sun" is the file name cut before its first dot.
TEST(LinkRecordFormat, WrittenFileHoldsEveryFieldAtItsOffset)
{
    Sandbox box;
    std::string bmp = box.write("pics/Sun.set.bmp", BmpBytes(4, 640, -464));
    SetWriteTime(bmp, 1000000000);
    // A time of 0 only chooses the link file's name; 37120 is stored as the compressed size.
    ASSERT_TRUE(CreateLinkRecord(bmp, box.dir(), 37120, 0));

    std::vector<std::string> links = LinkFiles(box);
    ASSERT_EQ(links.size(), 1u);
    std::string bytes = ReadBytes(box.path("MyLink/" + links[0]));
    ASSERT_EQ(bytes.size(), kLinkRecordSize);
    EXPECT_EQ(std::string(bytes.c_str()), "Sun");
    EXPECT_EQ(std::string(bytes.c_str() + 32), Canonical(bmp));
    // The linkName field holds the board the size was measured under, after a NUL that
    // leaves it an empty name to any reader.
    const MeasuredUnder board = CurrentBoard();
    EXPECT_EQ(bytes.substr(288, 4), std::string("\0MU\1", 4));
    EXPECT_EQ(LittleEndian(bytes, 292, 4), board.form);
    EXPECT_EQ(LittleEndian(bytes, 296, 4), std::uint64_t(board.space));
    EXPECT_EQ(bytes.substr(300, 20), std::string(20, '\0'));
    EXPECT_EQ(LittleEndian(bytes, 320, 8), WriteTicks(1000000000));
    // The access time, which SetWriteTime sets one second after the write time.
    EXPECT_EQ(LittleEndian(bytes, 328, 8), WriteTicks(1000000001));
    EXPECT_EQ(LittleEndian(bytes, 336, 4), 4u);
    EXPECT_EQ(LittleEndian(bytes, 340, 4), 640u);
    EXPECT_EQ(static_cast<std::int32_t>(LittleEndian(bytes, 344, 4)), -464);
    EXPECT_EQ(LittleEndian(bytes, 348, 4), 37120u);
    EXPECT_EQ(LittleEndian(bytes, 352, 4), 0u) << "available is zero in the file";
    // Every byte after each text's terminator is zero.
    EXPECT_EQ(bytes.substr(3, 29), std::string(29, '\0'));
    const std::size_t pathEnd = 32 + Canonical(bmp).size();
    EXPECT_EQ(bytes.substr(pathEnd, 288 - pathEnd), std::string(288 - pathEnd, '\0'));

    // Loading puts the link file's own name into linkName in memory and decodes the board field
    // into measuredUnder.
    LoadedStore store(box);
    ASSERT_EQ(g_linkCount, 1);
    const LinkRecord& r = g_linkRecords[0];
    EXPECT_EQ(FieldText(r.name), "Sun");
    EXPECT_EQ(FieldText(r.linkName), links[0]);
    EXPECT_EQ(r.writeTime, WriteTicks(1000000000));
    EXPECT_EQ(r.height, -464);
    EXPECT_EQ(r.measuredUnder, board);
    std::uint8_t again[kLinkRecordSize];
    LinkRecord copy = r;
    // linkName is cleared before re-encoding, yet the bytes come out as the file had them; so the
    // encoder writes the board field from measuredUnder, not from linkName.
    std::memset(copy.linkName, 0, sizeof copy.linkName);
    EncodeLinkRecord(copy, again);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(again), sizeof again), bytes);
}

// Arbitrary bytes survive a decode followed by an encode unchanged, so no field and no gap between
// fields is dropped or rewritten.
TEST(LinkRecordFormat, EncodeAndDecodeKeepEveryByte)
{
    std::uint8_t bytes[kLinkRecordSize];
    // i*7+3 wraps at 256, so neighbouring bytes differ and a field read from the wrong offset
    // would show.
    for (std::size_t i = 0; i < sizeof bytes; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (std::size_t i = 0; i < 8; ++i)
        bytes[kLinkWriteTimeOffset + i] = static_cast<std::uint8_t>(i + 1);
    // Setting the height's top byte makes its 32-bit value negative, which checks that the height
    // is decoded as signed.
    bytes[kLinkHeightOffset + 3] = 0x80;
    LinkRecord r;
    DecodeLinkRecord(bytes, &r);
    EXPECT_EQ(r.writeTime, 0x0807060504030201ull) << "low 32 bits first";
    EXPECT_LT(r.height, 0);
    std::uint8_t again[kLinkRecordSize];
    EncodeLinkRecord(r, again);
    EXPECT_EQ(std::memcmp(bytes, again, sizeof bytes), 0);
}

// Link files written before the board was recorded (zeros in the linkName field, or a name
// there) load as measured under a board they do not say; recorded ones give it back.
TEST(LinkRecordFormat, TheBoardMeasuredUnderKeepsOlderFilesReadable)
{
    // Each case holds the raw 32 bytes laid over the board field of an encoded record, and the
    // board that loading must report; {} means no board recorded.
    struct Case {
        const char* name;
        std::string field; // the 32 bytes at 288
        MeasuredUnder expected;
    } const cases[] = {
        {"Zeros", std::string(32, '\0'), {}},
        {"ALinkName", std::string("01064140709.sct") + std::string(17, '\0'), {}},
        {"MarkWithoutItsNul", std::string("xMU\1\2\0\0\0\0\x18\1\0", 12) + std::string(20, '\0'), {}},
        {"AwbmBoardOf70KiB", std::string("\0MU\1\2\0\0\0\0\x18\1\0", 12) + std::string(20, '\0'), {2, 71680}},
        {"BmpBoardOf40KiB", std::string("\0MU\1\1\0\0\0\0\xA0\0\0", 12) + std::string(20, '\0'), {1, 40960}},
        // An EPA row: the EPA logo's form (1 the cell form) and room, and the logo byte.
        {"EpaRowOfACellBoard", std::string("\0MU\1\1\0\0\0\x10\x27\0\0\1", 13) + std::string(19, '\0'),
         {1, 10000, 1}},
    };
    // Each case runs in a fresh sandbox with one link file; its other fields must load unchanged
    // whatever the board field holds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        LinkRecord r;
        std::strcpy(r.path, "/tmp/x.bmp");
        r.compressedSize = 5000;
        std::uint8_t bytes[kLinkRecordSize];
        EncodeLinkRecord(r, bytes);
        // The board field is overwritten after encoding, so the case's bytes reach the file
        // exactly as written.
        std::memcpy(bytes + 288, c.field.data(), 32);
        box.write("MyLink/a.sct", std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
        LoadedStore store(box);
        ASSERT_EQ(g_linkCount, 1);
        EXPECT_EQ(g_linkRecords[0].measuredUnder, c.expected);
        // Whatever stood in the field, linkName loads as the file's own name.
        EXPECT_EQ(FieldText(g_linkRecords[0].linkName), "a.sct");
        EXPECT_EQ(g_linkRecords[0].compressedSize, 5000);
        EXPECT_EQ(FieldText(g_linkRecords[0].path), "/tmp/x.bmp");
    }
}

// An empty file still gives a row: name and linkName are the file name, and every other field is
// zero.
TEST(LoadLinkRecords, EmptyLinkFileKeepsItsOwnNameAsDisplayName)
{
    Sandbox box;
    box.write("MyLink/01064140709.sct", "");
    LoadedStore store(box);
    ASSERT_EQ(g_linkCount, 1);
    const LinkRecord& r = g_linkRecords[0];
    EXPECT_EQ(FieldText(r.name), "01064140709.sct");
    EXPECT_EQ(FieldText(r.linkName), "01064140709.sct");
    EXPECT_EQ(FieldText(r.path), "");
    EXPECT_EQ(r.writeTime, 0u);
    EXPECT_EQ(r.bitCount + r.width + r.height + r.compressedSize + r.available, 0);
}

// A file shorter than the record fills only the fields it covers, and a longer one is read only up
// to the record's size. Only regular files ending .sct, in any letter case, become rows.
TEST(LoadLinkRecords, ShortAndLongFilesFillOnlyWhatTheyHold)
{
    Sandbox box;
    // 36 bytes: the whole name field and the first four bytes of the path.
    box.write("MyLink/a.sct", std::string("Short\0", 6) + std::string(26, '\0') + "/tmp");
    LinkRecord full;
    std::strcpy(full.name, "Long");
    full.compressedSize = 1234;
    std::uint8_t bytes[kLinkRecordSize];
    EncodeLinkRecord(full, bytes);
    // 44 bytes of 0x7f follow the record; they would show up in available if reading went past the
    // record.
    box.write("MyLink/b.SCT",
              std::string(reinterpret_cast<char*>(bytes), sizeof bytes) + std::string(44, '\x7f'));
    box.write("MyLink/c.txt", "not a link file");
    box.mkdir("MyLink/d.sct");

    LoadedStore store(box);
    // c.txt and the folder d.sct are skipped; rows follow file-name order, a before b.
    ASSERT_EQ(g_linkCount, 2);
    EXPECT_EQ(FieldText(g_linkRecords[0].name), "Short");
    EXPECT_EQ(FieldText(g_linkRecords[0].path), "/tmp");
    EXPECT_EQ(FieldText(g_linkRecords[1].name), "Long");
    EXPECT_EQ(FieldText(g_linkRecords[1].linkName), "b.SCT");
    EXPECT_EQ(g_linkRecords[1].compressedSize, 1234);
    EXPECT_EQ(g_linkRecords[1].available, 0) << "bytes past 356 must not be read";
}

// Sandbox makes MyLink, so the first load sees an empty folder and the second a missing one; both
// give zero rows. FreeLinkRecords may run more than once, and the destructor runs it again.
TEST(LoadLinkRecords, MissingOrEmptyFolderGivesAnEmptyStore)
{
    Sandbox box;
    {
        LoadedStore store(box);
        EXPECT_EQ(g_linkCount, 0);
        EXPECT_TRUE(g_linkRecords.empty());
    }
    ASSERT_TRUE(QDir(QString::fromStdString(box.path("MyLink"))).removeRecursively());
    LoadedStore store(box);
    EXPECT_EQ(g_linkCount, 0);
    FreeLinkRecords();
    FreeLinkRecords();
    EXPECT_EQ(g_linkCount, 0);
}

// Adding to a list whose folder has gone makes the folder again, or says why it cannot.
TEST(CreateLinkRecord, MakesAMissingMyLinkOrSaysWhyNot)
{
    Sandbox box;
    ASSERT_TRUE(QDir(QString::fromStdString(box.path("MyLink"))).removeRecursively());
    const std::string bmp = WriteBmp(box, "a.bmp");
    std::string why;
    EXPECT_TRUE(CreateLinkRecord(bmp, box.dir(), 1, 0, &why)) << why;
    EXPECT_EQ(LinkFiles(box).size(), 1u);

    ASSERT_TRUE(QDir(QString::fromStdString(box.path("MyLink"))).removeRecursively());
    // A plain file standing where the folder belongs makes the call fail, and the reason it gives
    // names MyLink.
    box.write("MyLink", "a file where the folder belongs");
    EXPECT_FALSE(CreateLinkRecord(bmp, box.dir(), 1, 0, &why));
    EXPECT_NE(why.find("MyLink"), std::string::npos) << why;
}

// The name is two year digits, a three-digit day of the year (31 + 28 + 5 = 64 for this tm), then
// hour, minute and second, plus .sct. A tm_isdst of -1 lets mktime decide daylight saving.
TEST(LinkFileName, IsTheLocalTimeInElevenDigits)
{
    std::tm t {};
    t.tm_year = 101;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    EXPECT_EQ(LinkFileNameFor(std::mktime(&t)), "01064140709.sct");
}

// a and b ask for the same second, so b takes now+1; c then asks for now+1, finds it taken and
// gets now+2. Loading in name order gives back the creation order.
TEST(CreateLinkRecord, SameSecondTakesTheNextFreeSecond)
{
    Sandbox box;
    std::string a = WriteBmp(box, "a.bmp");
    std::string b = WriteBmp(box, "b.bmp");
    std::string c = WriteBmp(box, "c.bmp");
    const std::time_t now = 1700000000;
    ASSERT_TRUE(CreateLinkRecord(a, box.dir(), 1, now));
    ASSERT_TRUE(CreateLinkRecord(b, box.dir(), 2, now));
    ASSERT_TRUE(CreateLinkRecord(c, box.dir(), 3, now + 1));
    EXPECT_EQ(LinkFiles(box), (std::vector<std::string>{LinkFileNameFor(now),
                                                        LinkFileNameFor(now + 1),
                                                        LinkFileNameFor(now + 2)}));
    LoadedStore store(box);
    ASSERT_EQ(g_linkCount, 3);
    EXPECT_EQ(FieldText(g_linkRecords[0].name), "a");
    EXPECT_EQ(FieldText(g_linkRecords[1].name), "b");
    EXPECT_EQ(FieldText(g_linkRecords[2].name), "c");
}

// The stray's leading dot hides it, hence QDir::Hidden. It stays in place, so a count of two means
// the new link file and no temporary file of its own; loading skips the stray.
TEST(CreateLinkRecord, LeavesNoTemporaryFileAndIgnoresStrayOnes)
{
    Sandbox box;
    box.write("MyLink/.link.tmpAbC123", std::string(100, 'x')); // as a crash would leave it
    std::string a = WriteBmp(box, "a.bmp");
    ASSERT_TRUE(CreateLinkRecord(a, box.dir(), 1, 0));
    QStringList all = QDir(QString::fromStdString(box.path("MyLink")))
                          .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(all.size(), 2);
    LoadedStore store(box);
    EXPECT_EQ(g_linkCount, 1);
}

// A folder named .bmp cannot be read as a bitmap, yet a record is written: the name before the
// dot, zero write time and width, and the compressed size passed in.
TEST(CreateLinkRecord, UnreadableBitmapStillGetsARecordWithZeroFields)
{
    Sandbox box;
    box.mkdir("folder.bmp");
    ASSERT_TRUE(CreateLinkRecord(box.path("folder.bmp"), box.dir(), 5, 0));
    LoadedStore store(box);
    ASSERT_EQ(g_linkCount, 1);
    EXPECT_EQ(FieldText(g_linkRecords[0].name), "folder");
    EXPECT_EQ(g_linkRecords[0].writeTime, 0u);
    EXPECT_EQ(g_linkRecords[0].width, 0);
    EXPECT_EQ(g_linkRecords[0].compressedSize, 5);
}

// The 256-byte path field keeps a terminator, so a stored path can be at most 255 bytes.
TEST(CreateLinkRecord, PathsUpTo255BytesAreStoredLongerOnesRefused)
{
    Sandbox box;
    std::string base = Canonical(box.dir()) + "/";
    // Builds a relative name whose canonical full path is exactly `total` bytes: base, a 100-byte
    // folder, a slash, the file part and ".bmp". With a 40-byte base, 255 gives a 110-byte file
    // part.
    auto nameForLength = [&](std::size_t total) {
        // folder/ + file name, so that no single component exceeds the file system's limit
        std::string folder(100, 'f');
        std::string file(total - base.size() - folder.size() - 1 - 4, 'n');
        return folder + "/" + file + ".bmp";
    };
    std::string fits = WriteBmp(box, nameForLength(255));
    std::string tooLong = WriteBmp(box, nameForLength(256));
    ASSERT_EQ(Canonical(fits).size(), 255u);

    EXPECT_TRUE(StoredPathFits(fits, box.dir()));
    EXPECT_FALSE(StoredPathFits(tooLong, box.dir()));
    // Refused before anything is written, so no link file is left behind.
    EXPECT_FALSE(CreateLinkRecord(tooLong, box.dir(), 1, 0));
    EXPECT_TRUE(LinkFiles(box).empty());
    ASSERT_TRUE(CreateLinkRecord(fits, box.dir(), 1, 0));
    LoadedStore store(box);
    ASSERT_EQ(g_linkCount, 1);
    EXPECT_EQ(FieldText(g_linkRecords[0].path), Canonical(fits));
}

// The name field holds at most 31 bytes, and the cut falls before a UTF-8 character that would not
// fit whole. A dot in a folder name does not count, and a leading dot leaves an empty name.
TEST(DisplayName, IsTheFileNameBeforeItsFirstDot)
{
    struct Case {
        std::string path, name;
    } cases[] = {
        {"/x/my.logo.bmp", "my"},
        {"/x.y/plain", "plain"},
        {"/x/" + std::string(40, 'a') + ".bmp", std::string(31, 'a')},
        // 30 ASCII bytes then a two-byte character: the character does not fit and goes.
        {"/x/" + std::string(30, 'a') + "\xc3\xa9" + "z.bmp", std::string(30, 'a')},
        {"/x/.hidden.bmp", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeDisplayName(c.path), c.name) << c.path;
}

// Bitmaps under BmpDir and under BmpDir2 store "./" plus their path from the program directory,
// while one under Other stores its canonical path; a path through ".." is normalised first.
// ResolveStoredPath turns each stored form back into the same file, and a missing bitmap has no
// stored path.
TEST(StoredPath, BitmapsUnderBmpDirGetTheRelativeForm)
{
    Sandbox box;
    std::string inSub = WriteBmp(box, "BmpDir/Sub/SUNSET.BMP");
    std::string inSibling = WriteBmp(box, "BmpDir2/b.bmp");
    std::string outside = WriteBmp(box, "Other/c.bmp");
    struct Case {
        std::string bitmap, stored;
    } cases[] = {
        {inSub, "./BmpDir/Sub/SUNSET.BMP"},
        {inSibling, "./BmpDir2/b.bmp"},
        {outside, Canonical(outside)},
        {box.dir() + "/BmpDir/../BmpDir/Sub/SUNSET.BMP", "./BmpDir/Sub/SUNSET.BMP"},
    };
    for (const Case& c : cases) {
        std::string stored = MakeStoredPath(c.bitmap, box.dir());
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(Canonical(ResolveStoredPath(stored, box.dir())), Canonical(c.bitmap));
    }
    EXPECT_EQ(MakeStoredPath(box.path("missing.bmp"), box.dir()), "");
}

// The lookup spells the path with "/./" and still matches. CHANGED comes back once the bitmap's
// write time differs from the recorded one, READ_ERROR for a missing path or a folder, and
// NOT_FOUND for a readable bitmap that has no record.
TEST(FindLinkRecord, TellsCurrentChangedMissingAndUnreadable)
{
    Sandbox box;
    std::string bmp = WriteBmp(box, "BmpDir/a.bmp");
    std::string other = WriteBmp(box, "b.bmp");
    SetWriteTime(bmp, 1000);
    ASSERT_TRUE(CreateLinkRecord(bmp, box.dir(), 1, 0));
    LoadedStore store(box);
    std::string link;

    EXPECT_EQ(FindLinkRecord(box.dir() + "/./BmpDir/a.bmp", &link), LINK_FOUND_CURRENT);
    EXPECT_EQ(link, LinkFiles(box)[0]);
    EXPECT_EQ(FindLinkRecord(other, &link), LINK_NOT_FOUND);

    SetWriteTime(bmp, 2000);
    // Cleared first, so the check shows that the CHANGED lookup fills in the link name itself.
    link.clear();
    EXPECT_EQ(FindLinkRecord(bmp, &link), LINK_FOUND_CHANGED);
    EXPECT_EQ(link, LinkFiles(box)[0]);

    EXPECT_EQ(FindLinkRecord(box.path("gone.bmp"), &link), LINK_READ_ERROR);
    EXPECT_EQ(FindLinkRecord(box.path("BmpDir"), &link), LINK_READ_ERROR);
}

// A name that would leave MyLink, through a ".." part or as ".." itself, deletes nothing; deleting
// a file that is already gone must not fail.
TEST(DeleteLinkFile, DeletesOnlyInsideMyLink)
{
    Sandbox box;
    box.write("MyLink/x.sct", "");
    box.write("precious.sct", "keep");
    DeleteLinkFile("../precious.sct", box.dir());
    DeleteLinkFile("..", box.dir());
    EXPECT_TRUE(box.exists("precious.sct"));
    DeleteLinkFile("x.sct", box.dir());
    EXPECT_FALSE(box.exists("MyLink/x.sct"));
    DeleteLinkFile("x.sct", box.dir()); // already gone: silent
}

// Link files 1.sct, 2.sct, ... naming bitmaps with write times; which survive the purge.
struct PurgeCase {
    // Also used as the generated test's name.
    const char* title;
    std::vector<std::pair<std::string, long>> links; // bitmap (relative), recorded seconds
    // Link file names left after the purge, in LinkFiles order.
    std::vector<std::string> kept;
};

class PurgeDuplicateLinksTest : public ::testing::TestWithParam<PurgeCase> {};

// a.bmp was last written at 3000 and b.bmp at 5000, and a link whose recorded time equals its
// bitmap's write time is current. In these cases the first current link to a file stays, or the
// first link when none is current; links to a missing bitmap all stay; links to different files
// are judged apart.
TEST_P(PurgeDuplicateLinksTest, KeepsTheRightLink)
{
    Sandbox box;
    WriteBmp(box, "a.bmp");
    SetWriteTime(box.path("a.bmp"), 3000);
    WriteBmp(box, "b.bmp");
    SetWriteTime(box.path("b.bmp"), 5000);
    const PurgeCase& c = GetParam();
    for (std::size_t i = 0; i < c.links.size(); ++i) {
        const std::string& rel = c.links[i].first;
        // A name beginning "./" is stored as given and resolved against the program directory; any
        // other name is made an absolute path in the sandbox.
        std::string stored = rel.rfind("./", 0) == 0 ? rel : box.path(rel);
        WriteLink(box, std::to_string(i + 1) + ".sct", stored, WriteTicks(c.links[i].second));
    }
    PurgeDuplicateLinks(box.dir());
    EXPECT_EQ(LinkFiles(box), c.kept);
}

// In TwoSpellingsOfOneFile, "./a.bmp" and "x/../a.bmp" both reach a.bmp, so they form one group
// and only the current link survives.
INSTANTIATE_TEST_SUITE_P(
    Cases, PurgeDuplicateLinksTest,
    ::testing::Values(
        PurgeCase{"ThirdCurrent", {{"a.bmp", 1}, {"a.bmp", 2}, {"a.bmp", 3000}}, {"3.sct"}},
        PurgeCase{"NoneCurrent", {{"a.bmp", 1}, {"a.bmp", 2}, {"a.bmp", 4}}, {"1.sct"}},
        PurgeCase{"FirstCurrent", {{"a.bmp", 3000}, {"a.bmp", 3000}, {"a.bmp", 2}}, {"1.sct"}},
        PurgeCase{"SecondCurrentAmongFour",
                  {{"a.bmp", 1}, {"a.bmp", 3000}, {"a.bmp", 2}, {"a.bmp", 3000}},
                  {"2.sct"}},
        PurgeCase{"MissingBitmapBothKept", {{"gone.bmp", 1}, {"gone.bmp", 1}},
                  {"1.sct", "2.sct"}},
        PurgeCase{"DifferentBitmapsKept", {{"a.bmp", 1}, {"b.bmp", 1}, {"a.bmp", 3000}},
                  {"2.sct", "3.sct"}},
        PurgeCase{"TwoSpellingsOfOneFile", {{"./a.bmp", 1}, {"x/../a.bmp", 3000}}, {"2.sct"}}),
    [](const ::testing::TestParamInfo<PurgeCase>& p) { return std::string(p.param.title); });
