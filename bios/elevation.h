#pragma once
// Root's rights only for the chip. The window, the command line and every tool run as the
// user and keep every file. When the chip is a real one (Board.ini [FLASH] BACKEND=flashrom
// with a programmer other than flashrom's dummy one) and this process is not root, the two
// tools that touch it, Romlock.exe and WinFlash.exe, run only the privileged step
// FlashChip.exe through the elevation command (ELEVATE in [FLASH], pkexec when it names
// none; the package's polkit action allows exactly that program), which takes no path and
// streams the chip's content through a pipe (tools/flash/README.md). A simulated chip and a
// root process need none.
//
// Such a tool may ask for a password on the terminal, so it stays in this program's process
// group (a forced end ends it with what it started), its time limit grows by the time
// allowed to authenticate, and a tool that says the authentication was refused (status 4) or
// not answered in time (status 5) ran nothing (bios/pipelineengine.cpp).

#include <string>
#include <vector>

struct ElevationSetting {
    bool realChip = false;            // BACKEND=flashrom, a programmer other than the dummy one
    std::vector<std::string> command; // the elevation command's words; empty: none
    int authenticationSeconds = 300;  // AUTHENTICATION_SECONDS: how long it may take to answer
};

// [FLASH] of `boardIni`: BACKEND, PROGRAMMER, ELEVATE (split at spaces: "sudo -n" is two
// words) and AUTHENTICATION_SECONDS. ELEVATE=none starts the tools as they are (a user given
// the right to the chip otherwise).
ElevationSetting ReadElevation(const std::string& boardIni);

struct ToolStart {
    std::vector<std::string> argv; // the program to start and its arguments
    bool elevated = false;         // it may run the privileged step through the elevation command
};

// How to start `toolPath` (absolute) with `params`: always the tool itself. Only
// Romlock.exe and WinFlash.exe may elevate, and only with a real chip in a process that is
// not root. The tool is told the state folder as every tool is (its environment).
ToolStart ToolCommand(const ElevationSetting& setting, bool runningAsRoot,
                      const std::string& toolPath, const std::vector<std::string>& params);

// The elevation command's program as it can be started: a bare name ("pkexec") looked up in
// the folders of `path` (the PATH variable's value); a name with a '/' as it is. Empty when
// a bare name is in none of them.
std::string FindElevationProgram(const std::string& name, const std::string& path);

// The flash tools' status for an authentication that was dismissed or refused (pkexec 126
// or 127, sudo and doas 1 before the privileged step started): nothing ran.
bool AuthenticationRefused(int exitCode);
// Their status for an elevation command that did not answer within AUTHENTICATION_SECONDS:
// it was ended, nothing ran.
bool ElevationNotAnswered(int exitCode);

// The message for it.
inline constexpr const char* kAuthenticationRefused =
    "Authentication was refused; the BIOS was not changed.";

// geteuid() == 0, unless a test has said otherwise.
bool RunningAsRoot();
// 1: answer yes, 0: answer no, -1: ask the system again.
void SetRunningAsRootForTest(int asRoot);
