/*
 * Adapts the award library's AWBM decoder to Qt. View lends a QByteArray's bytes to the library as
 * a span, without copying them. AwbmToImage decodes the picture, builds a 16-colour table, either
 * from the picture's palette or the standard colours, and maps each pixel index through that
 * table.
 */
#include "bitmap/awbmrender.h"

#include "awbm.h"
#include "logopalette.h"

#include <span>

namespace {

std::span<const std::uint8_t> View(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

} // namespace

bool IsAwbmPicture(const QByteArray& bytes)
{
    return award::IsAwbm(View(bytes));
}

QImage AwbmToImage(const QByteArray& bytes, QString* error, bool standardColours)
{
    award::AwbmPicture picture;
    std::string why;
    if (!award::DecodeAwbm(View(bytes), picture, why)) {
        if (error)
            *error = QString::fromStdString(why);
        return {};
    }
    QRgb colours[16];
    for (std::size_t c = 0; c < 16; ++c) {
        // Widens 6 bits to 8 by repeating the top bits: 63 gives 252|3 = 255, 32 gives 128|2 =
        // 130, and 0 stays 0.
        auto widen = [](std::uint8_t v) { return (v << 2) | (v >> 4); };
        colours[c] = qRgb(widen(picture.palette[c][0]), widen(picture.palette[c][1]), widen(picture.palette[c][2]));
        if (standardColours)
            colours[c] = qRgb(award::kStandardColours[c][0], award::kStandardColours[c][1],
                              award::kStandardColours[c][2]);
    }
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("not enough memory for the picture");
        return {};
    }
    const std::uint8_t* index = picture.pixels.data();
    for (int y = 0; y < picture.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < picture.width; ++x)
            line[x] = colours[*index++ & 0x0F];
    }
    return image;
}
