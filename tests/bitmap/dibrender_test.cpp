// The renderer against independently made pictures: Qt's own BMP reader on the same file,
// and tiny hand-built pictures with known pixels.

#include "bmpmaker.h"
#include "support/sandbox.h"

#include "bitmap/dibrender.h"
#include "bitmap/packeddib.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Drops the 14-byte file header, leaving the packed DIB: header, colour table and pixels. dib()
// points into bytes, so the Block must outlive what it returns.
struct Block {
    explicit Block(const std::string& file) : bytes(file.substr(14)) {}
    PackedDib dib() const { return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}; }
    std::string bytes;
};

QImage Ours(const std::string& file)
{
    return DibToImage(Block(file).dib());
}

// Pixel values for a picture of `bits`: colour indices, or packed 16/24/32-bit colours.
std::vector<std::uint32_t> Values(int width, int height, int bits)
{
    // Depths of 8 bits or fewer get indices limited to 1 << bits colours.
    if (bits <= 8)
        return TestIndices(width, height, 1 << bits);
    std::vector<std::uint32_t> out;
    for (int i = 0; i < width * height; ++i)
        out.push_back(static_cast<std::uint32_t>(i * 2654435761u) >> (bits == 16 ? 17 : 0));
    return out;
}

// A negative height marks the picture top-down, and the rows are packed in that order too.
BmpSpec Uncompressed(int bits, int width, int height, bool topDown = false)
{
    BmpSpec spec;
    spec.width = width;
    spec.height = topDown ? -height : height;
    spec.bits = bits;
    if (bits <= 8)
        spec.colors = TestColors(1 << bits);
    spec.pixels = PackRows(Values(width, height, bits), width, height, bits, topDown);
    return spec;
}

// Qt reads the same bytes from disk with its own BMP reader.
QImage QtReads(const std::string& file)
{
    Sandbox sandbox;
    const std::string path = sandbox.path("qt.bmp");
    EXPECT_TRUE(WriteBytes(path, file));
    return QImage(QString::fromStdString(path), "BMP").convertToFormat(QImage::Format_RGB32);
}

class AgainstQtReader : public ::testing::TestWithParam<int> {};

TEST_P(AgainstQtReader, UncompressedBottomUpAndTopDown)
{
    const int bits = GetParam();
    for (bool topDown : {false, true}) {
        // Width 21 needs row padding at every depth tested; at 24 bits, for example, 63 bytes are
        // padded to 64.
        const std::string file = MakeBmp(Uncompressed(bits, 21, 9, topDown)); // odd width: row padding
        const QImage expected = QtReads(file);
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(Ours(file), expected) << bits << " bits, top-down " << topDown;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, AgainstQtReader, ::testing::Values(1, 4, 8, 24, 32),
                         [](const auto& testCase) { return "Bits" + std::to_string(testCase.param); });

TEST(AgainstQtReaderRle, Rle8OfALogoSizedPicture)
{
    const int w = 640, h = 480;
    // With 256 colours every index fits a byte, so the conversion to uint8_t loses nothing.
    const std::vector<std::uint32_t> values = TestIndices(w, h, 256);
    BmpSpec spec;
    spec.width = w;
    spec.height = h;
    spec.bits = 8;
    spec.compression = kBiRle8;
    spec.colors = TestColors(256);
    spec.pixels = EncodeRle8(std::vector<std::uint8_t>(values.begin(), values.end()), w, h);
    const std::string file = MakeBmp(spec);
    const QImage expected = QtReads(file);
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(Ours(file), expected);

    // The same picture uncompressed, scaled to an odd size, samples the same pixels.
    BmpSpec plain = spec;
    plain.compression = kBiRgb;
    plain.pixels = PackRows(values, w, h, 8);
    // Both renders go through the same scaling, so they can only match if RLE8 decoding gives
    // every pixel the uncompressed file holds.
    EXPECT_EQ(RenderDib(Block(file).dib(), QSize(123, 77)), RenderDib(Block(MakeBmp(plain)).dib(), QSize(123, 77)));
}

class TopDownTest : public ::testing::TestWithParam<int> {};

TEST_P(TopDownTest, EqualsTheBottomUpPictureFlipped)
{
    BmpSpec spec = Uncompressed(GetParam(), 7, 5);
    const QImage bottomUp = Ours(MakeBmp(spec));
    // Flipping the sign keeps the stored rows and reads them from the top, so the image must be
    // the bottom-up one mirrored vertically.
    spec.height = -spec.height; // the same bytes read from the top
    const QImage topDown = Ours(MakeBmp(spec));
    ASSERT_FALSE(topDown.isNull());
    EXPECT_EQ(topDown, bottomUp.mirrored(false, true));
}

INSTANTIATE_TEST_SUITE_P(Depths, TopDownTest, ::testing::Values(1, 4, 8, 16, 24, 32),
                         [](const auto& testCase) { return "Bits" + std::to_string(testCase.param); });

// One row of 16- or 32-bit pixels with masks, read back as colours.
struct MaskCase {
    const char* label;
    int bits;
    std::uint32_t headerSize;
    std::uint32_t compression;
    std::vector<std::uint32_t> masks;
    std::vector<std::uint32_t> pixels;
    std::vector<QRgb> colors;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.label; }

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

// Each case is one row: the pixel values are packed at the given depth, and each decoded pixel is
// compared with its expected colour.
TEST_P(MaskTest, SpreadsEachChannelToEightBits)
{
    const MaskCase& c = GetParam();
    BmpSpec spec;
    spec.width = static_cast<std::int32_t>(c.pixels.size());
    spec.height = 1;
    spec.bits = c.bits;
    spec.compression = c.compression;
    spec.headerSize = c.headerSize;
    spec.masks = c.masks;
    spec.pixels = PackRows(c.pixels, spec.width, 1, c.bits);
    // With header size 108 or 124, MakeBmp puts the masks at offset 40, inside the header.
    const QImage image = Ours(MakeBmp(spec));
    ASSERT_EQ(image.width(), spec.width);
    for (int x = 0; x < spec.width; ++x)
        EXPECT_EQ(image.pixel(x, 0), c.colors[static_cast<std::size_t>(x)]) << "pixel " << x;
}

const std::vector<QRgb> kPrimaries = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                                      qRgb(255, 255, 255)};

