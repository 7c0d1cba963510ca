// The flash chip as the write-protection tool and the flash utility see it.
//
// The backend is chosen in Board.ini of the state folder (StateDirOf; the program directory
// for a portable program), section [FLASH]:
//
//   BACKEND=simulated        (the default) a file in the state folder stands for the chip
//   CHIP=Board/chip.bin      the simulated chip, relative to the state folder
//   SEED=Board/flash.rom     what a missing simulated chip is made from at first use (the
//                            state folder's, else the program directory's)
//
//   BACKEND=flashrom         the chip is reached through flashrom
//   PROGRAMMER=internal      the programmer string given to flashrom's -p
//   WRITE_PROTECT=yes        the chip's protection can be switched with flashrom (default no)
//   FLASHROM=/usr/sbin/flashrom  the flashrom program (default: looked up)
//
// The simulated chip keeps its protection in a file beside it (CHIP.wp, holding
// "protected" or "unprotected"); a chip without that file, or with anything else in it,
// counts as protected. flashrom always runs from an argument vector in the state folder,
// so a relative image= path in a dummy programmer string is taken from there.
//
//   ELEVATE=pkexec           how a tool run by a user reaches a real chip: the command that
//                            runs the privileged step (FlashChip.exe) with root's rights
//   AUTHENTICATION_SECONDS=300  how long that command may take to answer (authentication)
//
// Root's rights only for the chip: a tool run by a user keeps every file itself (saved
// images, backups) and runs only the privileged step, FlashChip.exe, through ELEVATE for
// each access to a real chip. The privileged step takes no path, reads its own settings only
// from files only root may change, and gets the image to program on its standard input
// (privileged.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace flash {

using Bytes = std::vector<std::uint8_t>;

enum class Backend { Simulated, Flashrom };

struct FlashConfig {
    Backend backend = Backend::Simulated;
    std::string chip = "Board/chip.bin";
    std::string seed = "Board/flash.rom";
    std::string programmer;
    bool writeProtect = false;
    std::string flashrom;   // empty: looked up when needed
    std::vector<std::string> elevate{"pkexec"}; // empty: ELEVATE=none
    int authenticationSeconds = 300;
    int timeLimitSeconds = 0; // TIME_LIMIT_SECONDS: each flashrom run's limit; 0 as the chip's size asks
};

// Exit statuses the tools share with the program (bios/pipelineengine.cpp): a tool that
// needed root's rights for the chip and did not get them ran nothing.
inline constexpr int kExitAuthenticationRefused = 4; // dismissed or refused
inline constexpr int kExitElevationNoAnswer = 5;     // no answer within AUTHENTICATION_SECONDS
// Romlock.exe s: 0 the chip is protected; these when it is not.
inline constexpr int kExitWritable = 6;      // the protection is off
inline constexpr int kExitNoProtection = 7;  // the board's protection cannot be switched

// How long one read or programming of a chip of `bytes` bytes may take (0: not known):
// two minutes and four more per MiB, or TIME_LIMIT_SECONDS.
int ChipAccessLimitMs(const FlashConfig& config, std::size_t bytes);

// Why `image` must not be programmed over `current` (the chip's content), or empty when
// it may: not the chip's size, not a valid Award image, module sums or CRCs that do not
// check, or missing the compressed-area checksum the chip's BIOS carries. `name` names it.
std::string ProgramRefusal(const Bytes& image, const Bytes& current, const std::string& name);

// Sizes a flash chip of an Award board comes in: 128, 256, 512 KiB or 1 MiB.
bool IsChipSize(std::size_t bytes);

// The folder of the running executable, and the program directory above it (the tools
// live in PROGRAM/utility).
std::string ExecutableDir();
std::string ProgramDirOf(const std::string& exeDir);

// Reads [FLASH] of `iniPath`. A missing file or section gives the defaults; a file that
// cannot be read, or a value that cannot be understood, is an error, never a silent default.
// Run as root, it also answers CheckConfigForRoot.
bool ReadFlashConfig(const std::string& iniPath, FlashConfig& config, std::string& error);

