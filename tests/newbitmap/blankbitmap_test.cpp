// The blank bitmap files, byte by byte, and the colour templates the build makes.

#include "app/boardinfo.h"
#include "bitmap/bmpfile.h"
#include "logopalette.h"
#include "newbitmap/blankbitmap.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include <QDir>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <string>

namespace {

// Assembles a little-endian value from offset+3 down to offset, shifting each byte in: C2 1E 00 00
// gives 0x1EC2, which is 7874. at() throws std::out_of_range on a string that is too short.
std::uint32_t U32(const std::string& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes.at(offset + static_cast<std::size_t>(i)));
    return value;
}

// Little-endian: the byte at offset is the low half and the next one is the high half.
std::uint16_t U16(const std::string& bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes.at(offset)) |
                                      static_cast<std::uint8_t>(bytes.at(offset + 1)) << 8);
}

// 256 rising greys, each entry blue, green, red and a zero byte, from black at entry 0 to white at
// entry 255.
std::string GreyRamp()
{
    std::string table;
    for (int i = 0; i < 256; ++i)
        table += std::string{char(i), char(i), char(i), '\0'};
    return table;
}

// Sixteen greys in steps of 17, so the last entry is 15 * 17 = 255, which is white.
std::string GreySteps16()
{
    std::string table;
    for (int i = 0; i < 16; ++i)
        table += std::string{char(i * 17), char(i * 17), char(i * 17), '\0'};
    return table;
}

