// The full-screen logo's forms and what it costs: the editor and the size probe share these
// functions, so that the probe measures exactly what the editor inserts.

#include "awardrom.h"

#include "awbm.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace award {

std::optional<LogoFormat> ParseLogoFormat(std::string_view text)
{
    std::string lower;
    // Lowers each character through unsigned char, as std::tolower requires; "AwBm" gives Awbm,
    // while empty or unknown text gives nullopt.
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
    // Every form other than Awbm is named "BMP".
    return form == LogoForm::Awbm ? "AWBM" : "BMP";
}

// Decides by unpacked content. A missing logo module gives None, a module that fails to unpack
// counts as Other, and AWBM is tested before the 'B','M' opening of a BMP.
HeldLogo HeldLogoKind(ByteView image, const ImageInfo& info)
{
    const ChainModule* logo = info.Find(kLogoId);
    if (!logo)
        return HeldLogo::None;
    Bytes data;
    std::string error;
    if (!UnpackModule(image, logo->header, data, error))
        return HeldLogo::Other;
    if (IsAwbm(data))
        return HeldLogo::Awbm;
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M')
        return HeldLogo::Bmp;
    return HeldLogo::Other;
}

std::string_view HeldLogoName(HeldLogo held)
{
    switch (held) {
    case HeldLogo::Bmp:
        return "BMP";
    case HeldLogo::Awbm:
        return "AWBM";
    case HeldLogo::Other:
        return "other form";
    case HeldLogo::None:
        break;
    }
    return "none";
}

std::optional<LogoForm> HeldLogoForm(ByteView image, const ImageInfo& info)
{
    switch (HeldLogoKind(image, info)) {
    case HeldLogo::Bmp:
        return LogoForm::Bmp;
    case HeldLogo::Awbm:
        return LogoForm::Awbm;
    // Other and None both give no form.
    default:
        return std::nullopt;
    }
}

namespace {

constexpr std::string_view kAwbmSign = "AWBM";

// Searches the whole unpacked module for "AWBM"; a module that cannot be unpacked counts as
// carrying no sign.
bool CarriesAwbmSign(ByteView image, const ModuleHeader& header)
{
    Bytes data;
    std::string error;
    if (!UnpackModule(image, header, data, error))
        return false;
    const auto* begin = reinterpret_cast<const char*>(data.data());
    return std::string_view(begin, data.size()).find(kAwbmSign) != std::string_view::npos;
}

std::string ModuleLabel(const ModuleHeader& header)
{
    char id[8];
    // Writes the id as four uppercase hex digits and 'h': 0x4002 and "AwardBmp.bmp" give "4002h
    // AwardBmp.bmp".
    std::snprintf(id, sizeof id, "%04Xh", header.id);
    return std::string(id) + " " + header.name;
}

} // namespace

LogoFormFindings ReadLogoForm(ByteView image, const ImageInfo& info)
{
    LogoFormFindings out;
    out.held = HeldLogoKind(image, info);
    std::vector<const ModuleHeader*> all;
    for (const ChainModule& m : info.modules)
        all.push_back(&m.header);
    for (const ModuleHeader& h : info.fixedModules)
        all.push_back(&h);
    for (const ModuleHeader* h : all) {
        if (h->id == kLogoStandInId)
            out.standIns.push_back(*h);
        // The logo module itself tells its form by its first bytes, not by a sign.
        if (!out.awbmSign && h->id != kLogoId && CarriesAwbmSign(image, *h)) {
            out.awbmSign = true;
            out.signModule = ModuleLabel(*h);
        }
    }
    // A logo the image already holds decides the form ahead of any sign.
    if (out.held == HeldLogo::Bmp || out.held == HeldLogo::Awbm) {
        out.form = out.held == HeldLogo::Awbm ? LogoForm::Awbm : LogoForm::Bmp;
        out.evidence = std::string("the image already holds a full-screen logo in ") +
                       (out.held == HeldLogo::Awbm ? "AWBM" : "Windows BMP") + " form";
    } else if (out.awbmSign) {
        out.form = LogoForm::Awbm;
        out.evidence = "module " + out.signModule + " carries the AWBM form, which BIOSes that "
                       "show AWBM logos keep";
    } else {
        out.evidence = std::string(kNoLogoSignText);
    }
    return out;
}

bool ResolveLogoForm(LogoFormat format, ByteView image, const ImageInfo& info, LogoForm& form,
                     std::string& error)
{
    // Explicit formats return at once without reading the image; only Auto looks at the findings,
    // and when they name no form, the evidence becomes the error.
    switch (format) {
    case LogoFormat::Bmp:
        form = LogoForm::Bmp;
        return true;
    case LogoFormat::Awbm:
        form = LogoForm::Awbm;
        return true;
    case LogoFormat::Auto:
        break;
    }
    const LogoFormFindings findings = ReadLogoForm(image, info);
    if (!findings.form) {
        error = findings.evidence;
        return false;
    }
    form = *findings.form;
    return true;
}

std::string BmpFormWarning(LogoForm form, const LogoFormFindings& findings)
{
    // Warns only when BMP is chosen while the findings point to AWBM; in every other case it
    // returns an empty string.
    if (form != LogoForm::Bmp || findings.form != LogoForm::Awbm)
        return {};
    const std::string where = findings.held == HeldLogo::Awbm ? "its logo is an AWBM picture"
                                                               : "module " + findings.signModule;
    return "this BIOS carries the AWBM form (" + where + "): a board like it may ignore a logo in Windows BMP form or not start at all; "
           "LOGO_FORMAT=AWBM is the safe choice";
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

// Returns 0 with error set on any failure. index counts the modules that stay once an old logo is
// taken out: with BIOS, ext and logo it is 2, the position the new logo takes.
std::size_t LogoCost(ByteView image, ByteView bitmap, LogoFormat format, std::string& error,
                     std::string_view name)
{
    ImageInfo info;
    if (!ReadImage(image, info, error))
        return 0;
    if (!CheckBitmapData(bitmap, error))
        return 0;
    Bytes data;
    LogoForm form = LogoForm::Bmp;
    if (!ResolveLogoForm(format, image, info, form, error))
        return 0;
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
    return std::min(LogoRunRoom(info), kMaxLogoRoom);
}

// Adds the ChainCost of every module except the logo, each at its index after removal. Example:
// space 0x30000 with 0x12000 kept leaves 0x1E000, and 0 when the kept modules exceed the space.
std::size_t LogoRunRoom(const ImageInfo& info)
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
