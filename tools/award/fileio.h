// Whole-file reading and the one file writer of the program and its tools. A file is
// written as a temporary file in its folder (unnamed while it is written, where the file
// system allows), flushed, and then renamed over the target or linked to a new name: a
// failure or a kill at any point leaves the old file or the new one, never a mixture, and
// never a half-written file under the final name. Neither the rename nor the link follows a
// link planted at the final name, the new file gets the mode it is given (never one copied
// from a file already there), and the folder is flushed too, so the file is on disk when
// the call returns.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <limits>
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

// Reads from `fd` until `length` bytes are in or the file yields nothing more (a read is
// tried again after a signal), at most `piece` bytes a read; returns the count.
std::size_t ReadFully(int fd, std::uint8_t* buffer, std::size_t length,
                      std::size_t piece = std::numeric_limits<std::size_t>::max());

// Reads the whole file (a regular file only, opened as OpenRegularFile opens it). Files larger than `maxSize` are refused.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& error,
                   std::size_t maxSize = 64u * 1024 * 1024);

// Writes `data` to `path` through a temporary file in the same folder and a rename, with the
// permission bits `mode` less the umask.
bool ReplaceFile(const std::string& path, std::span<const std::uint8_t> data, std::string& error,
                 mode_t mode = 0666);

// Writes `data` as the new file `path`, never replacing anything there (a file, a link): the
// whole file is linked to that name only when it is free. `*err` gets the system's error
// (EEXIST: the name is taken).
bool WriteNewFile(const std::string& path, std::span<const std::uint8_t> data, std::string& error,
                  int* err = nullptr, mode_t mode = 0666);

// A file being written before it becomes `target` (the writer the two calls above use, for
// writers that stream). Made in the target's folder with the mode given (less the umask).
class PendingFile {
public:
    PendingFile(const std::string& target, mode_t mode);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int Fd() const { return m_fd; }
    bool Write(const void* data, std::size_t size);
    // Flushes the file, gives it its final name (a rename over the target, or with
    // `exclusive` a link that fails with EEXIST when the name is taken) and flushes the
    // folder. False with errno set; the temporary file is gone either way.
    bool Commit(bool exclusive = false);
    void Discard();

private:
    bool GiveShortName();

    std::string m_target;
    std::string m_dir;
    std::string m_tmp; // the file's name while it has one
    int m_fd = -1;
};

// The part of a path after its last '/'.
std::string BaseName(const std::string& path);

} // namespace award