// Reads from the build's program folder, not from a sandbox. A file that cannot be opened gives an
// empty string, which the caller's size assertions reject.
std::string BuiltTemplate(const std::string& name)
{
    std::ifstream in(BuiltProgramDir() + "/utility/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program folder of each test holds the templates the build made.
class BlankBitmapTest : public ::testing::Test {
protected:
    // The size assertions guarantee that the 54-byte headers and the full 1024- and 64-byte tables
    // exist for the substr calls in the tests.
    void SetUp() override
    {
        m_box.copyFromProgramDir("utility/template4.bmp");
        m_box.copyFromProgramDir("utility/template8.bmp");
        m_template4 = m_box.read("utility/template4.bmp");
        m_template8 = m_box.read("utility/template8.bmp");
        ASSERT_GE(m_template8.size(), 54u + 1024u);
        ASSERT_GE(m_template4.size(), 54u + 64u);
    }

    // x and y are dots per inch. A failed write is only an EXPECT, so the file is still read and
    // compared, even if it is empty.
    std::string Write(const std::string& name, int width, int height, std::uint32_t x,
                      std::uint32_t y, int bits, bool useTemplate)
    {
        EXPECT_TRUE(WriteBlankBitmap(m_box.path(name), width, height, x, y, bits, useTemplate));
        return m_box.read(name);
    }

    Sandbox m_box;
    std::string m_template4;
    std::string m_template8;
};

// fileSize is offBits plus height rows of 640 pixels. For BlackAndWhite that is 62 + 464 * 80 =
// 37182, since 640 one-bit pixels fill 80 bytes, already a multiple of four. colors is the table
// length, 0 for 24-bit.
struct FormatCase {
    const char* name;
    int colorIndex;
    int bitCount;
    int height;
    std::uint32_t fileSize;
    std::uint32_t offBits;
    std::uint32_t colors;
};

class BlankBitmapFormat : public BlankBitmapTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(BlankBitmapFormat, HeadersFieldByFieldAndEveryPixelByteFF)
{
    const FormatCase& c = GetParam();
    const std::optional<NewBitmapFormat> format = NewBitmapFormatFor(c.colorIndex);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->bitCount, c.bitCount);
    EXPECT_EQ(format->width, 640);
    EXPECT_EQ(format->height, c.height);

    const std::string file = Write("new.bmp", format->width, format->height, 200, 200,
                                   format->bitCount, format->useTemplatePalette);
    ASSERT_EQ(file.size(), c.fileSize);
    // The offsets follow the BMP file header and the 40-byte BITMAPINFOHEADER: 10 pixel offset, 18
    // and 22 size, 28 bit count, 30 compression, 34 pixel bytes, 38 and 42 resolution, 46 and 50
    // colour counts.
    EXPECT_EQ(U16(file, 0), 0x4D42);
    EXPECT_EQ(U32(file, 2), c.fileSize);
    EXPECT_EQ(U16(file, 6), 0);
    EXPECT_EQ(U16(file, 8), 0);
    EXPECT_EQ(U32(file, 10), c.offBits);
    EXPECT_EQ(U32(file, 14), 40u);
    EXPECT_EQ(U32(file, 18), 640u);
    EXPECT_EQ(U32(file, 22), static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(U16(file, 26), 1);
    EXPECT_EQ(U16(file, 28), c.bitCount);
    EXPECT_EQ(U32(file, 30), 0u);
    EXPECT_EQ(U32(file, 34), c.fileSize - c.offBits);
    EXPECT_EQ(U32(file, 38), 7874u);
    EXPECT_EQ(U32(file, 42), 7874u);
    EXPECT_EQ(U32(file, 46), c.colors);
    EXPECT_EQ(U32(file, 50), c.colors);
    // 0xFF is white in every format: index 1 of two entries, index 15 of the sixteen greys in both
    // nibbles, index 255 of 256 entries, and full intensity in 24-bit pixels.
    EXPECT_EQ(file.find_first_not_of('\xFF', c.offBits), std::string::npos);
}

// offBits is 54 plus four bytes per entry: 62, 118 and 1078 for 2, 16 and 256 entries. The one-
// and four-bit choices are 464 rows high and the rest are 480.
INSTANTIATE_TEST_SUITE_P(
    EachColourChoice, BlankBitmapFormat,
    ::testing::Values(FormatCase{"BlackAndWhite", 0, 1, 464, 37182, 62, 2},
                      FormatCase{"Gray16", 1, 4, 464, 148598, 118, 16},
                      FormatCase{"Gray256", 2, 8, 480, 308278, 1078, 256},
                      FormatCase{"Colors256", 3, 8, 480, 308278, 1078, 256},
                      FormatCase{"TrueColor", 4, 24, 480, 921654, 54, 0}),
    [](const ::testing::TestParamInfo<FormatCase>& p) { return std::string(p.param.name); });

TEST_F(BlankBitmapTest, ColourTablesComeFromTheTemplatesOrAreMadeHere)
{
    // The 8-bit table copies template8 only when useTemplate is set; without it, the table is
    // greys. The four-bit table comes from template4 even with useTemplate false.
    EXPECT_EQ(Write("c256.bmp", 640, 480, 200, 200, 8, true).substr(54, 1024),
              m_template8.substr(54, 1024));
    const std::string gray = Write("g256.bmp", 640, 480, 200, 200, 8, false).substr(54, 1024);
    EXPECT_EQ(gray, GreyRamp());
    EXPECT_EQ(gray.substr(255 * 4), std::string("\xFF\xFF\xFF\0", 4)); // the page is white
    EXPECT_EQ(Write("g16.bmp", 640, 464, 200, 200, 4, false).substr(54, 64),
              m_template4.substr(54, 64));
    EXPECT_EQ(Write("bw.bmp", 640, 464, 200, 200, 1, false).substr(54, 8),
              std::string("\0\0\0\0\xFF\xFF\xFF\0", 8));
}

TEST_F(BlankBitmapTest, AMissingOrShortTemplateGivesGreysEndingInWhite)
{
    // With the empty string both templates are only removed; the other text replaces them with
    // files too short for a header and table. Either way the tables become generated greys.
    for (const char* content : {"", "BM too short"}) {
        SCOPED_TRACE(content);
        QDir().remove(QString::fromStdString(m_box.path("utility/template8.bmp")));
        QDir().remove(QString::fromStdString(m_box.path("utility/template4.bmp")));
        if (*content) {
            m_box.write("utility/template8.bmp", content);
            m_box.write("utility/template4.bmp", content);
        }
        EXPECT_EQ(Write("c256.bmp", 640, 480, 200, 200, 8, true).substr(54, 1024), GreyRamp());
        EXPECT_EQ(Write("g16.bmp", 640, 464, 200, 200, 4, false).substr(54, 64), GreySteps16());
        // Black and white needs no template at all.
        EXPECT_EQ(Write("bw.bmp", 640, 464, 200, 200, 1, false).substr(54, 8),
                  std::string("\0\0\0\0\xFF\xFF\xFF\0", 8));
    }
}

TEST_F(BlankBitmapTest, ResolutionsInPixelsPerMetre)
{
    // The expected values are dpi / 0.0254 rounded to the nearest whole number: 150 gives 5905.5,
    // so 5906, and 1 gives 39.37, so 39.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {75, 2953}, {100, 3937}, {200, 7874}, {300, 11811}, {1, 39}, {150, 5906}};
    for (const auto& [dpi, pels] : cases) {
        SCOPED_TRACE(dpi);
        EXPECT_EQ(PelsPerMeter(dpi), std::optional<std::int32_t>(static_cast<std::int32_t>(pels)));
    }
    const std::string file = Write("r.bmp", 640, 480, 75, 300, 8, true);
    EXPECT_EQ(U32(file, 38), 2953u);
    EXPECT_EQ(U32(file, 42), 11811u);
}

TEST_F(BlankBitmapTest, AResolutionBeyondTheSigned32BitFieldWritesNothing)
{
    // MaxBitmapDpi is the largest dpi that PelsPerMeter accepts, and one more does not fit the
    // signed field. A bad resolution in either direction yields no bytes and no file.
    const std::uint32_t max = MaxBitmapDpi();
    ASSERT_TRUE(PelsPerMeter(max));
    EXPECT_FALSE(PelsPerMeter(max + 1));
    EXPECT_FALSE(PelsPerMeter(0xFFFFFFFFu));
    EXPECT_TRUE(MakeBlankBitmapBytes(640, 480, max + 1, 200, 8, true).empty());
    EXPECT_FALSE(WriteBlankBitmap(m_box.path("big.bmp"), 640, 480, 200, 0xFFFFFFFFu, 8, true));
    EXPECT_FALSE(m_box.exists("big.bmp"));
}

TEST_F(BlankBitmapTest, BothLogoFormatsPassTheLogoCheck)
{
    // An empty list of recorded message texts shows that neither check complained.
    BoxRecorder boxes;
    Write("g16.bmp", 640, 464, 200, 200, 4, false);
    Write("c256.bmp", 640, 480, 200, 200, 8, true);
    EXPECT_TRUE(ValidateLogoBitmap(m_box.path("g16.bmp")));
    EXPECT_TRUE(ValidateLogoBitmap(m_box.path("c256.bmp")));
    EXPECT_TRUE(boxes.texts().isEmpty());
}

// On a board that draws the 16 standard colours index for index, a new 16-colour bitmap
// starts with them, so that what is painted on it shows as painted and the check takes it.
TEST_F(BlankBitmapTest, ANewSixteenColourBitmapOfABoardOfTheStandardColoursHasThem)
{
    // Every check before the restore below is an EXPECT, so the globals are always put back.
    const LogoFormat savedFormat = g_logoFormat;
    const LogoPalette savedPalette = g_logoPalette;
    g_logoFormat = LogoFormat::Awbm;
    g_logoPalette = LogoPalette::Standard;
    BoxRecorder boxes;
    const std::string table = Write("g16.bmp", 640, 464, 200, 200, 4, false).substr(54, 64);
    // Table entries run blue, green, red, so each kStandardColours entry appears in reverse order.
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(table.substr(4 * i, 4),
                  std::string({char(award::kStandardColours[i][2]), char(award::kStandardColours[i][1]),
                               char(award::kStandardColours[i][0]), '\0'})) << i;
    EXPECT_TRUE(ValidateLogoBitmap(m_box.path("g16.bmp")));
    g_logoPalette = LogoPalette::Picture;
    EXPECT_EQ(Write("g16.bmp", 640, 464, 200, 200, 4, false).substr(54, 64), m_template4.substr(54, 64));
    EXPECT_TRUE(boxes.texts().isEmpty());
    g_logoFormat = savedFormat;
    g_logoPalette = savedPalette;
}

TEST_F(BlankBitmapTest, AnExistingFileIsReplacedAndNoTemporaryFileIsLeft)
{
    m_box.mkdir("pics");
    // The older file is larger, so the exact new size proves it was truncated. Listing hidden
    // files too shows that no temporary file was left.
    m_box.write("pics/logo.bmp", std::string(1000000, 'x'));
    EXPECT_EQ(Write("pics/logo.bmp", 640, 464, 100, 100, 4, false).size(), 148598u);
    EXPECT_EQ(QDir(QString::fromStdString(m_box.path("pics"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("logo.bmp")});
}

TEST_F(BlankBitmapTest, AFolderThatCannotBeWrittenGivesFalse)
{
    // A missing folder, a bit count of 16 and a zero width each fail, and none of them leaves
    // bad.bmp behind.
    EXPECT_FALSE(WriteBlankBitmap(m_box.path("no/such/folder/logo.bmp"), 640, 480, 200, 200, 8, true));
    EXPECT_FALSE(WriteBlankBitmap(m_box.path("bad.bmp"), 640, 480, 200, 200, 16, true));
    EXPECT_FALSE(WriteBlankBitmap(m_box.path("bad.bmp"), 0, 480, 200, 200, 8, true));
    EXPECT_FALSE(m_box.exists("bad.bmp"));
}

TEST(BuiltTemplates, SixteenEvenGreysAndAGeneral256ColourTableBothEndingInWhite)
{
    // These check the build's own output, not a sandbox copy.
    const std::string t4 = BuiltTemplate("template4.bmp");
    const std::string t8 = BuiltTemplate("template8.bmp");
    ASSERT_GE(t4.size(), 54u + 64u);
    ASSERT_GE(t8.size(), 54u + 1024u);
    // Layout: file header, 40-byte info header, then the table the program reads.
    EXPECT_EQ(U16(t4, 0), 0x4D42);
    EXPECT_EQ(U32(t4, 14), 40u);
    EXPECT_EQ(U16(t4, 28), 4);
    EXPECT_EQ(U32(t4, 10), 54u + 64u);
    EXPECT_EQ(U16(t8, 28), 8);
    EXPECT_EQ(U32(t8, 10), 54u + 1024u);
    EXPECT_EQ(U32(t8, 2), t8.size());
    EXPECT_EQ(t4.substr(54, 64), GreySteps16());

    const std::string table = t8.substr(54, 1024);
    EXPECT_EQ(table.substr(1020), std::string("\xFF\xFF\xFF\0", 4));
    // Counts the non-grey entries; each reserved fourth byte must be zero.
    int coloured = 0;
    for (int i = 0; i < 256; ++i) {
        const auto b = static_cast<std::uint8_t>(table[4 * i]);
        const auto g = static_cast<std::uint8_t>(table[4 * i + 1]);
        const auto r = static_cast<std::uint8_t>(table[4 * i + 2]);
        EXPECT_EQ(table[4 * i + 3], '\0');
        if (r != g || g != b)
            ++coloured;
    }
    EXPECT_GE(coloured, 200); // a colour palette, not a grey one
}

} // namespace
