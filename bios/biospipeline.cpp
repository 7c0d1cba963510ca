/*
 * Prepares the logo jobs the pipeline engine runs: the tools' work folder, the copy of the chosen
 * bitmap in it, and the update and removal requests. It also asks which logo Remove takes out, but
 * only when the board's image holds an EPA logo.
 */
#include "bios/biospipeline.h"
#include "platform/programdir.h"

#include "bios/toolrunner.h"
#include "library/epacheck.h"
#include "platform/filename.h"
#include "platform/fileutil.h"
#include "platform/messagebox.h"

std::string UtilityDir()
{
    const std::string dir = platform::StateDir(platform::StateKind::Work);
    // ShortPath's form of the folder when it gives one, else the folder as it is.
    return platform::ShortPath(dir).value_or(dir);
}

bool CopyLogoToUtility(const std::string& bitmapPath)
{
    return CopyFileOrWarn(bitmapPath, UtilityDir() + "/bios.Bmp");
}

PipelineRequest LogoUpdateRequest(const std::string& bitmapPath, LogoKind logo)
{
    PipelineRequest request;
    request.job = PipelineJob::Update;
    request.logo = logo;
    request.picture = platform::DecodeFileName(platform::BaseName(bitmapPath));
    return request;
}

PipelineRequest LogoRemovalRequest(LogoKind logo)
{
    PipelineRequest request;
    request.job = PipelineJob::Remove;
    request.logo = logo;
    return request;
}

bool BoardHoldsEpaLogo(const std::string& dir) { return ReadBoardEpa(dir).logo.has_value(); }

std::optional<LogoKind> ChooseLogoToRemove(const std::string& dir)
{
    if (!BoardHoldsEpaLogo(dir))
        return LogoKind::FullScreen;
    // The first button answers IDYES and the second IDNO; any other answer, such as closing the
    // box, cancels.
    switch (platform::AppChoiceBox(QString::fromUtf8(kWhichLogoToRemove), QStringLiteral("&Full-Screen Logo"),
                                   QStringLiteral("&EPA Logo"))) {
    case platform::IDYES:
        return LogoKind::FullScreen;
    case platform::IDNO:
        return LogoKind::Epa;
    default:
        return std::nullopt;
    }
}
