#include "picture/logosize.h"

#include "awardrom.h"
#include "fileio.h"
#include "lh5.h"

namespace {

// The editor is always handed the logo as "bios.Bmp", so its module header has that name.
constexpr std::string_view kModuleName = "bios.Bmp";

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
    award::ImageInfo info;
    if (!award::ReadWholeFile(samplePath, sample, why) || !award::ReadImage(sample, info, why)) {
        if (error)
            *error = QString::fromStdString(samplePath + ": " + why);
        return std::nullopt;
    }
    if (info.layout == award::TrailerLayout::Unknown) {
        if (error)
            *error = QString::fromStdString(samplePath + ": cannot tell the image's trailer layout");
        return std::nullopt;
    }
    // The logo goes after every module but an old logo, which the editor takes out first.
    std::size_t index = 0;
    for (const award::ChainModule& m : info.modules)
        if (m.header.id != award::kLogoId)
            ++index;
    const award::Bytes module = award::MakeModule(award::kLogoId, kModuleName, View(bmp));
    return static_cast<std::int64_t>(award::ChainCost(module.size(), info.layout, index));
}

std::int64_t EstimateLogoBytes(const QByteArray& bmp)
{
    // Short hash chains and no lazy matching: a few milliseconds for a logo, a few per cent
    // larger than the codec's careful default.
    award::Lh5Options fast;
    fast.maxChain = 8;
    fast.lazyChain = 4;
    fast.lazy = false;
    const std::size_t packed = std::min<std::size_t>(award::Lh5Encode(View(bmp), fast).size(),
                                                     std::size_t(bmp.size()));
    // Module header with its size and checksum bytes, the name, and at most two trailer bytes.
    return static_cast<std::int64_t>(award::kHeaderFixedBytes + kModuleName.size() + packed + 2);
}
