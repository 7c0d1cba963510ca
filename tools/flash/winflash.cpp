// WinFlash.exe: the flash utility. It saves the chip to a file, or programs a file into it.
//
//   WinFlash.exe IMAGE SAVEFILE /Pn /Sy /E /Exit   save the whole chip (/E) to SAVEFILE
//                                                  (/Sy) without programming IMAGE (/Pn),
//                                                  which is neither read nor needed
//   WinFlash.exe IMAGE /Py /Sn /Exit               program IMAGE (/Py) without saving the
//                                                  chip to a file first (/Sn)
//
// /Exit ends the utility when it is done. Switches are taken in any order and letter case;
// any other combination is a usage error. Relative file names are taken from the working
// folder. /State:DIR names the folder of the board's state (Board.ini, the simulated chip,
// backup/ in its utility folder); without it $BOOTCREST_STATE_DIR, else the program
// directory above this program. Run as root it works only in a state folder only root may
// change. Run by a user with a real chip, it keeps every file itself and reaches the chip
// through the privileged step FlashChip.exe, started with the ELEVATE command.
//
// Before programming, the image must be exactly the chip's size, a valid Award image whose
// module headers, CRCs and trailer sums all check out, that carries the compressed-area
// checksum when the chip's present content does, and the chip must not be
// write-protected; otherwise nothing is changed. The chip's current content is then kept
// in utility/backup/ of the state folder under a date-and-time name that never replaces an earlier
// backup, the image is programmed, and the chip is read back and compared.
//
// Exit status: 0 done; 1 refused or failed, the chip unchanged; 2 usage; 3 the chip did
// not read back as programmed; 4 the authentication for root's rights was refused and 5 the
// elevation command did not answer in time (nothing ran). Every failure is one line on
// standard error.

#include "awardrom.h"
#include "fileio.h"
#include "flashchip.h"

#include <cstdio>
#include <ctime>
#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitMismatch = 3;

const flash::Chip* g_chip = nullptr;

int Fail(const std::string& text, int status = kExitFailure)
{
    std::fprintf(stderr, "WinFlash: %s\n", text.c_str());
    // A chip that needed root's rights and did not get them: nothing ran.
    if (g_chip && status == kExitFailure) {
        const flash::ElevationEnd end = flash::LastElevationEnd(*g_chip);
        if (end.refused)
            return flash::kExitAuthenticationRefused;
        if (end.noAnswer)
            return flash::kExitElevationNoAnswer;
    }
    return status;
}

int Usage()
{
    return Fail("usage: WinFlash.exe IMAGE SAVEFILE /Pn /Sy /E /Exit (save the chip) | "
                "WinFlash.exe IMAGE /Py /Sn /Exit (program IMAGE)",
                kExitUsage);
}

enum Switch { kPn, kPy, kSn, kSy, kE, kExit, kSwitchCount };
constexpr const char* kSwitchText[kSwitchCount] = {"/Pn", "/Py", "/Sn", "/Sy", "/E", "/Exit"};

struct CommandLine {
    std::vector<std::string> files;
    std::string stateDir; // "/State:DIR"
    bool given[kSwitchCount] = {};
    bool duplicate = false;

    bool Exactly(std::initializer_list<Switch> wanted, std::size_t fileCount) const
    {
        if (duplicate || files.size() != fileCount)
            return false;
        int count = 0;
        for (Switch s : wanted) {
            if (!given[s])
                return false;
            ++count;
        }
        for (bool g : given)
            count -= g ? 1 : 0;
        return count == 0;
    }
};

CommandLine Parse(int argc, char** argv)
{
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        int found = -1;
        for (int s = 0; s < kSwitchCount; ++s)
            if (::strcasecmp(argv[i], kSwitchText[s]) == 0)
                found = s;
        if (found < 0 && flash::ParseStateSwitch(argv[i], line.stateDir)) {
            continue;
        } else if (found < 0) {
            line.files.emplace_back(argv[i]);
        } else {
            line.duplicate = line.duplicate || line.given[found];
            line.given[found] = true;
        }
    }
    return line;
}

