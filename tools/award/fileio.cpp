#include "fileio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st{};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
        if (why)
            *why = Describe(path, errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode))
        return refuse(KindOf(st.st_mode));
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return fd.Release();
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
        if (out.size() + static_cast<std::size_t>(n) > maxSize) {
            error = path + ": file too large";
            return false;
        }
        out.insert(out.end(), buf, buf + n);
    }
    return true;
}

bool ReplaceFile(const std::string& path, std::span<const std::uint8_t> data, std::string& error)
{
    std::string temp = path + ".XXXXXX";
    Fd fd(::mkstemp(temp.data()));
    if (fd.Get() < 0) {
        error = Describe(path, errno);
        return false;
    }
    auto fail = [&](int err) {
        ::unlink(temp.c_str());
        error = Describe(path, err);
        return false;
    };
    struct stat st{};
    mode_t mode = 0;
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd.Get(), mode) != 0)
        return fail(errno);
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd.Get(), data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.Get()) != 0)
        return fail(errno);
    if (::close(fd.Release()) != 0)
        return fail(errno);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fail(errno);
    return true;
}

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace award
