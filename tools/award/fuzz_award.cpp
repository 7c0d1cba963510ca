// libFuzzer target over the image chain walker and the strict -lh5- decoder.
//
// The first input byte picks what the rest is fed to:
//   0: a -lh5- stream; the next two bytes give the original size (their low 14 bits,
//      taken modulo 9 KiB + 1: one KiB past the dictionary, so that every distance is
//      reached while a stream of noise, which decodes to its full size, stays quick).
//      A stream that decodes is encoded again and must come back unchanged; the top two
//      bits of the size choose the encoder: the fast parse (with short hash chains), or the
//      optimal parse with one or two passes. The optimal parse costs several times more
//      per byte, so it takes data of up to 4 KiB, which still fills several of the cells
//      its block splitting cuts between; longer data goes through the fast parse, which
//      meets every distance.
//   1: the start of a 16 KiB image whose end (decompression block, boot block, reset
//      vector) is filled in, so that the walker gets past the quick Award test; the chain
//      is walked, every module checked, and the chain rewritten unchanged. 16 KiB hold
//      chains of several modules; a larger image only makes every search through it
//      longer.
//   2: a whole image as it is.
//   3: the data of an EPA logo module. One that decodes must come back as the same picture
//      through the BMP the editor extracts and the module data the editor makes of that BMP;
//      anything else is refused with a reason, never read past its end.
//
// Built by scripts/fuzz-award.sh. With AWARD_FUZZ_SEEDS defined the file is instead a
// small program that writes a starting corpus into the folder it is given.

#include "awardrom.h"
#include "epalogo.h"
#include "lh5.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using award::Bytes;

constexpr std::size_t kImageSize = 16 * 1024;
constexpr std::size_t kTailSize = 4096;
constexpr std::size_t kMaxOriginal = award::kLh5Window + 1024;
constexpr std::size_t kMaxOptimal = 4 * 1024;

Bytes ImageAround(const std::uint8_t* data, std::size_t size)
{
    Bytes image(kImageSize, 0xFF);
    const std::size_t chainSpace = kImageSize - kTailSize;
    std::copy_n(data, std::min(size, chainSpace), image.begin());
    const std::size_t decompression = chainSpace;
    std::copy(award::kDecompressionText.begin(), award::kDecompressionText.end(),
              image.begin() + static_cast<std::ptrdiff_t>(decompression));
    std::copy(award::kBootBlockText.begin(), award::kBootBlockText.end(),
              image.begin() + static_cast<std::ptrdiff_t>(decompression + 2048));
    static constexpr std::uint8_t kReset[] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0, '*', 'M', 'R', 'B', '*'};
    std::copy(std::begin(kReset), std::end(kReset), image.end() - 16);
    return image;
}

void Walk(Bytes image)
{
    award::ImageInfo info;
    std::string error;
    if (!award::ReadImage(image, info, error))
        return;
    if (info.chainStart > info.chainEnd || info.chainEnd > info.limit || info.limit > image.size())
        std::abort();
    for (const award::ChainModule& m : info.modules)
        if (m.header.End() + m.trailerBytes > info.chainEnd)
            std::abort();
    award::VerifyImage(image, info, error);
    const std::vector<Bytes> modules = award::ChainModules(image, info);
    const Bytes before = image;
    if (award::RewriteChain(image, info, modules, error)) {
        // Outside the chain space nothing may change but the compressed-area checksum.
        Bytes outside = image;
        if (info.CarriesAreaChecksum())
            std::copy_n(before.begin() + static_cast<std::ptrdiff_t>(info.areaChecksum->offset), 2,
                        outside.begin() + static_cast<std::ptrdiff_t>(info.areaChecksum->offset));
        if (!std::equal(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(info.chainStart), outside.begin()) ||
            !std::equal(before.begin() + static_cast<std::ptrdiff_t>(info.limit), before.end(),
                        outside.begin() + static_cast<std::ptrdiff_t>(info.limit)))
            std::abort();
        award::ImageInfo again;
        if (!award::ReadImage(image, again, error) || again.modules.size() != info.modules.size())
            std::abort();
    } else if (image != before) {
        std::abort();
    }
}

void EpaRoundTrip(const std::uint8_t* data, std::size_t size)
{
    award::EpaLogo logo;
    std::string error;
    if (!award::DecodeEpaLogo(award::ByteView(data, size), logo, error)) {
        if (error.empty())
            std::abort();
        return;
    }
    const award::IndexedPicture& p = logo.picture;
    if (p.width <= 0 || p.height <= 0 ||
        p.pixels.size() != static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height))
        std::abort();
    for (const std::uint8_t index : p.pixels)
        if (index >= p.palette.size())
            std::abort();
    const Bytes bmp = award::EpaLogoBmp(logo);
    Bytes again;
    if (!award::EpaModuleData(bmp, logo, again, error))
        std::abort();
    award::EpaLogo back;
    if (!award::DecodeEpaLogo(again, back, error) || back.form != logo.form || back.picture.width != p.width ||
        back.picture.height != p.height)
        std::abort();
    for (std::size_t i = 0; i < p.pixels.size(); ++i)
        if (back.picture.palette[back.picture.pixels[i]] != p.palette[p.pixels[i]])
            std::abort();
    // The cell form keeps every byte of a module whose cells it did not change.
    if (logo.form == award::EpaForm::Cell && again != Bytes(data, data + size))
        std::abort();
}

} // namespace