std::string KiB(std::size_t bytes)
{
    return std::to_string(bytes / 1024) + " KiB";
}

int Save(flash::Chip& chip, const std::string& saveFile)
{
    flash::Bytes content;
    std::string error;
    if (!chip.Read(content, error))
        return Fail(error);
    if (!award::ReplaceFile(saveFile, content, error, 0644))
        return Fail("saving the chip failed: " + error);
    std::printf("WinFlash: saved %s (%s) to %s.\n", chip.Describe().c_str(),
                KiB(content.size()).c_str(), saveFile.c_str());
    return 0;
}

int Program(flash::Chip& chip, const std::string& imageFile, const std::string& backupDir)
{
    flash::Bytes image;
    std::string error;
    if (!award::ReadWholeFile(imageFile, image, error, award::kMaxImageSize + 1))
        return Fail(error);
    flash::Bytes current;
    if (!chip.Read(current, error))
        return Fail(error);
    const std::string refusal = flash::ProgramRefusal(image, current, imageFile);
    if (!refusal.empty())
        return Fail(refusal);
    bool isProtected = true;
    if (!chip.IsProtected(isProtected, error))
        return Fail(error);
    if (isProtected)
        return Fail(chip.Describe() + " is write-protected (Romlock.exe d switches that off); " +
                    "not programming " + imageFile);

    std::string backup;
    if (!flash::WriteBackup(backupDir, current, std::time(nullptr), backup, error))
        return Fail("keeping a backup of the chip failed, so nothing was programmed: " + error);
    if (!chip.Write(image, error))
        return Fail(error + "; the chip's previous content is in backup/" + backup);
    flash::Bytes readBack;
    if (!chip.Read(readBack, error))
        return Fail("reading the chip back failed: " + error + "; its previous content is in "
                    "backup/" + backup, kExitMismatch);
    if (readBack != image) {
        std::size_t at = 0;
        while (at < readBack.size() && at < image.size() && readBack[at] == image[at])
            ++at;
        char where[32];
        std::snprintf(where, sizeof where, "0x%zX", at);
        return Fail("the chip does not read back as " + imageFile + " (first difference at " +
                    where + "); its previous content is in backup/" + backup,
                    kExitMismatch);
    }
    std::printf("WinFlash: programmed %s (%s) into %s and read it back; the previous content "
                "is in backup/%s.\n",
                imageFile.c_str(), KiB(image.size()).c_str(), chip.Describe().c_str(),
                backup.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const CommandLine line = Parse(argc, argv);
    const bool save = line.Exactly({kPn, kSy, kE, kExit}, 2);
    const bool program = line.Exactly({kPy, kSn, kExit}, 1);
    if (!save && !program)
        return Usage();

    const std::string programDir = flash::ProgramDirOf(flash::ExecutableDir());
    const std::string stateDir = flash::StateDirOf(line.stateDir, programDir);
    flash::FlashConfig config;
    std::string error;
    if (!flash::ReadFlashConfig(flash::BoardIniPath(stateDir, programDir), config, error))
        return Fail(error);
    if (::geteuid() == 0 && !flash::CheckStateDirForRoot(stateDir, error))
        return Fail(error);
    const auto chip = flash::MakeChip(config, stateDir, programDir, flash::ExecutableDir(),
                                      [](const std::string& what) {
                                          std::printf("WinFlash: %s\n", what.c_str());
                                          std::fflush(stdout);
                                      });
    g_chip = chip.get();
    if (save)
        return Save(*chip, line.files[1]);
    const std::string utility = stateDir + "/utility";
    ::mkdir(utility.c_str(), 0700);
    return Program(*chip, line.files[0], utility + "/backup");
}
