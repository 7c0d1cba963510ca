/*
 * Reads and writes whole files on Linux. Reading accepts only regular files, checked by path and
 * again on the opened descriptor, and caps the size. Writing goes through PendingFile, which must
 * be created, written, then committed. The data lands in an unnamed O_TMPFILE file, or a named
 * ".tmp" file when that fails, in the target's folder. Commit fsyncs it, links it (exclusive) or
 * renames it onto the target, then fsyncs the folder. Destroying a PendingFile that was not
 * committed discards it. Fd closes a descriptor when it leaves scope unless Release took it.
 */
#include "fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace award {

namespace {

std::string Describe(const std::string& path, int err)
{
    return path + ": " + std::strerror(err);
}

std::string KindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    // A regular file gives the empty string, which callers read as "acceptable"; every other kind
    // gives a phrase that is spliced into the refusal message.
    return S_ISREG(mode) ? std::string() : "an unknown kind of file";
}

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

} // namespace

// Also empty when stat fails, for example on a missing file, so the open that follows reports the
// real errno.
std::string OddFileKind(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return KindOf(st.st_mode);
}

int OpenRegularFile(const std::string& path, std::string* why)
{
    const auto refuse = [&](const std::string& kind) {
        if (why)
            *why = path + " is " + kind + ", not a regular file";
        return -1;
    };
    const std::string kind = OddFileKind(path);
    if (!kind.empty())
        return refuse(kind);
    // O_NONBLOCK keeps the open from waiting for a writer if a FIFO appears after the stat check;
    // O_NOCTTY stops a terminal from becoming the controlling one.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st{};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
        if (why)
            *why = Describe(path, errno);
        return -1;
    }
    // The check is repeated on the opened descriptor because the path may have changed between
    // stat and open.
    if (!S_ISREG(st.st_mode))
        return refuse(KindOf(st.st_mode));
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    // Blocking mode was restored just above so that later reads wait normally; Release hands the
    // descriptor to the caller, who must close it.
    return fd.Release();
}

// Retries on EINTR and stops at end of file or on an error. The count returned does not tell these
// two cases apart, so a short count means either one.
std::size_t ReadFully(int fd, std::uint8_t* buffer, std::size_t length, std::size_t piece)
{
    std::size_t done = 0;
    while (done < length) {
        const std::size_t want = std::min(piece, length - done);
        const ssize_t n = ::read(fd, buffer + done, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& error,
                   std::size_t maxSize)
{
    out.clear();
    Fd fd(OpenRegularFile(path, &error));
    if (fd.Get() < 0)
        return false;
    struct stat st{};
    if (::fstat(fd.Get(), &st) != 0) {
        error = Describe(path, errno);
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxSize) {
        error = path + ": file too large";
        return false;
    }
    std::uint8_t buf[65536];
    while (true) {
        const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = Describe(path, errno);
            return false;
        }
        if (n == 0)
            break;
        // Checked again while reading because the file can grow after the fstat size check.
        if (out.size() + static_cast<std::size_t>(n) > maxSize) {
            error = path + ": file too large";
            return false;
        }
        out.insert(out.end(), buf, buf + n);
    }
    return true;
}

PendingFile::PendingFile(const std::string& target, mode_t mode) : m_target(target)
{
    const std::size_t slash = target.rfind('/');
    // Gives "a/b" → "a", "/x" → "/" and "x" → ".". The temporary file must sit in the target's
    // folder so that link and rename stay on one filesystem.
    m_dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    // The unnamed file is named later through /proc; without /proc it must have a name.
    if (::access("/proc/self/fd", X_OK) == 0)
        m_fd = ::open(m_dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // If the open fails, m_fd stays negative and callers see that through Fd().
    if (m_fd < 0) {
        m_tmp = m_dir + "/.tmpXXXXXX";
        m_fd = ::mkostemp(m_tmp.data(), O_CLOEXEC);
        if (m_fd < 0) {
            m_tmp.clear();
            return;
        }
    }
    // The umask can only be read by setting it, so it is restored at once. Example: mode 0666 with
    // umask 022 gives 0644 rather than O_TMPFILE's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(m_fd, mode & 0777 & ~mask) != 0) {
        // Saved because Discard's close and unlink may overwrite errno.
        const int err = errno;
        Discard();
        errno = err;
    }
}

PendingFile::~PendingFile() { Discard(); }

bool PendingFile::Write(const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool PendingFile::Commit(bool exclusive)
{
    if (m_fd < 0)
        return false;
    int err = 0;
    // Synced before naming so the final name never shows partial data.
    if (::fsync(m_fd) != 0)
        err = errno;
    // An unnamed file can be linked to its final name at once; a rename needs a name.
    if (!err && m_tmp.empty() && exclusive) {
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_target.c_str(), AT_SYMLINK_FOLLOW) != 0)
            err = errno;
        ::close(m_fd);
        m_fd = -1;
    } else {
        // rename needs a path, so the unnamed file first gets one. errno may be 0 after 100 taken
        // names, hence EEXIST.
        if (!err && m_tmp.empty() && !GiveShortName())
            err = errno ? errno : EEXIST;
        if (::close(m_fd) != 0 && !err)
            err = errno;
        m_fd = -1;
        if (!err) {
            // link leaves the temporary name for Discard to remove. rename consumes it, so m_tmp
            // is cleared and Discard does not unlink that path.
            const int r = exclusive ? ::link(m_tmp.c_str(), m_target.c_str())
                                    : ::rename(m_tmp.c_str(), m_target.c_str());
            if (r != 0)
                err = errno;
            else if (!exclusive)
                m_tmp.clear();
        }
    }
    Discard();
    if (err) {
        errno = err;
        return false;
    }
    // The new name is on disk only once the folder is.
    const int dir = ::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void PendingFile::Discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tmp.empty())
        ::unlink(m_tmp.c_str());
    m_tmp.clear();
}

// A short random name for the unnamed file, for the moment of the rename: "NAME.tmpXXXXXX"
// could pass the 255-byte limit of a long target name.
bool PendingFile::GiveShortName()
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    // Six characters from 62 letters are tried up to 100 times; any error other than a taken name
    // stops at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return false;
        std::string name = m_dir + "/.tmp";
        for (unsigned char r : random)
            name += kLetters[r % (sizeof kLetters - 1)];
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_tmp = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

namespace {

bool WriteWhole(const std::string& path, std::span<const std::uint8_t> data, std::string& error,
                int* errOut, mode_t mode, bool exclusive)
{
    // Cleared so that a failure that sets no errno is reported as EIO.
    errno = 0;
    PendingFile file(path, mode);
    int err = 0;
    if (file.Fd() < 0 || !file.Write(data.data(), data.size()) || !file.Commit(exclusive))
        err = errno ? errno : EIO;
    if (errOut)
        *errOut = err;
    if (err)
        error = Describe(path, err);
    return err == 0;
}

} // namespace

bool ReplaceFile(const std::string& path, std::span<const std::uint8_t> data, std::string& error,
                 mode_t mode)
{
    return WriteWhole(path, data, error, nullptr, mode, false);
}

// Fails if path already exists; *err, when given, receives the errno, for example EEXIST.
bool WriteNewFile(const std::string& path, std::span<const std::uint8_t> data, std::string& error,
                  int* err, mode_t mode)
{
    return WriteWhole(path, data, error, err, mode, true);
}

// "a/b/c" → "c", "dir/" → "", and a path with no slash is returned whole.
std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace award
