#pragma once
// The application's commands of the System menu: System Info starts the desktop's
// system-information tool found through the registry module; Remove Logo takes the logo out
// of the BIOS with the update pipeline, asking which one only on a board with an EPA logo.

#include <QString>
#include <functional>
#include <optional>
#include <string>

// System Info: looks the tool up and starts it, or says that it is unavailable.
void OnSystemInfo();
// Remove Logo: runs the pipeline with "release" in place of the logo, or, when the user
// chooses the EPA logo (ChooseLogoToRemove), puts the BIOS's own EPA logo back.
void OnRemoveLogo();
// Show BIOS Logo: saves the chip and shows the full-screen logo and the EPA logo it holds.
void OnShowBiosLogo();
// Restore BIOS...: lists the saved copies of the chip and programs the chosen one back.
void OnRestoreBios();
// Set Up for This Board...: reads the chip, shows what it says and writes Board.ini on OK.
void OnSetUpForBoard();

// The path System Info would start, from the registry; it may be empty or name a missing
// file. Nothing when neither registry value exists.
std::optional<std::string> FindSystemInfoTool();
// Why System Info cannot start: the tool it looked for (`path`, as FindSystemInfoTool gave
// it) or the registry values it found missing.
QString SystemInfoUnavailable(const std::optional<std::string>& path);

// What System Info depends on outside the program; tests replace them.
struct SystemInfoEnvironment {
    // Stands in for the system directory, where msinfo32.exe is looked for when only the
    // "Shared Tools Location" value exists.
    std::string systemDir = "/usr/bin";
    // Starts the tool without waiting for it; empty: a detached process.
    std::function<bool(const std::string& path)> start;
};
SystemInfoEnvironment& SystemInfoEnv();
