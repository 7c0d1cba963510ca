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

// Reads the whole file. Files larger than `maxSize` are refused.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& error,
                   std::size_t maxSize = 64u * 1024 * 1024);

// Writes `data` to `path` through a temporary file in the same folder and a rename. An
// existing file keeps its permission bits.
bool ReplaceFile(const std::string& path, std::span<const std::uint8_t> data, std::string& error);

// The part of a path after its last '/'.
std::string BaseName(const std::string& path);

} // namespace award
