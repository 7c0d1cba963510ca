// The packed-DIB helpers, the palette and the file loader with its size cap.

#include "bmpmaker.h"
#include "support/memorylimit.h"
#include "support/sandbox.h"

#include "bitmap/dibrender.h"
#include "bitmap/packeddib.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A block as the preview holds it: the file less its 14-byte file header.
struct Block {
    explicit Block(const BmpSpec& spec) : bytes(MakeBmp(spec).substr(14)) {}
    explicit Block(std::string raw) : bytes(std::move(raw)) {}
    PackedDib dib() const { return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}; }
    std::string bytes;
};

BmpSpec Spec(int bits, std::int32_t width, std::int32_t height)
{
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = bits;
    spec.pixels = std::string(static_cast<std::size_t>((width * bits + 31) / 32 * 4 * (height < 0 ? -height : height)), '\x01');
    return spec;
}

struct LayoutCase {
    const char* label;
    BmpSpec spec;
    std::uint32_t colorCount;
    std::uint64_t tableSize;
    std::size_t pixelOffset;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.label; }

class DibLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DibLayoutTest, FindsTheColourTableAndThePixelBits)
{
    const LayoutCase& c = GetParam();
    const Block block(c.spec);
    const PackedDib dib = block.dib();
    EXPECT_EQ(DibColorCount(dib), c.colorCount);
    EXPECT_EQ(DibColorTableSize(dib), c.tableSize);
    EXPECT_EQ(DibPixelBits(dib), dib.data + c.pixelOffset);
}

BmpSpec WithColors(BmpSpec spec, int count, std::uint32_t clrUsed = 0)
{
    spec.colors = TestColors(count);
    spec.clrUsed = clrUsed;
    return spec;
}

BmpSpec Bitfields16(std::uint32_t headerSize)
{
    BmpSpec spec = Spec(16, 5, 3);
    spec.compression = kBiBitfields;
    spec.headerSize = headerSize;
    spec.masks = {0xF800, 0x07E0, 0x001F};
    return spec;
}

