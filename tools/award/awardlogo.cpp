// The full-screen logo's forms and what it costs: the editor and the size probe share these
// functions, so that the probe measures exactly what the editor inserts.

#include "awardrom.h"

#include "awbm.h"

#include <cctype>

namespace award {

std::optional<LogoFormat> ParseLogoFormat(std::string_view text)
{
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "bmp")
        return LogoFormat::Bmp;
    if (lower == "awbm")
        return LogoFormat::Awbm;
    if (lower == "auto")
        return LogoFormat::Auto;
    return std::nullopt;
}

std::string_view LogoFormName(LogoForm form)
{
    return form == LogoForm::Awbm ? "AWBM" : "BMP";
}

std::optional<LogoForm> HeldLogoForm(ByteView image, const ImageInfo& info)
{
    const ChainModule* logo = info.Find(kLogoId);
    if (!logo)
        return std::nullopt;
    Bytes data;
    std::string error;
    if (UnpackModule(image, logo->header, data, error) && IsAwbm(data))
        return LogoForm::Awbm;
    return LogoForm::Bmp;
}

LogoForm ResolveLogoForm(LogoFormat format, ByteView image, const ImageInfo& info)
{
    switch (format) {
    case LogoFormat::Bmp:
        return LogoForm::Bmp;
    case LogoFormat::Awbm:
        return LogoForm::Awbm;
    case LogoFormat::Auto:
        break;
    }
    return HeldLogoForm(image, info).value_or(LogoForm::Bmp);
}

bool LogoModuleData(ByteView bitmap, LogoForm form, Bytes& data, std::string& error)
{
    if (!CheckLogoBitmap(bitmap, error))
        return false;
    if (form == LogoForm::Bmp) {
        data.assign(bitmap.begin(), bitmap.end());
        return true;
    }
    return BmpToAwbm(bitmap, data, error);
}

std::size_t LogoCost(ByteView image, ByteView bitmap, LogoFormat format, std::string& error,
                     std::string_view name)
{
    ImageInfo info;
    if (!ReadImage(image, info, error))
        return 0;
    if (!CheckBitmapData(bitmap, error))
        return 0;
    Bytes data;
    const LogoForm form = ResolveLogoForm(format, image, info);
    if (form == LogoForm::Bmp)
        data.assign(bitmap.begin(), bitmap.end());
    else if (!LogoModuleData(bitmap, form, data, error))
        return 0;
    // The logo goes after every module but an old logo, which the editor takes out first.
    std::size_t index = 0;
    for (const ChainModule& m : info.modules)
        if (m.header.id != kLogoId)
            ++index;
    return ChainCost(MakeModule(kLogoId, name, data).size(), info.layout, index);
}

std::size_t LogoRoom(const ImageInfo& info)
{
    std::size_t kept = 0;
    std::size_t index = 0;
    for (const ChainModule& m : info.modules)
        if (m.header.id != kLogoId)
            kept += ChainCost(m.header.Bytes(), info.layout, index++);
    const std::size_t space = info.limit - info.chainStart;
    return kept < space ? space - kept : 0;
}

} // namespace award
