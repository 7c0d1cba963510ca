#pragma once
// Starting the outside tools that live beside the program, and copying files for them.

#include "platform/process.h"

#include <QString>
#include <functional>
#include <string>
#include <vector>

// The program directory: the folder of the running executable, without a trailing '/'
// (tests may point it elsewhere, see platform/programdir.h).
std::string GetProgramDir();

// Starts `file` with `params` in `workDir` and waits at most `timeoutMs` (platform::kInfinite
// for no limit); a tool still running then is ended by force. A tool that cannot be started
// costs no wait. The caller decides what the result means.
platform::ProcessResult RunTool(const std::string& file, const std::vector<std::string>& params,
                                const std::string& workDir, int timeoutMs);

// Starts the command line `argv` (the program is its first word) in the current directory
// and waits for it without a time-out.
platform::ProcessResult RunAndWait(const std::vector<std::string>& argv);

// Copies `source` over `target`. On failure shows
// "Error: Can't Copy File:SOURCE\nTARGET\nSystem will shut down" and returns false.
bool CopyFileOrWarn(const std::string& source, const std::string& target);

// How a watched run of a tool ended, with what it said.
struct WatchedRun {
    platform::ProcessResult result;
    bool stopped = false;  // ended by force because `stopRequested` said so (a cancel, not a time-out)
    QString errorText;     // why it could not be started (the system's words)
    QString lastErrorLine; // the last non-empty line the tool wrote to standard error
    // A tool that needed root's rights for the chip ran nothing because the authentication
    // was dismissed or refused, or the elevation command did not answer in time
    // (bios/elevation.h).
    bool authenticationRefused = false;
    bool elevationNotAnswered = false;
};

// The longest line of a tool's output that is passed on whole; a longer one is cut there and
// ends in " ... (N bytes cut)".
inline constexpr qsizetype kMaxToolLine = 4096;

// Like RunTool, but hands every line the tool writes (standard output and standard error)
// to `onLine` as it comes, and ends the tool by force as soon as `stopRequested` returns
// true. Needs no event loop, so it may run on a worker thread. The tool gets its own
// process group (unless `ownGroup` is false: an elevation command stays in this program's
// group, so that it may ask for a password on the terminal), which is ended on every way out,
// and it dies with this program. Its environment names the user's state folders
// (platform::ToolEnvironment).
WatchedRun RunToolWatched(const std::string& file, const std::vector<std::string>& params,
                          const std::string& workDir, int timeoutMs,
                          const std::function<void(const QString& line)>& onLine,
                          const std::function<bool()>& stopRequested = {}, bool ownGroup = true);
