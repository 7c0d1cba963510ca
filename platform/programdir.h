#pragma once
// The program directory and the folders the program keeps its state in.
//
// A program directory the user may write to is a portable program: everything it writes
// lives there, so it can be moved as one folder. An installed copy (a program directory
// the user cannot write to, such as /usr/lib/bootcrest, or one marked as installed) keeps each kind of state in the
// user's XDG base directories instead and never writes to the program directory. StateDir
// is the one place that decides which folder a file goes to.

#include <string>
#include <vector>

namespace platform {

// Directory of the running executable (from /proc/self/exe), without a trailing '/'.
// An executable in "/" gives "" so that "%s/NAME" still names a file in the root.
std::string ExecutableDir();

// Tests run the program's code against a prepared folder instead of the build directory.
// An empty string switches back to the executable's directory.
void SetProgramDirOverride(const std::string& dir);
const std::string& ProgramDirOverride();

// The program directory: the override when one is set, else ExecutableDir().
std::string ProgramDir();

enum class StateKind {
    Settings, // Bootcrest.INI, Registry.INI
    Data,     // laid out like the program directory: MyLink/, Board.ini, sample.bin,
              // Board/chip.bin, utility/backup/, utility/job.journal
    Work,     // the pipeline's work files (bios.Bmp, old.bin, ...): the tools run here
    Measure,  // the size probe's RATE.TXT
};

// The XDG base-directory variables as the environment gives them ("" when unset).
struct XdgVariables {
    std::string home;
    std::string configHome;
    std::string dataHome;
    std::string cacheHome;
    std::string runtimeDir;
};
XdgVariables XdgFromEnvironment();

// Where state of `kind` lives for a program in `programDir`. Portable: the program
// directory itself (Work is its "utility" folder). Otherwise the XDG folder with
// "/bootcrest" added: Settings in $XDG_CONFIG_HOME (~/.config), Data in $XDG_DATA_HOME
// (~/.local/share), Work and Measure in $XDG_RUNTIME_DIR, or $XDG_CACHE_HOME (~/.cache)
// when there is none. A variable that is unset or not an absolute path counts as unset.
std::string StateDirFor(StateKind kind, const std::string& programDir, bool portable,
                        const XdgVariables& xdg);

// Whether `programDir` is a portable program's: one this process may write (a missing one
// counts as portable) that is not an installed copy. `cmake --install` and the package put
// the file kInstalledMarker into the installed program directory, so that an installed copy
// keeps its state in the XDG folders even for root, and never writes the package's files.
inline constexpr const char* kInstalledMarker = "INSTALLED";
bool IsPortableDir(const std::string& programDir);
// IsPortableDir of the program directory.
bool IsPortable();

// StateDirFor this process, made when missing (mode 0700 outside the program directory).
// An installed copy's Data folder gets the program directory's board description
// (Board.ini, sample.bin) copied in where it has none, so that the user's board setup and
// saves have a copy of their own to change.
std::string StateDir(StateKind kind);

// What the program tells every tool it starts, so that no tool guesses from its own place:
// BOOTCREST_STATE_DIR, the Data folder (Board.ini, sample.bin, the simulated chip, the
// backups), and BOOTCREST_WORK_DIR, the Measure folder (RATE.TXT). "NAME=VALUE" entries.
inline constexpr const char* kStateDirVariable = "BOOTCREST_STATE_DIR";
inline constexpr const char* kWorkDirVariable = "BOOTCREST_WORK_DIR";
std::vector<std::string> ToolEnvironment();

} // namespace platform
