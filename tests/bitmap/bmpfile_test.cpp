// The bitmap name rule, the logo-format rule and the logo check with its messages.

#include "bmpmaker.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include "bitmap/bmpfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// One file name with its expected verdict; the label names the generated test.
struct NameCase {
    const char* label;
    std::string name;
    bool isBmp;
};

// Lets gtest print a case by its label instead of dumping the struct's bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class IsBmpFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(IsBmpFileNameTest, JudgesByTheLastFourCharacters)
{
    EXPECT_EQ(IsBmpFileName(GetParam().name), GetParam().isBmp) << GetParam().name;
}

// The lambda makes each label the test's name, so labels must stay unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Names, IsBmpFileNameTest,
    ::testing::Values(NameCase{"FiveCharacters", "a.bmp", true},
                      NameCase{"MixedCase", "Logo.bMp", true},
                      NameCase{"UpperCase", "LOGO.BMP", true},
                      NameCase{"FullPath", "/home/user/pictures/logo.bmp", true},
                      NameCase{"ExtensionAlone", ".bmp", false},
                      NameCase{"FourLetters", "abmp", false},
                      NameCase{"Empty", "", false},
                      NameCase{"BlankAfterExtension", "logo.bmp ", false},
                      NameCase{"LongerExtension", "logo.bmpx", false},
                      NameCase{"OtherExtension", "logo.txt", false},
                      NameCase{"NoDot", "logobmp", false},
                      NameCase{"FolderNamedBmp", "/tmp/x.bmp/file", false},
                      // The name ends at the first NUL, as the file system sees it.
                      NameCase{"HiddenAfterNul", std::string("notes\0.bmp", 10), false}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// Only 8 bits at 640 x 480 and 4 bits at 640 x 464 pass. A negative (top-down) height, swapped
// dimensions, a width off by one and every other bit depth all fail.
TEST(IsLogoFormatTest, AcceptsExactlyTheTwoLogoFormats)
{
    struct Case {
        int bits;
        std::int32_t width;
        std::int32_t height;
        bool logo;
    };
    const Case cases[] = {
        {8, 640, 480, true},   {4, 640, 464, true},   {4, 640, 480, false}, {8, 640, 464, false},
        {8, 640, -480, false}, {4, 640, -464, false}, {24, 640, 480, false}, {1, 640, 480, false},
        {8, 480, 640, false},  {8, 641, 480, false},  {8, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLogoFormat(c.bits, c.width, c.height), c.logo)
            << c.bits << " bits " << c.width << " x " << c.height;
}

// The exact lines the check must show, compared whole with what the box recorder holds.
const QString kNotBmpFile = QStringLiteral("Bootcrest: It is not a .BMP file!");
const QString kNotBmpFormat = QStringLiteral("Bootcrest: It is not a BMP format file!");
const QString kBadSize = QStringLiteral("Bootcrest: Image size must 640 X 480!");
const QString kBadColors = QStringLiteral("Bootcrest: Image must be 256 colors or 16 colors!");

const QString kCompressed =
    QStringLiteral("Bootcrest: It is a compressed BMP file! The logo must be stored uncompressed.");
// The number of missing bytes is formatted into the middle of the message.
QString kCutShort(int missing)
{
    return QStringLiteral("Bootcrest: The BMP file ends before its last pixel row (%1 bytes are missing)!")
        .arg(missing);
}

// Builds a whole BMP. Depths of 8 bits or fewer get a full colour table. Compression 1 gives an
// RLE8 stream of index 7, and any other value gives uncompressed rows of value 1. A negative
// height is stored top-down, and rows is its absolute value.
std::string Picture(int bits, std::int32_t width, std::int32_t height, std::uint32_t compression = 0)
{
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = bits;
    spec.compression = compression;
    if (bits <= 8)
        spec.colors = TestColors(1 << bits);
    const int rows = height < 0 ? -height : height;
    if (compression == 1) {
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * rows, 7);
        spec.pixels = EncodeRle8(indices, width, rows);
    } else {
        spec.pixels = PackRows(std::vector<std::uint32_t>(static_cast<std::size_t>(width) * rows, 1),
                               width, rows, bits, height < 0);
    }
    return MakeBmp(spec);
}

// One file to check: its name in the sandbox, its bytes, whether it is written at all, and the one
// box line expected.
struct ValidateCase {
    const char* label;
    std::string fileName;
    std::string content; // empty with `create` false: the file does not exist
    bool create;
    QString box;         // empty: passes without a message
};

void PrintTo(const ValidateCase& c, std::ostream* os) { *os << c.label; }

// Each test gets a fresh sandbox folder and a fresh box recorder; the recorder's lines() are what
// the test compares.
class ValidateLogoBitmapTest : public ::testing::TestWithParam<ValidateCase> {
protected:
    Sandbox m_sandbox;
    BoxRecorder m_boxes;
};

// The check must return true exactly when no message is expected. When it fails, it must show one
// line, and only that line.
TEST_P(ValidateLogoBitmapTest, ShowsTheFirstFailingRuleOnce)
{
    const ValidateCase& c = GetParam();
    const std::string path = m_sandbox.path(c.fileName);
    // The Missing case writes nothing, so the path names no file.
    if (c.create) {
        ASSERT_TRUE(WriteBytes(path, c.content));
    }

    // The path is passed whole, so the name rule and the file contents are judged together.
    const bool valid = ValidateLogoBitmap(path);

    EXPECT_EQ(valid, c.box.isEmpty());
    if (c.box.isEmpty()) {
        EXPECT_TRUE(m_boxes.lines().isEmpty()) << m_boxes.lines().join(u'\n').toStdString();
    } else {
        EXPECT_EQ(m_boxes.lines(), QStringList{c.box});
    }
}

// `gap` bytes between the colour table and the pixels, with bfOffBits pointing past them.
std::string WithGap(std::string bytes, std::uint32_t gap)
{
    // Only the low two bytes of bfOffBits are read and rewritten. That holds while the offset
    // stays below 65536; for an 8-bit picture it is 14 + 40 + 1024 = 1078.
    const std::uint32_t offBits = static_cast<std::uint8_t>(bytes[10]) |
                                  static_cast<std::uint8_t>(bytes[11]) << 8;
    // The gap bytes go in where the pixels began, so the pixels move back by `gap` and the offset
    // must move with them.
    bytes.insert(offBits, gap, '\x5A');
    const std::uint32_t moved = offBits + gap;
    bytes[10] = static_cast<char>(moved & 0xFF);
    bytes[11] = static_cast<char>(moved >> 8);
    return bytes;
}

// Swaps the two magic bytes and leaves every other header field valid, so only the magic can cause
// the refusal.
std::string WrongMagic()
{
    std::string bytes = Picture(8, 640, 480);
    bytes[0] = 'M';
    bytes[1] = 'B';
    return bytes;
}

// Worked sizes: an 8-bit 640 x 480 file holds 54 header bytes, 1024 table bytes and 640 x 480 =
// 307200 pixel bytes, since a 640-byte row needs no padding. HeadersOnly keeps just the 54, so
// 1024 + 307200 are missing; LastRowShort is one byte short.
INSTANTIATE_TEST_SUITE_P(
    Files, ValidateLogoBitmapTest,
    ::testing::Values(
        ValidateCase{"Colors256At640x480", "logo.bmp", Picture(8, 640, 480), true, {}},
        ValidateCase{"Colors16At640x464", "logo.bmp", Picture(4, 640, 464), true, {}},
        ValidateCase{"Colors16At640x480", "logo.bmp", Picture(4, 640, 480), true, kBadSize},
        ValidateCase{"Colors256At640x464", "logo.bmp", Picture(8, 640, 464), true, kBadSize},
        // The colour count is judged before the size.
        ValidateCase{"TrueColorAt640x480", "logo.bmp", Picture(24, 640, 480), true, kBadColors},
        ValidateCase{"TwoColorsAt640x480", "logo.bmp", Picture(1, 640, 480), true, kBadColors},
        ValidateCase{"TrueColorWrongSize", "logo.bmp", Picture(24, 10, 10), true, kBadColors},
        ValidateCase{"TopDown", "logo.bmp", Picture(8, 640, -480), true, kBadSize},
        // The ROM editor refuses compressed pixels and files cut short: so does the check.
        ValidateCase{"Rle8At640x480", "logo.bmp", Picture(8, 640, 480, 1), true, kCompressed},
        ValidateCase{"UpperCaseName", "LOGO.BMP", Picture(8, 640, 480), true, {}},
        ValidateCase{"Missing", "absent.bmp", {}, false, kNotBmpFile},
        // A valid logo under another name is refused by its name alone.
        ValidateCase{"TextName", "logo.txt", Picture(8, 640, 480), true, kNotBmpFile},
        ValidateCase{"WrongMagic", "logo.bmp", WrongMagic(), true, kNotBmpFormat},
        ValidateCase{"Empty", "logo.bmp", "", true, kNotBmpFormat},
        ValidateCase{"OneByte", "logo.bmp", "B", true, kNotBmpFormat},
        // 20 bytes hold the magic but not the bit count: missing bytes never pass.
        ValidateCase{"TwentyBytes", "logo.bmp", Picture(8, 640, 480).substr(0, 20), true, kBadColors},
        ValidateCase{"HeadersOnly", "logo.bmp", Picture(8, 640, 480).substr(0, 54), true,
                     kCutShort(1024 + 307200)},
        ValidateCase{"LastRowShort", "logo.bmp", Picture(8, 640, 480).substr(0, 54 + 1024 + 307199),
                     true, kCutShort(1)},
        // Pixels start where bfOffBits says, even when something lies between them and the table.
        ValidateCase{"GapBeforePixels", "logo.bmp", WithGap(Picture(8, 640, 480), 16), true, {}}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// Both paths end in .bmp, so they pass the name rule and must be refused by their file kind. The
// boxes are expected in call order.
TEST(ValidateLogoBitmapFileKinds, RefusesFoldersAndFifosAsFilesThatDoNotOpen)
{
    Sandbox sandbox;
    BoxRecorder boxes;
    sandbox.mkdir("folder.bmp");
    const std::string fifo = sandbox.path("pipe.bmp");
    // mkfifo returns 0 when the named pipe is made.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // Neither may block or be read as a file; the box says what each one is.
    EXPECT_FALSE(ValidateLogoBitmap(sandbox.path("folder.bmp")));
    EXPECT_FALSE(ValidateLogoBitmap(fifo));
    EXPECT_EQ(boxes.lines(), (QStringList{QStringLiteral("Bootcrest: It is a folder, not a bitmap file!"),
                                          QStringLiteral("Bootcrest: It is a FIFO, not a bitmap file!")}));
}

// The file is 54 + 1024 + 307200 bytes long, yet only the 54 header bytes are taken. At the
// standard BMP offsets, bytes 0–1 hold "BM" read little-endian as 0x4D42, 18 and 22 hold the width
// and height, and 28 holds the bit count.
TEST(ReadBmpHeadersTest, ReadsOnlyTheFirst54Bytes)
{
    Sandbox sandbox;
    const std::string path = sandbox.path("big.bmp");
    ASSERT_TRUE(WriteBytes(path, Picture(8, 640, 480)));
    BmpHeaders headers;
    ASSERT_TRUE(ReadBmpHeaders(path, &headers));
    EXPECT_EQ(headers.length, 54u);
    EXPECT_EQ(headers.u16(0), 0x4D42);
    EXPECT_EQ(headers.i32(18), 640);
    EXPECT_EQ(headers.i32(22), 480);
    EXPECT_EQ(headers.u16(28), 8);
}

} // namespace