#ifndef AWARD_FUZZ_SEEDS

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t mode = data[0] % 4;
    ++data;
    --size;
    if (mode == 0) {
        if (size < 2)
            return 0;
        const unsigned field = data[0] | (data[1] << 8);
        const std::size_t original = (field & 0x3FFF) % (kMaxOriginal + 1);
        award::Lh5Options options;
        if ((field & 0x8000) == 0 || original > kMaxOptimal) {
            // Short hash chains: decoded noise repeats itself, and following the default
            // chains through it costs more time than it finds code.
            options.parse = award::Lh5Parse::Fast;
            options.maxChain = 32;
            options.lazyChain = 8;
        } else {
            options.passes = (field & 0x4000) ? 2 : 1;
        }
        const award::ByteView stream(data + 2, size - 2);
        Bytes out;
        std::string error;
        if (award::Lh5Decode(stream, original, out, error)) {
            if (out.size() != original)
                std::abort();
            const Bytes again = award::Lh5Encode(out, options);
            Bytes back;
            if (!award::Lh5Decode(again, out.size(), back, error) || back != out)
                std::abort();
        }
    } else if (mode == 1) {
        Walk(ImageAround(data, size));
    } else if (mode == 2) {
        Walk(Bytes(data, data + size));
    } else {
        EpaRoundTrip(data, size);
    }
    return 0;
}

#else

#include "awbm.h"

#include <fstream>
#include <string>

namespace {

void Write(const std::string& dir, const std::string& name, std::uint8_t mode, const Bytes& body)
{
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(mode));
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
}

Bytes Sample(std::size_t size, unsigned seed)
{
    Bytes b(size);
    std::uint32_t s = seed;
    for (std::size_t i = 0; i < size; ++i) {
        s = s * 1103515245u + 12345u;
        b[i] = (i % 5 == 0) ? static_cast<std::uint8_t>(s >> 24) : static_cast<std::uint8_t>(i / 37);
    }
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    for (unsigned k = 0; k < 4; ++k) {
        const Bytes data = Sample(k == 0 ? 1 : std::min<std::size_t>(300u << (2 * k), kMaxOriginal), k);
        // Encoded again with the fast parse, the optimal one in one pass, in two, and fast.
        static constexpr unsigned kEncoder[] = {0x0000, 0x8000, 0xC000, 0x0000};
        const unsigned field = static_cast<unsigned>(data.size()) | kEncoder[k];
        Bytes body{static_cast<std::uint8_t>(field), static_cast<std::uint8_t>(field >> 8)};
        const Bytes stream = award::Lh5Encode(data);
        body.insert(body.end(), stream.begin(), stream.end());
        Write(dir, "stream" + std::to_string(k), 0, body);
    }
    for (int layout = 0; layout < 3; ++layout) {
        Bytes chain;
        for (unsigned k = 0; k < 3; ++k) {
            const Bytes m = award::MakeModule(static_cast<std::uint16_t>(0x4000 + k), "m" + std::to_string(k),
                                              Sample(2000 + 1000 * k, k + 10));
            chain.insert(chain.end(), m.begin(), m.end());
            chain.push_back(0);
            if (layout == 1 || (layout == 2 && k == 0))
                chain.push_back(award::ByteSum(m));
        }
        Write(dir, "chain" + std::to_string(layout), 1, chain);
    }
    // An EPA logo of each form: 17 x 6 cells of two colours each, and a small AWBM picture.
    Bytes cells{17, 6};
    for (unsigned c = 0; c < 17 * 6; ++c)
        cells.push_back(static_cast<std::uint8_t>((c * 7 + 1) & 0x7F));
    const Bytes patterns = Sample(17 * 6 * 14, 21);
    cells.insert(cells.end(), patterns.begin(), patterns.end());
    cells.insert(cells.end(), award::kEpaTrailerBytes, 0x5A);
    Write(dir, "epa-cells", 3, cells);
    award::AwbmPicture picture;
    picture.width = 24;
    picture.height = 14;
    for (int k = 0; k < 16; ++k)
        picture.palette[static_cast<std::size_t>(k)] = {static_cast<std::uint8_t>(k * 4), static_cast<std::uint8_t>(63 - k),
                                                        static_cast<std::uint8_t>(k * 3)};
    for (int i = 0; i < picture.width * picture.height; ++i)
        picture.pixels.push_back(static_cast<std::uint8_t>((i / 3 + i / 24) % 16));
    Write(dir, "epa-awbm", 3, award::EncodeAwbm(picture));
    return 0;
}

#endif
