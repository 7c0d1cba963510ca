#include "bios/biospipeline.h"

#include "bios/toolrunner.h"
#include "platform/fileutil.h"

std::string UtilityDir()
{
    std::string dir = GetProgramDir();
    return platform::ShortPath(dir).value_or(dir) + "/utility";
}

bool CopyLogoToUtility(const std::string& bitmapPath)
{
    return CopyFileOrWarn(bitmapPath, UtilityDir() + "/bios.Bmp");
}
