#include "platform/fileutil.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// A file descriptor closed when it goes out of scope.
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
    int get() const { return m_fd; }
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A file being written before it replaces `target`. It has no name while it is written
// (O_TMPFILE), so a process killed meanwhile leaves nothing behind; it gets a short
// temporary name in the target's folder only for the moment of the rename. Where the file
// system has no unnamed files, it is made under that short name from the start. The short
// name keeps long target names usable: "NAME.tmpXXXXXX" would pass the 255-byte limit.
class PendingFile {
public:
    PendingFile(const std::string& target, mode_t mode) : m_target(target)
    {
        std::string dir = DirName(target);
        if (dir.empty() && !target.empty() && target.front() == '/')
            dir = "/";
        m_dir = dir.empty() ? "." : dir;
        // The unnamed file is named later through /proc; without /proc it must have a name.
        if (::access("/proc/self/fd", X_OK) == 0)
            m_fd = ::open(m_dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_tmp = m_dir + "/.tmpXXXXXX";
            m_fd = ::mkstemp(m_tmp.data());
            if (m_fd < 0) {
                m_tmp.clear();
                return;
            }
        }
        ::fchmod(m_fd, mode);
    }
    ~PendingFile() { Discard(); }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    int fd() const { return m_fd; }

    // Makes the written file the target: flushed, named, renamed over it.
    bool Commit()
    {
        if (m_fd < 0)
            return false;
        bool ok = ::fsync(m_fd) == 0;
        if (ok && m_tmp.empty())
            ok = GiveShortName();
        ok = (::close(m_fd) == 0) && ok;
        m_fd = -1;
        if (ok && ::rename(m_tmp.c_str(), m_target.c_str()) == 0) {
            m_tmp.clear();
            return true;
        }
        Discard();
        return false;
    }

    void Discard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        if (!m_tmp.empty())
            ::unlink(m_tmp.c_str());
        m_tmp.clear();
    }

private:
    bool GiveShortName()
    {
        static constexpr char kLetters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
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

    std::string m_target;
    std::string m_dir;
    std::string m_tmp; // the file's name while it has one
    int m_fd = -1;
};

mode_t CurrentUmaskedMode()
{
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool FileExists(const std::string& path)
{
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::optional<std::string> ShortPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::string FullPath(const std::string& path)
{
    std::string absolute;
    if (path.empty() || path.front() != '/') {
        char cwd[PATH_MAX + 1];
        absolute = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
        absolute += '/';
    }
    absolute += path;
    // One pass over the parts, each appended to the result or, for "..", taking the last
    // one off again.
    std::string result;
    result.reserve(absolute.size());
    std::size_t i = 0;
    while (i <= absolute.size()) {
        std::size_t j = absolute.find('/', i);
        if (j == std::string::npos)
            j = absolute.size();
        const std::size_t length = j - i;
        if (length == 2 && absolute[i] == '.' && absolute[i + 1] == '.') {
            const std::size_t slash = result.rfind('/');
            result.resize(slash == std::string::npos ? 0 : slash);
        } else if (length > 0 && !(length == 1 && absolute[i] == '.')) {
            result += '/';
            result.append(absolute, i, length);
        }
        i = j + 1;
    }
    return result.empty() ? "/" : result;
}

FileTime FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds)
{
    // 11644473600 seconds lie between 1601-01-01 and 1970-01-01.
    constexpr std::int64_t kEpochDelta = 11644473600LL;
    return static_cast<FileTime>((seconds + kEpochDelta) * 10000000LL + nanoseconds / 100);
}

std::optional<FileTimes> GetFileTimes(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    FileTimes t;
    t.creation = FileTimeFromUnix(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    t.lastAccess = FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    t.lastWrite = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return t;
}

bool WriteFileAtomically(const std::string& path, const std::string& data)
{
    PendingFile file(path, CurrentUmaskedMode());
    if (file.fd() < 0 || !WriteAll(file.fd(), data.data(), data.size()))
        return false;
    return file.Commit();
}

bool WriteNewFile(const std::string& path, const std::string& data, int* error)
{
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        if (error)
            *error = errno;
        return false;
    }
    int err = WriteAll(fd.get(), data.data(), data.size()) ? 0 : errno;
    if (::close(fd.release()) != 0 && err == 0)
        err = errno;
    if (err == 0)
        return true;
    ::unlink(path.c_str());
    if (error)
        *error = err;
    return false;
}

bool CopyFileReplacing(const std::string& source, const std::string& target)
{
    Fd in(OpenRegularFile(source));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0)
        return false;
    PendingFile out(target, st.st_mode & 07777);
    if (out.fd() < 0)
        return false;
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = ::read(in.get(), buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n > 0 && !WriteAll(out.fd(), buf.data(), static_cast<size_t>(n))))
            return false;
        if (n == 0)
            break;
    }
    return out.Commit();
}

std::string DirName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace platform
