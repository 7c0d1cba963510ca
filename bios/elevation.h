#pragma once
// Root's rights only for the chip. The window and the command line run as the user; when
// the chip is a real one (Board.ini [FLASH] BACKEND=flashrom) and this process is not root,
// the two tools that touch it, Romlock.exe and WinFlash.exe, are started through the
// elevation command (ELEVATE in [FLASH], pkexec when it names none; the package's polkit
// actions allow exactly these two programs). A simulated chip and a root process need none.
//
// The elevated tool is given the state folder as "/State:DIR" (the elevation command does
// not pass this program's environment on) and every file as an absolute path; it hands the
// files it writes back to the user. The run stays in this program's process group (a
// password may be asked on the terminal) and its time limit grows by the time allowed to
// authenticate (bios/pipelineengine.cpp).

#include <string>
#include <vector>

struct ElevationSetting {
    bool realChip = false;            // BACKEND=flashrom
    std::vector<std::string> command; // the elevation command's words; empty: none
};

// [FLASH] of `boardIni`: BACKEND and ELEVATE, split at spaces ("sudo -n" is two words).
// ELEVATE=none starts the tools as they are (a user given the right to the chip otherwise).
ElevationSetting ReadElevation(const std::string& boardIni);

struct ToolStart {
    std::vector<std::string> argv; // the program to start and its arguments
    bool elevated = false;
};

// How to start `toolPath` (absolute) with `params`. Only Romlock.exe and WinFlash.exe are
// elevated, and only with a real chip in a process that is not root; then the argument
// vector is the elevation command, the tool, "/State:STATE" and the parameters, WinFlash's
// file names made absolute in `workDir`.
ToolStart ToolCommand(const ElevationSetting& setting, bool runningAsRoot,
                      const std::string& toolPath, const std::vector<std::string>& params,
                      const std::string& stateDir, const std::string& workDir);

// The elevation command's program as it can be started: a bare name ("pkexec") looked up in
// the folders of `path` (the PATH variable's value); a name with a '/' as it is. Empty when
// a bare name is in none of them.
std::string FindElevationProgram(const std::string& name, const std::string& path);

// Statuses of an elevation command that did not run the tool: the authentication was
// dismissed or refused (pkexec 126), or could not be had (127).
bool AuthenticationRefused(int exitCode);

// The message for it.
inline constexpr const char* kAuthenticationRefused =
    "Authentication was refused; the BIOS was not changed.";

// geteuid() == 0, unless a test has said otherwise.
bool RunningAsRoot();
// 1: answer yes, 0: answer no, -1: ask the system again.
void SetRunningAsRootForTest(int asRoot);
