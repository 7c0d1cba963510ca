// Romlock.exe: switches the flash chip's write protection.
//
//   Romlock.exe d    protection off, so that the flash utility may program the chip
//   Romlock.exe e    protection on again
//
// The chip is the one Board.ini's [FLASH] section names (see flashchip.h); /State:DIR names
// the folder of the board's state (Board.ini, the simulated chip), else $BOOTCREST_STATE_DIR,
// else the program directory above this program. Exit status 0
// on success; otherwise one line on standard error and status 1 (2 for a wrong command
// line).

#include "flashchip.h"

#include <cstdio>
#include <strings.h>

namespace {

int Fail(const std::string& text, int status = 1)
{
    std::fprintf(stderr, "Romlock: %s\n", text.c_str());
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // "/State:DIR" may come first: the folder of the board's state (see flashchip.h).
    std::string fromSwitch;
    const int first = argc > 1 && flash::ParseStateSwitch(argv[1], fromSwitch) ? 2 : 1;
    if (argc != first + 1 ||
        (::strcasecmp(argv[first], "d") != 0 && ::strcasecmp(argv[first], "e") != 0))
        return Fail("usage: Romlock.exe [/State:DIR] d (write protection off) | e (write protection on)", 2);
    const bool on = ::strcasecmp(argv[first], "e") == 0;

    const std::string programDir = flash::ProgramDirOf(flash::ExecutableDir());
    const std::string stateDir = flash::StateDirOf(fromSwitch, programDir);
    flash::FlashConfig config;
    std::string error;
    if (!flash::ReadFlashConfig(flash::BoardIniPath(stateDir, programDir), config, error))
        return Fail(error);
    const auto chip = flash::MakeChip(config, stateDir, programDir);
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
