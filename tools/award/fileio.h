// Whole-file reading and replacing for the ROM tools. A file is replaced by writing a
// temporary file beside it and renaming that over it, so that a failure at any point
// leaves either the old file or the new one, never a mixture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace award {

// What a name that is there but is not a regular file is: "a FIFO", "a folder", "a character
// device", "a block device" or "a socket". Empty for a regular file, and for a name that
// cannot be looked at (opening it then gives the system's reason). Asked before a file is
// opened, because opening a FIFO waits for a writer and opening a device can act on it.
std::string OddFileKind(const std::string& path);

// Opens a regular file for reading without waiting on anything: anything else is refused by
// its kind before it is opened, and the file opened is checked again, so a name switched to
// a FIFO meanwhile cannot hang the reader. The descriptor (close-on-exec, blocking again),
// or -1 with the reason in `why` ("PATH is a FIFO, not a regular file", or the system's
// words).
int OpenRegularFile(const std::string& path, std::string* why = nullptr);

// Reads the whole file (a regular file only, opened as OpenRegularFile opens it). Files larger than `maxSize` are refused.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& error,
                   std::size_t maxSize = 64u * 1024 * 1024);

// Writes `data` to `path` through a temporary file in the same folder and a rename. An
// existing file keeps its permission bits.
bool ReplaceFile(const std::string& path, std::span<const std::uint8_t> data, std::string& error);

// The part of a path after its last '/'.
std::string BaseName(const std::string& path);

} // namespace award
