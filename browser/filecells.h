#pragma once
// The texts of the file list's cells for one file, computed when a view asks for them.

#include "browser/idlist.h"

#include <cstdint>
#include <string>

// The size in bytes with a "," between groups of three digits ("308,278"); empty when the
// path names no file (a folder or nothing).
std::string FileSizeText(const std::string& path);
std::string FileSizeText(LPCITEMIDLIST absolute);

// "WIDTH x HEIGHT x COLOURS" from the bitmap's headers, the colours as 2, 16, 256 or 1.6M;
// empty for a name that is not a bitmap's, a file that cannot be read or is not a BMP, and
// bit counts other than 1, 4, 8 and 24.
std::string ImagePropertiesText(const std::string& path);
std::string ImagePropertiesText(LPCITEMIDLIST absolute);

// The last-write time in local time as "%x %H:%M:%S" of the C locale ("12/14/01 14:27:05");
// empty when the path names no file.
std::string FileDateText(const std::string& path);
std::string FileDateText(LPCITEMIDLIST absolute);

