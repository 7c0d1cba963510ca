// libFuzzer target over the logo forms a chip holds: the AWBM decoder and its conversions
// to and from a Windows BMP (tools/award/awbm), and the program's reading of the logo out of
// a chip image (bios/chiplogo: the module found and unpacked, then drawn as a BMP or an
// AWBM picture by the program's own renderers). No window is made.
//
// The first input byte picks what the rest is:
//   0: an AWBM picture. One that decodes must encode back to the same picture; the
//      program's renderer must agree with the decoder; the picture as a BMP must be drawn
//      by the BMP renderer in the same colours; a picture of a logo's size must come back
//      unchanged from the BMP to AWBM conversion.
//   1: a Windows BMP given to the BMP to AWBM conversion. What it makes must decode, and
//      decoded, turned into a BMP and converted again, must come back unchanged.
//   2: the data of a logo module, drawn as the program draws the chip's logo.
//   3: the same data packed as the logo module of a small image, which the program reads
//      the logo out of: it must find it and read it as it reads the data itself.
//   4: a whole image as it is, read as a chip.
// Any out-of-bounds access, undefined behaviour, crash or broken rule is a fault.
//
// Built by scripts/fuzz-awbm.sh. With AWBM_FUZZ_SEEDS defined the file is instead a small
// program that writes a starting corpus into the folder it is given.

#include "awardrom.h"
#include "awbm.h"
#include "bios/chiplogo.h"
#include "bios/romimage.h"
#include "bitmap/awbmrender.h"

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

using award::Bytes;

constexpr std::size_t kImageSize = 64 * 1024;
constexpr std::size_t kTailSize = 4096;
constexpr std::int64_t kComparedPixels = 1 << 14;
constexpr std::size_t kMaxPacked = 2048;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

QByteArray AsQt(std::span<const std::uint8_t> bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The image the chip tools would see around `chain`: the decompression block, the boot block
// and the reset vector at its end, so that the walker takes it for an Award image.
Bytes ImageAround(std::span<const std::uint8_t> chain)
{
    Bytes image(kImageSize, 0xFF);
    const std::size_t chainSpace = kImageSize - kTailSize;
    std::copy_n(chain.begin(), std::min(chain.size(), chainSpace), image.begin());
    std::copy(award::kDecompressionText.begin(), award::kDecompressionText.end(),
              image.begin() + static_cast<std::ptrdiff_t>(chainSpace));
    std::copy(award::kBootBlockText.begin(), award::kBootBlockText.end(),
              image.begin() + static_cast<std::ptrdiff_t>(chainSpace + 2048));
    static constexpr std::uint8_t kReset[] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0, '*', 'M', 'R', 'B', '*'};
    std::copy(std::begin(kReset), std::end(kReset), image.end() - 16);
    return image;
}

// The picture decoded, and drawn by the program both as AWBM and, converted, as a BMP.
void AwbmPicture(std::span<const std::uint8_t> data)
{
    award::AwbmPicture picture;
    std::string error;
    const bool decoded = award::DecodeAwbm(data, picture, error);
    QString why;
    const QImage drawn = AwbmToImage(AsQt(data), &why);
    Check(decoded == !drawn.isNull());
    if (!decoded)
        return;
    // Encoded again it reads the same; byte for byte the same where no row ends in the
    // middle of a byte, whose spare bits the decoder rightly ignores.
    const std::size_t size = award::AwbmSize(picture.width, picture.height);
    const Bytes again = award::EncodeAwbm(picture);
    Check(again.size() == size);
    if (picture.width % 8 == 0)
        Check(std::equal(again.begin(), again.end(), data.begin()));
    award::AwbmPicture reread;
    Check(award::DecodeAwbm(again, reread, error));
    Check(reread.width == picture.width && reread.height == picture.height &&
          reread.palette == picture.palette && reread.pixels == picture.pixels);
    Check(drawn.width() == picture.width && drawn.height() == picture.height);

    const Bytes bmp = award::AwbmToBmp(picture);
    LogoPicture logo;
    Check(DecodeLogoPicture(bmp, logo, why));
    Check(logo.image.size() == drawn.size());
    // Pixel by pixel only for small pictures: the paths are the same at any size, and every
    // pixel of a large one costs time that finds nothing new.
    if (std::int64_t{picture.width} * picture.height <= kComparedPixels)
        Check(logo.image.convertToFormat(QImage::Format_RGB32) == drawn);

    if (picture.width == 640 && (picture.height == 480 || picture.height == 464)) {
        Bytes awbm;
        Check(award::BmpToAwbm(bmp, awbm, error));
        Check(awbm == again);
    }
}

