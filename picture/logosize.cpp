#include "picture/logosize.h"

#include "app/boardinfo.h"
#include "awardrom.h"
#include "awbm.h"
#include "fileio.h"
#include "lh5.h"

namespace {

// The editor is always handed the logo as "bios.Bmp", so its module header has that name.
constexpr std::string_view kModuleName = award::kProgramLogoName;

award::ByteView View(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

} // namespace

std::optional<std::int64_t> MeasureLogoBytes(const QByteArray& bmp, const std::string& dir,
                                             QString* error)
{
    const std::string samplePath = dir + "/sample.bin";
    award::Bytes sample;
    std::string why;
    if (!award::ReadWholeFile(samplePath, sample, why)) {
        if (error)
            *error = QString::fromStdString("the board's image cannot be read: " + why);
        return std::nullopt;
    }
    // The board's own form: on an AWBM board the editor converts the bitmap first.
    const award::LogoFormat format =
        g_logoFormat == LogoFormat::Awbm ? award::LogoFormat::Awbm : award::LogoFormat::Bmp;
    // What is wrong with the bitmap is said of the bitmap; only what is wrong with the image
    // names sample.bin.
    award::Bytes data;
    if (!award::CheckBitmapData(View(bmp), why) ||
        (format == award::LogoFormat::Awbm &&
         !award::LogoModuleData(View(bmp), award::LogoForm::Awbm, data, why))) {
        if (error)
            *error = QString::fromStdString(why);
        return std::nullopt;
    }
    const std::size_t cost = award::LogoCost(sample, View(bmp), format, why);
    if (cost == 0) {
        if (error)
            *error = QString::fromStdString("the board's image " + samplePath + ": " + why);
        return std::nullopt;
    }
    return static_cast<std::int64_t>(cost);
}

std::int64_t EstimateLogoBytes(const QByteArray& bmp)
{
    // Short hash chains and no lazy matching: a few milliseconds for a logo, a few per cent
    // larger than the codec's careful default.
    award::Lh5Options fast;
    fast.parse = award::Lh5Parse::Fast;
    fast.maxChain = 8;
    fast.lazyChain = 4;
    fast.lazy = false;
    // An AWBM board stores the converted picture, so that is what is compressed.
    std::vector<std::uint8_t> awbm;
    std::string why;
    const bool asAwbm = g_logoFormat == LogoFormat::Awbm && award::BmpToAwbm(View(bmp), awbm, why);
    const award::ByteView data = asAwbm ? award::ByteView(awbm) : View(bmp);
    const std::size_t packed =
        std::min<std::size_t>(award::Lh5Encode(data, fast).size(), data.size());
    // Module header with its size and checksum bytes, the name, and at most two trailer bytes.
    return static_cast<std::int64_t>(award::kHeaderFixedBytes + kModuleName.size() + packed + 2);
}
