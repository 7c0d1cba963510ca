#pragma once
// Initialisation files in the classic private-profile format:
//
//   [SECTION]
//   KEY=value
//
// Sections and keys match without regard to case. Every read opens the file anew and a
// missing file or key gives the default. Every write rewrites the whole file through a
// temporary file and a rename, so a crash never leaves half a file behind. Failures are
// silent: a write that cannot be done returns false and changes nothing.

#include <string>
#include <vector>

namespace platform {

// Reads an integer as the classic reader does: optional blanks, an optional sign, then
// decimal digits; a value that starts with anything else reads as 0. Missing: `def`.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                         const std::string& path);

// Reads a whole decimal number from `min` to `max` (optional blanks around it, a '-' only
// where `min` is negative); a missing file or key gives `def`. Anything else, "2x", "1.5",
// "0x10", an empty value or one out of range, is false with "PATH line N: KEY=value is not a
// whole number from MIN to MAX", and a file that exists but cannot be read is false with
// the system's reason: a number that decides what is deleted is never guessed.
bool ReadPrivateProfileNumber(const std::string& section, const std::string& key, int def,
                              int min, int max, const std::string& path, int& value,
                              std::string& error);

// Reads a string value with surrounding blanks removed, cut to at most `maxChars`
// characters. Missing: `def`. Pass std::string::npos to read it whole.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& path,
                                    size_t maxChars = 255);

// Sets one key, creating the file and the section when needed; other keys, sections,
// comments and blank lines are kept as they were. A section, key or value holding a line
// break (or a NUL) would add lines of its own to the file: it is not written, and the
// result is false.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path);

// Sets several keys, in this order, with one rewrite of the file: a process killed meanwhile
// leaves the old file or the new one with all of them, and the file reads as if each key had
// been written by itself. When any of them holds a line break, none is written.
struct ProfileEntry {
    std::string section;
    std::string key;
    std::string value;
};
bool WritePrivateProfileStrings(const std::vector<ProfileEntry>& entries, const std::string& path);

// Writes `value` as "%d".
bool WritePrivateProfileInt(const std::string& section, const std::string& key, int value,
                            const std::string& path);

} // namespace platform