// With root's rights the tools work only in a state folder that only root can change, every
// folder above it too (a sticky folder such as /tmp counts): a user's folder could hold
// links that send root's files anywhere. False with the reason.
bool CheckStateDirForRoot(const std::string& stateDir, std::string& error);

// A tool started with root's rights for a user (pkexec, sudo, doas) reads the user's
// Board.ini, which the user, or anything running as the user, may change while the
// authentication is kept. Unless only root may change `iniPath`, it refuses what would let
// that file choose a file root writes or a program root runs: the simulated chip, flashrom's
// dummy programmer, and a FLASHROM that is not root's own.
bool CheckConfigForRoot(const std::string& iniPath, const FlashConfig& config, std::string& error);

// A path relative to `base` unless it is absolute.
std::string Resolve(const std::string& base, const std::string& path);

// One chip. Every operation answers false with a one-line reason on failure.
class Chip {
public:
    virtual ~Chip() = default;
    virtual bool Read(Bytes& content, std::string& error) = 0;
    virtual bool Write(const Bytes& content, std::string& error) = 0;
    // Whether programming would be refused by the chip's write protection.
    virtual bool IsProtected(bool& isProtected, std::string& error) = 0;
    // Switches the protection. `note` gets a sentence when nothing needed doing.
    virtual bool SetProtected(bool on, std::string& note, std::string& error) = 0;
    // What the chip is, for messages: "the simulated chip Board/chip.bin", ...
    virtual std::string Describe() const = 0;
};

// The chip of `config`. A simulated chip's relative paths are taken from `stateDir`, except a
// seed found only in `programDir` (the shipped image an installed copy makes a user's own
// chip from); flashrom runs in `stateDir`. A real chip (flashrom with a programmer other than
// the dummy one) for a tool that is not root is reached through the privileged step
// FlashChip.exe in `toolDir`, started with the ELEVATE command; `say` gets what the user
// should read while it waits (asking for root's rights).
std::unique_ptr<Chip> MakeChip(const FlashConfig& config, const std::string& stateDir,
                               const std::string& programDir, const std::string& toolDir = {},
                               const std::function<void(const std::string&)>& say = {});

// A chip the privileged step drives, with what happened beyond a plain failure.
struct ElevationEnd {
    bool refused = false;  // the elevation command ended before the step started
    bool noAnswer = false; // it did not answer within its allowance and was ended
};
// The end of the last access of a chip from MakeChip that went through the privileged
// step (nothing for any other chip).
ElevationEnd LastElevationEnd(const Chip& chip);

// flashrom's chip, as the privileged step drives it: `cancel` is asked while flashrom runs
// (true ends it: the caller is gone), every run has `limitMs` at most, flashrom is
// `program` (a full path) run in "/".
std::unique_ptr<Chip> MakeFlashromChip(const FlashConfig& config, const std::string& program,
                                       int limitMs, const std::function<bool()>& cancel);

// The flashrom program of `config`: FLASHROM, else the first of the system's folders that
// holds one; with `searchPath` the PATH after them. Empty when there is none.
std::string FlashromProgram(const FlashConfig& config, bool searchPath);

// The folder the tools keep the board's state in: the one a "/State:DIR" switch names
// (`fromSwitch`), else $BOOTCREST_STATE_DIR when it is an absolute path, else the program
// directory (a tool started by hand in a portable program directory).
std::string StateDirOf(const std::string& fromSwitch, const std::string& programDir);

// "/State:DIR" (any letter case): true with DIR in `dir`.
bool ParseStateSwitch(const std::string& arg, std::string& dir);

// Board.ini in `stateDir` when there is one there, else the program directory's.
std::string BoardIniPath(const std::string& stateDir, const std::string& programDir);

// Writes `content` to a new file in `dir` (made when missing) named after the local time
// `when`, "YYYYMMDD-HHMMSS.bin", or "YYYYMMDD-HHMMSS_NN.bin" (02 to 99) when that name is
// taken: an earlier file is never overwritten, and the names sort in the order made. The
// file appears whole or not at all, and is on disk (flushed, with its folder) when this
// returns true. `name` gets
// the file name.
bool WriteBackup(const std::string& dir, const Bytes& content, std::int64_t when,
                 std::string& name, std::string& error);

} // namespace flash
