/*
 * Gives path, time and copy helpers on POSIX calls, with writing passed on to award's helpers.
 * Opening goes through OpenRegularFile, and the local Fd class closes a descriptor on every early
 * return. ShortPath asks the file system. FullPath, DirName and BaseName work on the text alone.
 */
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
    // Takes ownership of the descriptor; a negative value, as a failed open gives, is held but
    // never closed.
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
    // realpath with a null buffer allocates its result with malloc, hence free. It fails, giving
    // nothing, when any part of the path is missing.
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
    // An empty or relative path goes after the working directory; the root stands in when getcwd
    // fails.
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
    // i runs to one past the end so the last part is handled. For example, "/a/b/../c" gives the
    // parts "", "a", "b", "..", "c" and the result "/a/c"; empty parts from "//" are skipped.
    while (i <= absolute.size()) {
        std::size_t j = absolute.find('/', i);
        if (j == std::string::npos)
            j = absolute.size();
        const std::size_t length = j - i;
        if (length == 2 && absolute[i] == '.' && absolute[i + 1] == '.') {
            const std::size_t slash = result.rfind('/');
            // A ".." with nothing left to remove empties the result, so "/.." gives "/".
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
    // For example, seconds 0 and nanoseconds 0 give 116444736000000000.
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
    std::string error;
    return award::ReplaceFile(path, {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, error);
}

bool WriteNewFile(const std::string& path, const std::string& data, int* error)
{
    std::string why;
    return award::WriteNewFile(path, {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, why,
                               error);
}

bool CopyFileReplacing(const std::string& source, const std::string& target)
{
    Fd in(OpenRegularFile(source));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0)
        return false;
    // Only the permission bits pass; the 0777 mask drops set-user-ID, set-group-ID and sticky.
    award::PendingFile out(target, st.st_mode & 0777);
    if (out.Fd() < 0)
        return false;
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = ::read(in.get(), buf.data(), buf.size());
        // A read interrupted by a signal is retried, not taken as failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n > 0 && !out.Write(buf.data(), static_cast<size_t>(n))))
            return false;
        // Zero bytes is the end of the file; only then is Commit called.
        if (n == 0)
            break;
    }
    return out.Commit();
}

std::string DirName(const std::string& path)
{
    size_t slash = path.rfind('/');
    // Without a '/', the directory part is empty and the base name is the whole path; "/x" gives
    // "" and "x".
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace platform
