#include "bios/biospipeline.h"
#include "platform/programdir.h"

#include "bios/toolrunner.h"
#include "platform/fileutil.h"

std::string UtilityDir()
{
    const std::string dir = platform::StateDir(platform::StateKind::Work);
    return platform::ShortPath(dir).value_or(dir);
}

bool CopyLogoToUtility(const std::string& bitmapPath)
{
    return CopyFileOrWarn(bitmapPath, UtilityDir() + "/bios.Bmp");
}
