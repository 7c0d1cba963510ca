#pragma once
// The program directory: the folder of the running executable. Everything the program reads
// or writes lives there, so the program can be moved as one folder.

#include <string>

namespace platform {

// Directory of the running executable (from /proc/self/exe), without a trailing '/'.
// An executable in "/" gives "" so that "%s/NAME" still names a file in the root.
std::string ExecutableDir();

// Tests run the program's code against a prepared folder instead of the build directory.
// An empty string switches back to the executable's directory.
void SetProgramDirOverride(const std::string& dir);
const std::string& ProgramDirOverride();

} // namespace platform