BmpSpec Core(int bits)
{
    BmpSpec spec = Spec(bits, 5, 3);
    spec.headerSize = 12;
    if (bits <= 8)
        spec.colors = TestColors(1 << bits);
    return spec;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, DibLayoutTest,
    ::testing::Values(
        LayoutCase{"Bits8AllColours", WithColors(Spec(8, 5, 3), 256), 256, 1024, 40 + 1024},
        LayoutCase{"Bits8TwentyColours", WithColors(Spec(8, 5, 3), 20, 20), 20, 80, 40 + 80},
        LayoutCase{"Bits4", WithColors(Spec(4, 5, 3), 16), 16, 64, 40 + 64},
        LayoutCase{"Bits1", WithColors(Spec(1, 5, 3), 2), 2, 8, 40 + 8},
        LayoutCase{"Bits24", Spec(24, 5, 3), 0, 0, 40},
        // An optimisation palette in front of true-colour pixels is skipped as well.
        LayoutCase{"Bits24WithTable", WithColors(Spec(24, 5, 3), 4, 4), 4, 16, 40 + 16},
        LayoutCase{"Bitfields16Header40", Bitfields16(40), 0, 12, 40 + 12},
        // The masks, then an optimisation table of 256 colours, then the pixels.
        LayoutCase{"Bitfields16Header40With256Colours", WithColors(Bitfields16(40), 256, 256), 256,
                   12 + 1024, 40 + 12 + 1024},
        LayoutCase{"Bitfields16Header108", Bitfields16(108), 0, 0, 108},
        LayoutCase{"Bitfields16Header124", Bitfields16(124), 0, 0, 124},
        LayoutCase{"CoreBits8", Core(8), 256, 768, 12 + 768},
        LayoutCase{"CoreBits1", Core(1), 2, 6, 12 + 6},
        LayoutCase{"CoreBits24", Core(24), 0, 0, 12}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

TEST(DibLayoutLimits, ColourCountBeyondTheBlockPointsAtItsEnd)
{
    BmpSpec spec = WithColors(Spec(8, 5, 3), 4, 0x7FFFFFFF);
    const Block block(spec);
    const PackedDib dib = block.dib();
    EXPECT_EQ(DibColorCount(dib), 0x7FFFFFFFu);
    EXPECT_EQ(DibColorTableSize(dib), std::uint64_t{0x7FFFFFFF} * 4); // no 32-bit wrap
    EXPECT_EQ(DibPixelBits(dib), dib.data + dib.size);

    // The largest count, with a header length that claims more than the block holds.
    Block huge(block.bytes);
    huge.bytes[0] = huge.bytes[1] = huge.bytes[2] = huge.bytes[3] = '\xFF';
    EXPECT_EQ(DibPixelBits(huge.dib()), huge.dib().data + huge.dib().size);
}

TEST(DibLayoutLimits, BlockShorterThanItsHeaderReadsZeros)
{
    const Block block(std::string("\x28\x00\x00\x00\x05\x00", 6)); // 40-byte header, cut at 6
    const PackedDib dib = block.dib();
    EXPECT_EQ(DibDimensions(dib), (DibSize{5, 0}));
    EXPECT_EQ(DibColorCount(dib), 1u); // zero bits: 2 to the power 0
    EXPECT_EQ(DibPixelBits(dib), dib.data + 6);
    EXPECT_FALSE(IsDrawableDib(dib));

    const Block empty(std::string{});
    EXPECT_EQ(DibDimensions(empty.dib()), (DibSize{0, 0}));
    EXPECT_EQ(DibPixelBits(empty.dib()), empty.dib().data);
}

TEST(DibDimensionsTest, SignedForInfoHeadersUnsignedForCoreHeaders)
{
    EXPECT_EQ(DibDimensions(Block(Spec(8, 640, 480)).dib()), (DibSize{640, 480}));
    EXPECT_EQ(DibDimensions(Block(Spec(8, 640, -480)).dib()), (DibSize{640, -480}));

    BmpSpec core = Core(24);
    core.width = 40000; // above 32767: unsigned in a core header
    core.height = 3;
    core.pixels.clear();
    EXPECT_EQ(DibDimensions(Block(core).dib()), (DibSize{40000, 3}));
}

TEST(MakeDibPaletteTest, TakesTheTableOfFourAndEightBitBlocks)
{
    BmpSpec spec = WithColors(Spec(8, 5, 3), 256);
    spec.colors[0] = qRgb(1, 2, 3);
    spec.colors[255] = qRgb(250, 251, 252);
    const auto palette = MakeDibPalette(Block(spec).dib());
    ASSERT_TRUE(palette);
    EXPECT_FALSE(palette->stock);
    ASSERT_EQ(palette->entries.size(), 256u);
    EXPECT_EQ(palette->entries[0], qRgb(1, 2, 3));
    EXPECT_EQ(palette->entries[255], qRgb(250, 251, 252));

    const auto sixteen = MakeDibPalette(Block(WithColors(Spec(4, 5, 3), 16)).dib());
    ASSERT_TRUE(sixteen);
    EXPECT_EQ(sixteen->entries, TestColors(16));

    const auto twenty = MakeDibPalette(Block(WithColors(Spec(8, 5, 3), 20, 20)).dib());
    ASSERT_TRUE(twenty);
    EXPECT_EQ(twenty->entries, TestColors(20));
}

TEST(MakeDibPaletteTest, GivesTheStockPaletteWhenTheBlockHasNoneToMake)
{
    const BmpSpec cases[] = {
        WithColors(Spec(1, 5, 3), 2),               // two colours
        Spec(24, 5, 3),                             // true colour
        WithColors(Spec(8, 5, 3), 4, 0x10000),      // low 16 bits of biClrUsed are 0
    };
    for (const BmpSpec& spec : cases) {
        const auto palette = MakeDibPalette(Block(spec).dib());
        ASSERT_TRUE(palette);
        EXPECT_TRUE(palette->stock) << spec.bits << " bits";
        EXPECT_EQ(palette->entries, StockDefaultPalette().entries);
    }
    const auto& stock = StockDefaultPalette().entries;
    ASSERT_EQ(stock.size(), 20u);
    EXPECT_EQ(stock.front(), qRgb(0, 0, 0));
    EXPECT_EQ(stock[7], qRgb(192, 192, 192));
    EXPECT_EQ(stock.back(), qRgb(255, 255, 255));
}

TEST(MakeDibPaletteTest, EntriesBeyondTheBlockAreBlack)
{
    // biClrUsed 300 with only 4 entries and no pixels in the block.
    BmpSpec spec = WithColors(Spec(8, 5, 3), 4, 300);
    spec.pixels.clear();
    const auto palette = MakeDibPalette(Block(spec).dib());
    ASSERT_TRUE(palette);
    ASSERT_EQ(palette->entries.size(), 300u);
    EXPECT_EQ(palette->entries[3], TestColors(4)[3]);
    EXPECT_EQ(palette->entries[4], qRgb(0, 0, 0));
    EXPECT_EQ(palette->entries[299], qRgb(0, 0, 0));
}

TEST(MakeDibPaletteTest, CoreHeaderTableHasThreeByteEntries)
{
    const auto palette = MakeDibPalette(Block(Core(8)).dib());
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->entries, TestColors(256));
}

// The loader: what it reads, and how large a block it makes.
class LoadDibFileTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_sandbox.path(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }
    Sandbox m_sandbox;
};

