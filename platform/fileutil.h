#pragma once
// File helpers that stand in for the classic kernel calls the program was written against.

#include "fileio.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// True when `path` names a regular file that can be opened for reading (it is closed again
// at once). A directory or an unreadable file gives false.
bool FileExists(const std::string& path);

// Refusing what is not a regular file before it is opened (OddFileKind, OpenRegularFile):
// the ROM tools' file helpers, shared so that the program and its tools word it alike.
using award::OddFileKind;
using award::OpenRegularFile;
using award::ReadFully;

// The canonical absolute path of an existing file (realpath): two spellings of one file give
// the same text. Nothing when the file does not exist.
std::optional<std::string> ShortPath(const std::string& path);

// The absolute, lexically normalised path ("." and ".." folded, repeated '/' merged), made
// without touching the disk.
std::string FullPath(const std::string& path);

// 100-nanosecond ticks since 1601-01-01 UTC, as a FILETIME holds them.
using FileTime = std::uint64_t;
struct FileTimes {
    FileTime creation = 0; // Linux keeps no creation time: the status-change time stands in
    FileTime lastAccess = 0;
    FileTime lastWrite = 0;
};
std::optional<FileTimes> GetFileTimes(const std::string& path);
FileTime FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds);

// Replaces `path` with `data` through a temporary file in its folder and a rename (the one
// writer, award::ReplaceFile: fixed mode, flushed with its folder). The temporary file has
// no name while it is written, so a process killed meanwhile leaves none behind, and only a
// short one for the rename, so any name Linux allows can be the target.
bool WriteFileAtomically(const std::string& path, const std::string& data);

// Writes `data` as the new file `path`, never replacing one: the whole file, flushed, is
// linked to that name only when it is free (award::WriteNewFile), so a kill midway leaves
// nothing under it. False with `*error` set to the system's error
// (EEXIST: there is a file of that name already).
bool WriteNewFile(const std::string& path, const std::string& data, int* error = nullptr);

// Copies `source` over `target` through a temporary file as WriteFileAtomically makes it,
// so the target is either the old file or a complete copy. The copy keeps the source's
// read, write and execute bits (never set-user-ID or the like).
bool CopyFileReplacing(const std::string& source, const std::string& target);

// The part of `path` before its last '/', and the part after it.
std::string DirName(const std::string& path);
std::string BaseName(const std::string& path);

} // namespace platform
