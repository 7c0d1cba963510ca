#pragma once
// Starting the outside tools that live beside the program, and copying files for them.

#include "platform/process.h"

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
