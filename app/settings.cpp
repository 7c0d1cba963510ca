#include "app/settings.h"

#include "bios/toolrunner.h"
#include "platform/inifile.h"

std::string g_iniPath;

void InitIniPath() { g_iniPath = GetProgramDir() + "/Bootcrest.INI"; }

namespace settings {

int Read(IntKey key)
{
    return platform::GetPrivateProfileInt(kSection, key.name, key.def, g_iniPath);
}

std::string Read(StringKey key)
{
    return platform::GetPrivateProfileString(kSection, key.name, key.def, g_iniPath,
                                             key.maxChars);
}

void Write(IntKey key, int value)
{
    platform::WritePrivateProfileInt(kSection, key.name, value, g_iniPath);
}

void Write(StringKey key, const std::string& value)
{
    platform::WritePrivateProfileString(kSection, key.name, value, g_iniPath);
}

} // namespace settings
