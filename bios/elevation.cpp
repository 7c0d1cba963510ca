/*
 * Turns the [FLASH] section of a board file into an elevation setting, and decides for each tool
 * start whether that tool may elevate. ReadElevation comes first; ToolCommand then combines its
 * result with RunningAsRoot and the tool's file name, and FindElevationProgram finds the elevation
 * command's program in a PATH value. Tests can fix RunningAsRoot's answer through a shared atomic
 * flag.
 */
#include "bios/elevation.h"

#include "platform/inifile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <sstream>
#include <unistd.h>

namespace {

// -1 means ask geteuid, while 0 or 1 is the answer a test has fixed.
std::atomic<int> g_asRootForTest{-1};

std::string Upper(std::string s)
{
    // Passing each char as unsigned char keeps toupper's argument in range for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// With no '/', rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

} // namespace

ElevationSetting ReadElevation(const std::string& boardIni)
{
    ElevationSetting setting;
    const std::string backend = platform::GetPrivateProfileString("FLASH", "BACKEND", "", boardIni, 255);
    const std::string programmer = platform::GetPrivateProfileString("FLASH", "PROGRAMMER", "", boardIni, 4095);
    // rfind(…, 0) == 0 is a prefix test, so "dummy" or "DUMMY:…" counts as simulated, and any
    // other programmer with flashrom counts as real.
    setting.realChip = Upper(backend) == "FLASHROM" && Upper(programmer).rfind("DUMMY", 0) != 0;
    const int seconds = platform::GetPrivateProfileInt("FLASH", "AUTHENTICATION_SECONDS", 300, boardIni);
    // Zero or a negative value keeps the default of 300.
    if (seconds > 0)
        setting.authenticationSeconds = seconds;
    const std::string command =
        platform::GetPrivateProfileString("FLASH", "ELEVATE", "pkexec", boardIni, 4095);
    if (Upper(command) == "NONE")
        return setting;
    std::istringstream words(command);
    for (std::string word; words >> word;)
        setting.command.push_back(word);
    return setting;
}

ToolStart ToolCommand(const ElevationSetting& setting, bool runningAsRoot,
                      const std::string& toolPath, const std::vector<std::string>& params)
{
    ToolStart start;
    const std::string name = NameOf(toolPath);
    const bool chipTool = name == "Romlock.exe" || name == "WinFlash.exe";
    start.argv.push_back(toolPath);
    start.argv.insert(start.argv.end(), params.begin(), params.end());
    // argv is the same either way; only the flag differs.
    start.elevated = setting.realChip && !runningAsRoot && !setting.command.empty() && chipTool;
    return start;
}

std::string FindElevationProgram(const std::string& name, const std::string& path)
{
    if (name.find('/') != std::string::npos)
        return name;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = path.find(':', start);
        const std::string folder = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Only absolute folders: an empty or relative entry would mean the working folder.
        if (!folder.empty() && folder[0] == '/') {
            const std::string candidate = folder + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string::npos)
            return {};
        start = colon + 1;
    }
}

bool AuthenticationRefused(int exitCode) { return exitCode == 4; }

bool ElevationNotAnswered(int exitCode) { return exitCode == 5; }

bool RunningAsRoot()
{
    const int forTest = g_asRootForTest.load();
    return forTest >= 0 ? forTest == 1 : ::geteuid() == 0;
}

void SetRunningAsRootForTest(int asRoot) { g_asRootForTest.store(asRoot); }
