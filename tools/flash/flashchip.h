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
//   ELEVATE=pkexec           how the program starts these tools when the chip is real and
//                            it is not root (read by the program, not by the tools)
#pragma once

#include <cstdint>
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
};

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
// chip from); flashrom runs in `stateDir`.
std::unique_ptr<Chip> MakeChip(const FlashConfig& config, const std::string& stateDir,
                               const std::string& programDir);

// The folder the tools keep the board's state in: the one a "/State:DIR" switch names
// (`fromSwitch`), else $BOOTCREST_STATE_DIR when it is an absolute path, else the program
// directory (a tool started by hand in a portable program directory).
std::string StateDirOf(const std::string& fromSwitch, const std::string& programDir);

// "/State:DIR" (any letter case): true with DIR in `dir`.
bool ParseStateSwitch(const std::string& arg, std::string& dir);

// Board.ini in `stateDir` when there is one there, else the program directory's.
std::string BoardIniPath(const std::string& stateDir, const std::string& programDir);

// Run as root on behalf of someone else (through pkexec, sudo or doas), a file or folder the
// tool made is given to the owner of the folder it is in, so that the user it works for can
// read, replace and remove it. Does nothing for a tool that is not root.
void HandBack(const std::string& path);

// Running another program from an argument vector (never a shell) in `cwd`, collecting
// what it writes to standard output and standard error.
struct RunOutput {
    bool started = false;
    int status = -1;       // exit status, or -1 when it did not end normally
    std::string output;
};
RunOutput RunProgram(const std::vector<std::string>& argv, const std::string& cwd);

// Writes `content` to a new file in `dir` (made when missing) named after the local time
// `when`, "YYYYMMDD-HHMMSS.bin", or "YYYYMMDD-HHMMSS_NN.bin" (02 to 99) when that name is
// taken: an earlier file is never overwritten, and the names sort in the order made. The file appears whole or not at all. `name` gets
// the file name.
bool WriteBackup(const std::string& dir, const Bytes& content, std::int64_t when,
                 std::string& name, std::string& error);

} // namespace flash