TEST_F(LoadDibFileTest, ReadsTheFileLessItsFileHeader)
{
    const std::string file = MakeBmp(WithColors(Spec(8, 33, 5), 256));
    DibBlock block;
    ASSERT_EQ(LoadDibFile(Write("a.bmp", file), &block), DibLoadResult::Loaded);
    ASSERT_EQ(block.size, file.size() - 14);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.bytes.get()), block.size), file.substr(14));
}

TEST_F(LoadDibFileTest, RefusesWhatIsNotABitmap)
{
    DibBlock block;
    EXPECT_EQ(LoadDibFile(Write("a.txt", MakeBmp(Spec(8, 4, 4))), &block), DibLoadResult::NotBmpName);
    EXPECT_EQ(LoadDibFile(m_sandbox.path("absent.bmp"), &block), DibLoadResult::CannotOpen);
    EXPECT_EQ(LoadDibFile(Write("magic.bmp", "XM" + MakeBmp(Spec(8, 4, 4)).substr(2)), &block),
              DibLoadResult::NotBmpFormat);
    EXPECT_EQ(LoadDibFile(Write("short.bmp", "BM\x10\x00"), &block), DibLoadResult::NotBmpFormat);
    m_sandbox.mkdir("folder.bmp");
    EXPECT_EQ(LoadDibFile(m_sandbox.path("folder.bmp"), &block), DibLoadResult::CannotOpen);
    const std::string fifo = m_sandbox.path("pipe.bmp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(LoadDibFile(fifo, &block), DibLoadResult::CannotOpen); // and does not block
    EXPECT_FALSE(block);
}

TEST_F(LoadDibFileTest, AbsurdDeclaredSizeIsCappedByTheFile)
{
    // An RLE block can use any length, so only the file limits it.
    BmpSpec spec = WithColors(Spec(8, 16, 4), 256);
    spec.compression = kBiRle8;
    spec.pixels = EncodeRle8(std::vector<std::uint8_t>(64, 9), 16, 4);
    spec.bfSize = 0xFFFFFFF0;
    const std::string file = MakeBmp(spec);
    DibBlock block;
    ASSERT_EQ(LoadDibFile(Write("huge.bmp", file), &block), DibLoadResult::Loaded);
    EXPECT_EQ(block.size, file.size() - 14);
    EXPECT_EQ(RenderDib(block.view(), QSize(16, 4)).pixel(0, 0), TestColors(256)[9]);
}

TEST_F(LoadDibFileTest, DeclaredSizeIsCappedByWhatTheHeadersCanUse)
{
    // Uncompressed 8 bits, 8 x 2: header, table and two 8-byte rows; then trailing junk.
    BmpSpec spec = WithColors(Spec(8, 8, 2), 256);
    const std::size_t usable = 40 + 1024 + 16;
    std::string file = MakeBmp(spec) + std::string(100000, '\x55');
    file[2] = file[3] = file[4] = file[5] = '\xFF'; // bfSize: 4 GB
    DibBlock block;
    ASSERT_EQ(LoadDibFile(Write("junk.bmp", file), &block), DibLoadResult::Loaded);
    EXPECT_EQ(block.size, usable);

    // Headers claiming a picture of 2 G x 2 G pixels are limited by the file instead.
    BmpSpec giant = WithColors(Spec(24, 4, 4), 0);
    giant.width = 0x7FFFFFFF;
    giant.height = -0x7FFFFFFF;
    giant.bfSize = 0xFFFFFFFF;
    const std::string giantFile = MakeBmp(giant);
    ASSERT_EQ(LoadDibFile(Write("giant.bmp", giantFile), &block), DibLoadResult::Loaded);
    EXPECT_EQ(block.size, giantFile.size() - 14);
}

// A file that holds (or, sparse, seems to hold) more than the loader takes is refused with
// its reason before the memory is taken; a picture of an ordinary size still loads. Run
// where it can be under an address-space limit far below what the refused files ask for.
TEST_F(LoadDibFileTest, ABlockBeyondTheLimitIsRefusedBeforeItsMemoryIsTaken)
{
    constexpr std::uint64_t MiB = 1 << 20;
    const auto headers = [](int bits, std::int32_t width, std::int32_t height, std::uint32_t compression) {
        BmpSpec spec;
        spec.width = width;
        spec.height = height;
        spec.bits = bits;
        spec.compression = compression;
        if (bits <= 8)
            spec.colors = TestColors(1 << bits);
        return spec;
    };
    const struct {
        const char* name;
        BmpSpec spec;
        std::uint64_t fileSize;
        DibLoadResult result;
        std::size_t blockSize; // when loaded
    } cases[] = {
        {"16384 x 8192 at 32 bits", headers(32, 16384, 8192, kBiRgb), 54 + 512 * MiB, DibLoadResult::TooLarge, 0},
        {"RLE8 data of 300 MiB", headers(8, 640, 480, kBiRle8), 300 * MiB, DibLoadResult::TooLarge, 0},
        {"8192 x 8192 at 8 bits", headers(8, 8192, 8192, kBiRgb), 54 + 1024 + 64 * MiB, DibLoadResult::Loaded,
         40 + 1024 + 64 * MiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_sandbox.path("big.bmp");
        ASSERT_TRUE(WriteSparseBmp(path, c.spec, c.fileSize));
        const auto load = [&] {
            DibBlock block;
            const DibLoadResult result = LoadDibFile(path, &block);
            return result == c.result && (result != DibLoadResult::Loaded || block.size == c.blockSize) &&
                   (result == DibLoadResult::Loaded || !block);
        };
        std::string why;
        if (CanLimitAddressSpace())
            EXPECT_TRUE(RunWithLittleMemory(load, 96 * MiB, why)) << why;
        else
            EXPECT_TRUE(load());
    }
    EXPECT_EQ(DibLoadFailure(DibLoadResult::TooLarge),
              "the picture is too large to show: it needs more than 257 MiB of memory");
}

TEST_F(LoadDibFileTest, FileShorterThanDeclaredDrawsTheMissingRowsInColourZero)
{
    // 4 x 4 in 8 bits, bottom-up: the file is cut after the first stored (bottom) row.
    BmpSpec spec = WithColors(Spec(8, 4, 4), 256);
    spec.pixels = PackRows(std::vector<std::uint32_t>(16, 5), 4, 4, 8);
    const std::string file = MakeBmp(spec);
    DibBlock block;
    ASSERT_EQ(LoadDibFile(Write("cut.bmp", file.substr(0, file.size() - 12)), &block), DibLoadResult::Loaded);
    const QImage image = DibToImage(block.view());
    ASSERT_EQ(image.size(), QSize(4, 4));
    EXPECT_EQ(image.pixel(0, 3), TestColors(256)[5]); // the stored row
    EXPECT_EQ(image.pixel(0, 0), TestColors(256)[0]); // missing: index 0
    EXPECT_EQ(image.pixel(3, 2), TestColors(256)[0]);
}

TEST_F(LoadDibFileTest, DeclaredSizeBelowTheFileLimitsTheBlock)
{
    BmpSpec spec = WithColors(Spec(8, 4, 4), 256);
    spec.pixels = PackRows(std::vector<std::uint32_t>(16, 5), 4, 4, 8);
    spec.bfSize = 14 + 40 + 1024 + 4; // one row
    DibBlock block;
    ASSERT_EQ(LoadDibFile(Write("declared.bmp", MakeBmp(spec)), &block), DibLoadResult::Loaded);
    EXPECT_EQ(block.size, 40u + 1024 + 4);
    const QImage image = DibToImage(block.view());
    EXPECT_EQ(image.pixel(0, 3), TestColors(256)[5]);
    EXPECT_EQ(image.pixel(0, 0), TestColors(256)[0]);

    // A bfSize smaller than the file header leaves an empty block: nothing to draw.
    spec.bfSize = 3;
    ASSERT_EQ(LoadDibFile(Write("tiny.bmp", MakeBmp(spec)), &block), DibLoadResult::Loaded);
    EXPECT_EQ(block.size, 0u);
    EXPECT_TRUE(DibToImage(block.view()).isNull());
}

} // namespace

// The pixels start where bfOffBits says when it points past the colour table: bytes between
// the table and the pixels are not drawn.
TEST_F(LoadDibFileTest, PixelsStartAtTheirOffsetWhenItLiesPastTheTable)
{
    BmpSpec spec = WithColors(Spec(8, 4, 4), 256);
    spec.pixels = PackRows(std::vector<std::uint32_t>(16, 5), 4, 4, 8);
    std::string file = MakeBmp(spec);
    const std::size_t offBits = 14 + 40 + 1024;
    file.insert(offBits, std::string(20, '\x09'));
    file[10] = static_cast<char>((offBits + 20) & 0xFF);
    file[11] = static_cast<char>((offBits + 20) >> 8);
    file[2] = static_cast<char>(file.size() & 0xFF);
    file[3] = static_cast<char>((file.size() >> 8) & 0xFF);
    DibBlock block;
    ASSERT_EQ(LoadDibFile(Write("gap.bmp", file), &block), DibLoadResult::Loaded);
    EXPECT_EQ(block.size, 40u + 1024 + 16);
    const QImage image = DibToImage(block.view());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(image.pixel(x, y), TestColors(256)[5]) << x << "," << y;

    // An offset inside the table is not believed: the pixels follow the table.
    file = MakeBmp(spec);
    file[10] = 60;
    file[11] = 0;
    ASSERT_EQ(LoadDibFile(Write("inside.bmp", file), &block), DibLoadResult::Loaded);
    EXPECT_EQ(DibToImage(block.view()).pixel(0, 0), TestColors(256)[5]);
}

// 16-bit 5-6-5 pixels after their masks and a 256-colour table draw in their own colours.
TEST_F(LoadDibFileTest, BitfieldsWithAColourTableDrawTheirPixels)
{
    BmpSpec spec = WithColors(Bitfields16(40), 256, 256);
    spec.pixels = PackRows(std::vector<std::uint32_t>(15, 0xF800), 5, 3, 16); // pure red
    DibBlock block;
    ASSERT_EQ(LoadDibFile(Write("565pal.bmp", MakeBmp(spec)), &block), DibLoadResult::Loaded);
    const QImage image = DibToImage(block.view());
    ASSERT_EQ(image.size(), QSize(5, 3));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(4, 2), qRgb(255, 0, 0));
}
