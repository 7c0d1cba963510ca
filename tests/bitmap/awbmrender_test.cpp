// The AWBM renderer draws the pixels of the 16-colour picture the AWBM was made from, and
// refuses bytes that are not a whole AWBM picture without drawing anything.

#include "bitmap/awbmrender.h"

#include "awbm.h"
#include "toolfixture.h"

#include <gtest/gtest.h>

namespace {

// Wraps the vector's bytes in a QByteArray of the same length, the type the renderer's functions
// take.
QByteArray Bytes(const std::vector<std::uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// Models a channel kept at six bits and widened back to eight: the low two bits are dropped, then
// the top two of the remaining six are repeated below. Example: 0xFF gives v = 63 and (63 << 2) |
// (63 >> 4) = 252 | 3 = 255; 0x80 gives 32 and 128 | 2 = 130.
int Widen(int v8)
{
    const int v = v8 >> 2;
    return (v << 2) | (v >> 4);
}

TEST(AwbmRender, DrawsThePixelsOfThePictureItWasMadeFrom)
{
    for (const int height : {480, 464}) {
        const std::vector<std::uint8_t> bmp = toolfixture::MakeBmp(640, height, 4, 30, 3);
        std::vector<std::uint8_t> awbm;
        std::string error;
        ASSERT_TRUE(award::BmpToAwbm(bmp, awbm, error)) << error;
        ASSERT_TRUE(IsAwbmPicture(Bytes(awbm)));
        const QImage image = AwbmToImage(Bytes(awbm));
        ASSERT_EQ(image.size(), QSize(640, height));
        // The 54 bytes of file and info headers come first, then the 16-entry colour table at 4
        // bytes an entry, 64 bytes in all, and then the pixels.
        const std::size_t offset = 54 + 64;
        // Samples every seventh row, with all 640 columns of each sampled row.
        for (int y = 0; y < height; y += 7) {
            for (int x = 0; x < 640; ++x) {
                // BMP rows are stored bottom-up at 320 bytes each (640 pixels at 4 bits), so
                // screen row y is file row height - 1 - y. Each byte holds two pixels, the left
                // one in the high nibble.
                const std::uint8_t b = bmp[offset + static_cast<std::size_t>(height - 1 - y) * 320 + static_cast<std::size_t>(x / 2)];
                const int index = x % 2 == 0 ? b >> 4 : b & 0x0F;
                const std::uint8_t* entry = &bmp[54 + 4 * static_cast<std::size_t>(index)];
                // Colour table entries are stored blue, green, red, so entry[2] is the red
                // channel.
                const QRgb want = qRgb(Widen(entry[2]), Widen(entry[1]), Widen(entry[0]));
                ASSERT_EQ(image.pixel(x, y), want) << x << "," << y;
            }
        }
    }
}

TEST(AwbmRender, RefusesWhatIsNotAWholePicture)
{
    std::vector<std::uint8_t> awbm;
    std::string error;
    ASSERT_TRUE(award::BmpToAwbm(toolfixture::MakeBmp(640, 464, 4), awbm, error)) << error;
    // Each damaged copy changes one thing: cut drops the last byte, badPalette sets the last byte
    // to 64, and noPalette puts 'X' at the byte 52 from the end. The reason text paired with each
    // case must appear in the refusal.
    std::vector<std::uint8_t> cut(awbm.begin(), awbm.end() - 1);
    std::vector<std::uint8_t> badPalette = awbm;
    badPalette[badPalette.size() - 1] = 64;
    std::vector<std::uint8_t> noPalette = awbm;
    noPalette[noPalette.size() - 52] = 'X';
    for (const auto& [bytes, reason] : {std::pair{cut, "cut short"}, std::pair{badPalette, "beyond 63"},
                                        std::pair{noPalette, "RGB"},
                                        std::pair{std::vector<std::uint8_t>{'A', 'W', 'B', 'M', 0, 0, 0, 0}, "no size"},
                                        // 4 G pixels declared by 8 bytes: refused by the length
                                        // the size needs, before the pixels are given memory.
                                        std::pair{std::vector<std::uint8_t>{'A', 'W', 'B', 'M', 0xFF, 0xFF, 0xFF, 0xFF},
                                                  "65535x65535 is cut short: 8 of "},
                                        std::pair{std::vector<std::uint8_t>{'B', 'M'}, "not an AWBM"}}) {
        // Every input must give a null image and a reason that contains the paired words.
        QString why;
        EXPECT_TRUE(AwbmToImage(Bytes(bytes), &why).isNull());
        EXPECT_TRUE(why.contains(QLatin1String(reason))) << why.toStdString();
    }
}

} // namespace
