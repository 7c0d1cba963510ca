// The file list's cell texts: size, image properties and date.

#include "browserfixture.h"

#include "browser/filecells.h"
#include "library/formatthousands.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

// One row: a file name, its content, and the expected size text and image properties text.
struct CellCase {
    const char* name;
    const char* fileName;
    std::string content;
    const char* size;
    const char* properties;
};

class FileCellsTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(FileCellsTest, SizeAndImageProperties)
{
    const CellCase& c = GetParam();
    TempTree tree;
    std::string path = tree.write(c.fileName, c.content);
    EXPECT_EQ(FileSizeText(path), c.size);
    EXPECT_EQ(ImagePropertiesText(path), c.properties);
}

// The properties read width x height x colours, where colours are 2 to the bit count: 4 bits give
// 16, 8 give 256, 1 gives 2, and 24 give 16,777,216, shown as 1.6M. 16- and 32-bit files get no
// text, and a top-down file keeps its negative height. Text content, a header one byte short of
// 54, or a name not ending in .bmp give no properties, but the size is still shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileCellsTest,
    ::testing::Values(
        CellCase{"FourBit", "logo.bmp", BmpBytes(640, 480, 4, 153718), "153,718", "640 x 480 x 16"},
        CellCase{"EightBit", "LOGO.BMP", BmpBytes(640, 480, 8, 308278), "308,278",
                 "640 x 480 x 256"},
        CellCase{"OneBit", "mono.bmp", BmpBytes(32, 16, 1, 126), "126", "32 x 16 x 2"},
        CellCase{"TwentyFourBit", "photo.bmp", BmpBytes(100, 50, 24, 15054), "15,054",
                 "100 x 50 x 1.6M"},
        CellCase{"SixteenBit", "hi.bmp", BmpBytes(100, 50, 16, 10054), "10,054", ""},
        CellCase{"ThirtyTwoBit", "true.bmp", BmpBytes(100, 50, 32, 20054), "20,054", ""},
        CellCase{"TopDown", "down.bmp", BmpBytes(640, -480, 8, 308278), "308,278",
                 "640 x -480 x 256"},
        CellCase{"NotABitmap", "x.bmp", "this is text, not a bitmap at all", "33", ""},
        CellCase{"ShortHeader", "short.bmp", BmpBytes(640, 480, 8, 308278).substr(0, 53), "53",
                 ""},
        CellCase{"BitmapUnderAnotherName", "logo.txt", BmpBytes(640, 480, 8, 1000), "1,000", ""},
        CellCase{"Empty", "empty.bmp", "", "0", ""}),
    [](const ::testing::TestParamInfo<CellCase>& c) { return c.param.name; });

TEST(FileCells, FoldersAndMissingFilesHaveNoTexts)
{
    TempTree tree;
    std::string folder = tree.mkdir("folder.bmp");
    // A folder, a missing path and an empty path each give empty texts in all three cells.
    for (const std::string& path : {folder, tree.path("missing.bmp"), std::string()}) {
        EXPECT_EQ(FileSizeText(path), "") << path;
        EXPECT_EQ(ImagePropertiesText(path), "") << path;
        EXPECT_EQ(FileDateText(path), "") << path;
    }
}

TEST(FileCells, LargeSizesKeepAllTheirDigits)
{
    EXPECT_EQ(FormatThousands(0), "0");
    EXPECT_EQ(FormatThousands(999), "999");
    EXPECT_EQ(FormatThousands(1000), "1,000");
    // This value is past the 32-bit range, so the formatter must take 64-bit input and keep every
    // group.
    EXPECT_EQ(FormatThousands(3221225472LL), "3,221,225,472");
    EXPECT_EQ(FormatThousands(-1234567), "-1,234,567");
}

TEST(FileCells, DateIsTheLocalWriteTimeInTheCLocaleFormat)
{
    TempTree tree;
    std::string path = tree.write("dated.bmp");
    // The time is built in local time and set as both the access and write time through utime, so
    // the expected text shows the local clock. That text is month/day/two-digit year followed by a
    // 24-hour time.
    QDateTime local(QDate(2001, 12, 14), QTime(14, 27, 5), Qt::LocalTime);
    utimbuf times{};
    times.actime = static_cast<time_t>(local.toSecsSinceEpoch());
    times.modtime = times.actime;
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
    EXPECT_EQ(FileDateText(path), "12/14/01 14:27:05");
}

} // namespace
