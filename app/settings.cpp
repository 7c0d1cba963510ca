/*
 * Reads and writes the keys of the section BOOTCREST in the file named by g_iniPath, through the
 * platform's profile functions. InitIniPath must run before any of these, since every one of them
 * uses g_iniPath.
 */
#include "app/settings.h"

#include "bios/toolrunner.h"
#include "platform/inifile.h"
#include "platform/programdir.h"

std::string g_iniPath;

void InitIniPath() { g_iniPath = platform::StateDir(platform::StateKind::Settings) + "/Bootcrest.INI"; }

namespace settings {

int Read(IntKey key)
{
    return platform::GetPrivateProfileInt(kSection, key.name, key.def, g_iniPath);
}

bool ReadNumber(IntKey key, int& value, std::string& error)
{
    return platform::ReadPrivateProfileNumber(kSection, key.name, key.def, key.min, key.max,
                                              g_iniPath, value, error);
}

std::string Read(StringKey key)
{
    // With npos as the limit the value is read whole; the key's maxChars is not used here.
    return platform::GetPrivateProfileString(kSection, key.name, key.def, g_iniPath,
                                             std::string::npos);
}

bool Write(IntKey key, int value)
{
    return platform::WritePrivateProfileInt(kSection, key.name, value, g_iniPath);
}

bool Write(StringKey key, const std::string& value)
{
    return platform::WritePrivateProfileString(kSection, key.name, value, g_iniPath);
}

bool Write(std::initializer_list<IntValue> values)
{
    std::vector<platform::ProfileEntry> entries;
    // Each value becomes its decimal text, and every entry goes to one write in the list's order.
    for (const IntValue& v : values)
        entries.push_back({kSection, v.key.name, std::to_string(v.value)});
    return platform::WritePrivateProfileStrings(entries, g_iniPath);
}

} // namespace settings