void BmpPicture(std::span<const std::uint8_t> data)
{
    Bytes awbm;
    std::string error;
    if (!award::BmpToAwbm(data, awbm, error))
        return;
    award::AwbmPicture picture;
    Check(award::DecodeAwbm(awbm, picture, error));
    Bytes back;
    Check(award::BmpToAwbm(award::AwbmToBmp(picture), back, error));
    Check(back == awbm);
}

void ModuleData(std::span<const std::uint8_t> data)
{
    LogoPicture logo;
    QString why;
    if (DecodeLogoPicture(Bytes(data.begin(), data.end()), logo, why))
        Check(!logo.image.isNull());
    else
        Check(!why.isEmpty());
}

void ModuleInImage(std::span<const std::uint8_t> data)
{
    const Bytes module = award::MakeModule(award::kLogoId, "AwardBmp.bmp", data);
    Bytes chain = module;
    chain.push_back(0);
    chain.push_back(award::ByteSum(module));
    const Bytes image = ImageAround(chain);
    const ChipLogo chip = LogoOfImage(image);
    if (chip.state == LogoFound::None)
        return; // the walker did not take this chain, or it holds no logo of a form shown
    // The same picture decoded by itself, in the colours the image's BIOS draws it in.
    LogoPicture direct;
    QString why;
    const bool readable =
        DecodeLogoPicture(Bytes(data.begin(), data.end()), direct, why, rom::DrawsStandardColours(image));
    Check((chip.state == LogoFound::Found) == readable);
    if (readable)
        Check(chip.picture.data == direct.data && chip.picture.image == direct.image);
    else
        Check(!chip.message.isEmpty());
}

void WholeImage(std::span<const std::uint8_t> data)
{
    const ChipLogo chip = LogoOfImage(Bytes(data.begin(), data.end()));
    if (chip.state == LogoFound::Found)
        Check(!chip.picture.image.isNull());
    if (chip.state == LogoFound::Failed)
        Check(!chip.message.isEmpty());
    // The EPA logo beside it: drawn at its own size when read, named when of neither form.
    const EpaPicture& epa = chip.epa;
    Check((epa.state == EpaFound::Found) == epa.logo.has_value());
    if (epa.logo)
        Check(epa.image.width() == epa.logo->picture.width && epa.image.height() == epa.logo->picture.height);
    Check((epa.state == EpaFound::NotRead) == epa.description.isEmpty());
}

} // namespace

#ifndef AWBM_FUZZ_SEEDS

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 5) {
    case 0:
        AwbmPicture(rest);
        break;
    case 1:
        BmpPicture(rest);
        break;
    case 2:
        ModuleData(rest);
        break;
    case 3:
        // Packing costs time for every byte: big pictures are left to modes 0 to 2.
        if (rest.size() <= kMaxPacked)
            ModuleInImage(rest);
        break;
    default:
        WholeImage(rest);
        break;
    }
    return 0;
}

#else

#include <cstdio>
#include <fstream>

namespace {

void Write(const std::string& dir, const std::string& name, std::uint8_t mode, const Bytes& body)
{
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(mode));
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
}

// A picture of stripes and a ramp of the sixteen colours, with a palette of greys and hues.
award::AwbmPicture Picture(int width, int height)
{
    award::AwbmPicture p;
    p.width = width;
    p.height = height;
    for (std::size_t c = 0; c < 16; ++c)
        p.palette[c] = {static_cast<std::uint8_t>(c * 4), static_cast<std::uint8_t>(63 - c * 4),
                        static_cast<std::uint8_t>((c * 23) % 64)};
    p.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>((x / 8 + y / 4) % 16);
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    const Bytes small = award::EncodeAwbm(Picture(13, 5));
    const Bytes logo = award::EncodeAwbm(Picture(640, 464));
    const Bytes smallBmp = award::AwbmToBmp(Picture(13, 5));
    const Bytes logoBmp = award::AwbmToBmp(Picture(640, 464));
    Write(dir, "awbm-small", 0, small);
    Write(dir, "awbm-logo", 0, logo);
    Write(dir, "bmp-logo", 1, logoBmp);
    Write(dir, "module-awbm", 2, small);
    Write(dir, "module-bmp", 2, smallBmp);
    Write(dir, "image-awbm", 3, small);
    Write(dir, "image-bmp", 3, smallBmp);
    // The same small picture in an image, to check that the walker takes it.
    const Bytes module = award::MakeModule(award::kLogoId, "AwardBmp.bmp", small);
    Bytes chain = module;
    chain.push_back(0);
    chain.push_back(award::ByteSum(module));
    const ChipLogo chip = LogoOfImage(ImageAround(chain));
    std::printf("a small AWBM logo in an image: %s\n",
                chip.state == LogoFound::Found ? "found" : chip.message.toUtf8().constData());
    Write(dir, "whole-image", 4, ImageAround(chain));
    return chip.state == LogoFound::Found ? 0 : 1;
}

#endif
