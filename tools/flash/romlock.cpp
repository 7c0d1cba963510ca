// Romlock.exe: switches the flash chip's write protection.
//
//   Romlock.exe d    protection off, so that the flash utility may program the chip
//   Romlock.exe e    protection on again
//   Romlock.exe s    tells the protection: exit 0 on, 6 off, 7 the board's cannot be switched
//
// The chip is the one Board.ini's [FLASH] section names (see flashchip.h); /State:DIR names
// the folder of the board's state (Board.ini, the simulated chip), else $BOOTCREST_STATE_DIR,
// else the program directory above this program. Exit status 0
// on success; otherwise one line on standard error and status 1 (2 for a wrong command
// line, 4 when the authentication for root's rights was refused, 5 when the elevation
// command did not answer in time: then nothing ran).

#include "flashchip.h"

#include <cstdio>
#include <strings.h>

namespace {

const flash::Chip* g_chip = nullptr;

int Fail(const std::string& text, int status = 1)
{
    std::fprintf(stderr, "Romlock: %s\n", text.c_str());
    if (g_chip && status == 1) {
        const flash::ElevationEnd end = flash::LastElevationEnd(*g_chip);
        if (end.refused)
            return flash::kExitAuthenticationRefused;
        if (end.noAnswer)
            return flash::kExitElevationNoAnswer;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // "/State:DIR" may come first: the folder of the board's state (see flashchip.h).
    std::string fromSwitch;
    const int first = argc > 1 && flash::ParseStateSwitch(argv[1], fromSwitch) ? 2 : 1;
    if (argc != first + 1 || (::strcasecmp(argv[first], "d") != 0 && ::strcasecmp(argv[first], "e") != 0 &&
                              ::strcasecmp(argv[first], "s") != 0))
        return Fail("usage: Romlock.exe [/State:DIR] d (write protection off) | e (write protection on) | "
                    "s (tell it)",
                    2);
    const bool on = ::strcasecmp(argv[first], "e") == 0;
    const bool ask = ::strcasecmp(argv[first], "s") == 0;

    const std::string programDir = flash::ProgramDirOf(flash::ExecutableDir());
    const std::string stateDir = flash::StateDirOf(fromSwitch, programDir);
    flash::FlashConfig config;
    std::string error;
    if (!flash::ReadFlashConfig(flash::BoardIniPath(stateDir, programDir), config, error))
        return Fail(error);
    if (::geteuid() == 0 && !flash::CheckStateDirForRoot(stateDir, error))
        return Fail(error);
    const auto chip = flash::MakeChip(config, stateDir, programDir, flash::ExecutableDir(),
                                      [](const std::string& what) {
                                          std::printf("Romlock: %s\n", what.c_str());
                                          std::fflush(stdout);
                                      });
    g_chip = chip.get();
    if (ask) {
        // A board whose protection cannot be switched says so instead of "off".
        if (config.backend == flash::Backend::Flashrom && !config.writeProtect) {
            std::printf("Romlock: the board's Board.ini does not let flashrom switch this chip's write "
                        "protection (WRITE_PROTECT=no).\n");
            return flash::kExitNoProtection;
        }
        bool isProtected = false;
        if (!chip->IsProtected(isProtected, error))
            return Fail(error);
        std::printf("Romlock: write protection of %s is %s.\n", chip->Describe().c_str(),
                    isProtected ? "on" : "off");
        return isProtected ? 0 : flash::kExitWritable;
    }
    std::string note;
    if (!chip->SetProtected(on, note, error))
        return Fail(error);
    if (!note.empty())
        std::printf("Romlock: %s.\n", note.c_str());
    else
        std::printf("Romlock: write protection of %s is %s.\n", chip->Describe().c_str(),
                    on ? "on" : "off");
    return 0;
}
