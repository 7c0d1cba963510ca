// Romlock.exe: switches the flash chip's write protection.
//
//   Romlock.exe d    protection off, so that the flash utility may program the chip
//   Romlock.exe e    protection on again
//
// The chip is the one Board.ini's [FLASH] section names (see flashchip.h). Exit status 0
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
    if (argc != 2 || (::strcasecmp(argv[1], "d") != 0 && ::strcasecmp(argv[1], "e") != 0))
        return Fail("usage: Romlock.exe d (write protection off) | e (write protection on)", 2);
    const bool on = ::strcasecmp(argv[1], "e") == 0;

    const std::string programDir = flash::ProgramDirOf(flash::ExecutableDir());
    flash::FlashConfig config;
    std::string error;
    if (!flash::ReadFlashConfig(programDir + "/Board.ini", config, error))
        return Fail(error);
    const auto chip = flash::MakeChip(config, programDir);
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