// Worked values: with no masks, 16 bits read as 5-5-5, so 0x7C00 is full red. 32-bit 0xFF0000FF is
// pure blue, because the top byte is not read. Swapped masks read 0x00332211 as red 0x11, green
// 0x22 and blue 0x33. 0x8410 has red 16 of 31, green 32 of 63 and blue 16 of 31, which widen to
// 132, 130 and 132.
INSTANTIATE_TEST_SUITE_P(
    Masks, MaskTest,
    ::testing::Values(
        MaskCase{"Rgb16Is555", 16, 40, kBiRgb, {}, {0, 0x7C00, 0x03E0, 0x001F, 0x7FFF}, kPrimaries},
        MaskCase{"Bitfields16Header40", 16, 40, kBiBitfields, {0xF800, 0x07E0, 0x001F},
                 {0, 0xF800, 0x07E0, 0x001F, 0xFFFF}, kPrimaries},
        MaskCase{"Bitfields16Header108", 16, 108, kBiBitfields, {0xF800, 0x07E0, 0x001F},
                 {0, 0xF800, 0x07E0, 0x001F, 0xFFFF}, kPrimaries},
        MaskCase{"Rgb32IgnoresTheTopByte", 32, 40, kBiRgb, {}, {0xFF000000, 0x00FF0000, 0x0000FF00, 0xFF0000FF, 0x00FFFFFF},
                 kPrimaries},
        MaskCase{"Bitfields32SwappedHeader124", 32, 124, kBiBitfields, {0x000000FF, 0x0000FF00, 0x00FF0000},
                 {0x00332211, 0x000000FF}, {qRgb(0x11, 0x22, 0x33), qRgb(255, 0, 0)}},
        MaskCase{"Bitfields16HalfwayValues", 16, 40, kBiBitfields, {0xF800, 0x07E0, 0x001F},
                 {0x8410}, {qRgb(132, 130, 132)}}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// Hand-built RLE streams over a 5 x 3 picture; rows are given top first.
struct RleCase {
    const char* label;
    std::uint32_t compression;
    std::string stream;
    std::vector<std::string> rows; // one character per pixel: the colour index in hex
};

void PrintTo(const RleCase& c, std::ostream* os) { *os << c.label; }

class RleTest : public ::testing::TestWithParam<RleCase> {};

// clrUsed 16 declares the 16-entry table actually written; an 8-bit header with clrUsed 0 would
// otherwise imply 256 entries.
TEST_P(RleTest, DecodesEscapesAsThePictureSays)
{
    const RleCase& c = GetParam();
    BmpSpec spec;
    spec.width = 5;
    spec.height = 3;
    spec.bits = c.compression == kBiRle8 ? 8 : 4;
    spec.compression = c.compression;
    spec.colors = TestColors(16);
    spec.clrUsed = 16;
    spec.pixels = c.stream;
    const QImage image = Ours(MakeBmp(spec));
    ASSERT_EQ(image.size(), QSize(5, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Each character of the row string is one hex digit, the colour index expected at that
            // pixel.
            const int index = std::stoi(std::string(1, c.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]), nullptr, 16);
            EXPECT_EQ(image.pixel(x, y), TestColors(16)[static_cast<std::size_t>(index)]) << "x " << x << " y " << y;
        }
}

// Turns each int into one byte, so streams can be written as numbers.
std::string S(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes)
        out += static_cast<char>(b);
    return out;
}

// Trace of the first stream, stored bottom row first: 2 of index 1, 3 of index 2 and end of line
// give the bottom row "11222". Then 5 of index 3 gives "33333". Then 1 of 4 and 4 of 5 give the
// top row "45555", and 0, 1 ends the bitmap. In the RLE4 cases, a run alternates the two nibbles
// of its byte, so 5 of 0x12 is "12121".
INSTANTIATE_TEST_SUITE_P(
    Streams, RleTest,
    ::testing::Values(
        RleCase{"Rle8RunsAndEndOfLine", kBiRle8,
                S({2, 1, 3, 2, 0, 0, /**/ 5, 3, 0, 0, /**/ 1, 4, 4, 5, 0, 0, 0, 1}),
                {"45555", "33333", "11222"}},
        // An absolute run of 3 is padded to an even byte count.
        RleCase{"Rle8AbsoluteRun", kBiRle8, S({0, 3, 7, 8, 9, 0, 2, 6, 0, 1}), {"00000", "00000", "78966"}},
        // Delta: right 1 and up 1 from (2, 0), then a run.
        RleCase{"Rle8Delta", kBiRle8, S({2, 1, 0, 2, 1, 1, 2, 5, 0, 1}), {"00000", "00055", "11000"}},
        // End of bitmap early: the rest stays colour 0.
        RleCase{"Rle8EndOfBitmap", kBiRle8, S({5, 6, 0, 1, 5, 7}), {"00000", "00000", "66666"}},
        // Runs past the right edge are clipped, not wrapped.
        RleCase{"Rle8RunPastTheEdge", kBiRle8, S({9, 2, 0, 0, 1, 3, 0, 1}), {"00000", "30000", "22222"}},
        RleCase{"Rle4AlternatingRun", kBiRle4, S({5, 0x12, 0, 0, 3, 0x34, 0, 1}), {"00000", "34300", "12121"}},
        // Absolute run of 3 nibbles: 2 bytes, padded to 2; of 5: 3 bytes, padded to 4.
        RleCase{"Rle4AbsoluteRuns", kBiRle4,
                S({0, 3, 0xAB, 0xC0, 2, 0xDD, 0, 0, /**/ 0, 5, 0x12, 0x34, 0x50, 0x00, 0, 0, /**/ 1, 0xF0, 0, 1}),
                {"F0000", "12345", "ABCDD"}},
        RleCase{"Rle4Delta", kBiRle4, S({0, 2, 3, 2, 2, 0xEE, 0, 1}), {"000EE", "00000", "00000"}},
        // The stream stops short in an absolute run: the missing pixels are colour 0.
        RleCase{"Rle8Truncated", kBiRle8, S({0, 5, 4, 4}), {"00000", "00000", "44000"}}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// Halving maps output pixel 0 to source pixel 1 and output pixel 1 to source pixel 3. Doubling
// must repeat each source pixel as a 2 x 2 block.
TEST(RenderDibTest, ScalesByTakingThePixelUnderEachCentre)
{
    // 4 x 4 with a different colour per pixel.
    std::vector<std::uint32_t> values;
    // Each pixel gets a different grey, so every source pixel can be told apart.
    for (std::uint32_t i = 0; i < 16; ++i)
        values.push_back(i * 0x0F0F0Fu);
    BmpSpec spec;
    spec.width = spec.height = 4;
    spec.bits = 24;
    spec.pixels = PackRows(values, 4, 4, 24);
    const Block block(MakeBmp(spec));
    const QImage full = DibToImage(block.dib());

    const QImage half = RenderDib(block.dib(), QSize(2, 2));
    ASSERT_EQ(half.size(), QSize(2, 2));
    EXPECT_EQ(half.pixel(0, 0), full.pixel(1, 1));
    EXPECT_EQ(half.pixel(1, 1), full.pixel(3, 3));

    const QImage twice = RenderDib(block.dib(), QSize(8, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(twice.pixel(x, y), full.pixel(x / 2, y / 2)) << x << "," << y;
}

TEST(RenderDibTest, CoreHeaderPicture)
{
    BmpSpec spec = Uncompressed(8, 6, 3);
    spec.headerSize = 12;
    const std::string file = MakeBmp(spec);
    const QImage expected = QtReads(file);
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(Ours(file), expected);
}

// The table holds two colours, so index 200 lies outside it.
TEST(RenderDibTest, IndexBeyondTheColourTableIsBlack)
{
    BmpSpec spec;
    spec.width = 2;
    spec.height = 1;
    spec.bits = 8;
    spec.clrUsed = 2;
    spec.colors = TestColors(2);
    spec.pixels = PackRows({1, 200}, 2, 1, 8);
    const QImage image = Ours(MakeBmp(spec));
    EXPECT_EQ(image.pixel(0, 0), TestColors(2)[1]);
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));
}

// Each case has a depth, compression or size that cannot be drawn. Compression 4 and 5 are the BMP
// JPEG and PNG kinds. Each case gets 64 bytes of pixel data, so it is refused by its header and
// not for running out of bytes.
TEST(RenderDibTest, DrawsNothingForWhatItCannotDraw)
{
    struct Case {
        const char* label;
        int bits;
        std::uint32_t compression;
        std::int32_t width;
        std::int32_t height;
    };
    const Case cases[] = {
        {"jpeg", 24, 4, 4, 4},       {"png", 32, 5, 4, 4},        {"rle8 of 4 bits", 4, kBiRle8, 4, 4},
        {"rle4 of 8 bits", 8, kBiRle4, 4, 4}, {"bitfields of 24 bits", 24, kBiBitfields, 4, 4},
        {"two bits", 2, kBiRgb, 4, 4}, {"zero width", 8, kBiRgb, 0, 4}, {"zero height", 8, kBiRgb, 4, 0},
        {"negative width", 8, kBiRgb, -4, 4},
    };
    for (const Case& c : cases) {
        BmpSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.bits = c.bits;
        spec.compression = c.compression;
        spec.pixels = std::string(64, '\x11');
        const Block block(MakeBmp(spec));
        EXPECT_FALSE(IsDrawableDib(block.dib())) << c.label;
        EXPECT_TRUE(RenderDib(block.dib(), QSize(4, 4)).isNull()) << c.label;
    }
    // An empty target, and one above the pixel limit.
    const Block block(MakeBmp(Uncompressed(8, 4, 4)));
    EXPECT_TRUE(RenderDib(block.dib(), QSize(0, 4)).isNull());
    // A 16384 x 16384 target is 268,435,456 pixels and must be refused.
    EXPECT_TRUE(RenderDib(block.dib(), QSize(1 << 14, 1 << 14)).isNull());
}

// The header claims 0x7FFFFFFF pixels each way, top-down, while only 16 pixel bytes are held. The
// far preview corner samples far beyond them and must come out as colour 0. Drawing at full size
// must be refused.
TEST(RenderDibTest, GiantHeadersDrawAPreviewWithoutReadingOutsideTheBlock)
{
    // 2 G x 2 G pixels claimed, a few bytes held: the preview is colour 0 where unheld.
    BmpSpec spec = Uncompressed(8, 4, 4);
    spec.width = 0x7FFFFFFF;
    spec.height = -0x7FFFFFFF;
    const Block block(MakeBmp(spec));
    const QImage preview = RenderDib(block.dib(), QSize(64, 48));
    ASSERT_EQ(preview.size(), QSize(64, 48));
    EXPECT_EQ(preview.pixel(63, 47), TestColors(256)[0]);
    EXPECT_TRUE(DibToImage(block.dib()).isNull()); // too large to draw at its own size
}

} // namespace
