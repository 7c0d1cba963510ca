#include "platform/instancemarker.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kMarkerName = "PreventSecondInstance";

// The socket address of `path`; false when the path is too long for one.
bool SocketAddress(const std::string& path, sockaddr_un* address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

std::string InstanceMarker::PrivateFolder(const std::string& base, std::string* problem)
{
    const std::string folder = base + "/bootcrest-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *problem = "the folder " + folder + " cannot be made: " + std::strerror(errno);
        return {};
    }
    // Checked on the folder that was opened, not on its name: a symbolic link is not
    // followed, and what fstat sees is what the marker will be made in.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *problem = errno == ELOOP || errno == ENOTDIR
                       ? folder + " is not a folder of its own (a symbolic link or a file)"
                       : "the folder " + folder + " cannot be opened: " + std::strerror(errno);
        return {};
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!statted || !S_ISDIR(st.st_mode)) {
        *problem = folder + " is not a folder";
        return {};
    }
    if (st.st_uid != ::getuid()) {
        *problem = "the folder " + folder + " belongs to another user";
        return {};
    }
    if ((st.st_mode & 077) != 0) {
        *problem = "the folder " + folder + " is open to other users (its mode is not 0700)";
        return {};
    }
    return folder;
}

std::string InstanceMarker::DefaultFolder(std::string* problem)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && ::access(runtime, W_OK) == 0)
        return runtime;
    // A fixed name in /tmp could be made first by anyone, who would then hold the marker
    // and keep this program from starting: the marker goes into a folder of this user's own.
    return PrivateFolder("/tmp", problem);
}

std::string InstanceMarker::DefaultPath()
{
    std::string problem;
    const std::string folder = DefaultFolder(&problem);
    return folder.empty() ? std::string() : folder + "/" + kMarkerName;
}

InstanceMarker::InstanceMarker(const std::string& folder)
{
    const std::string dir = folder.empty() ? DefaultFolder(&m_problem) : folder;
    if (dir.empty())
        return; // no marker can be had: run as the only copy, as a failed mutex would
    m_path = dir + "/" + kMarkerName;
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_problem = "the marker " + m_path + " cannot be opened: " + std::strerror(errno);
        return;
    }
    int r;
    do {
        r = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        m_bAlreadyRunning = errno == EWOULDBLOCK;
        if (!m_bAlreadyRunning)
            m_problem = "the marker " + m_path + " cannot be locked: " + std::strerror(errno);
        ::close(m_fd);
        m_fd = -1;
    }
}

InstanceMarker::~InstanceMarker() { release(); }

void InstanceMarker::release()
{
    m_pNotifier.reset();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        ::unlink(socketPath().c_str());
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool InstanceMarker::ListenForRaise(std::function<void()> raise)
{
    sockaddr_un address;
    if (m_fd < 0 || m_listenFd >= 0 || !SocketAddress(socketPath(), &address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // The marker is ours, so a socket left by a copy that was killed is stale.
    ::unlink(address.sun_path);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_pNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, m_pNotifier.get(),
                     [fd, raise = std::move(raise)] {
                         // Every connection of this user is one request; nothing is read.
                         bool asked = false;
                         for (int c; (c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
                             ucred peer{};
                             socklen_t size = sizeof peer;
                             if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
                                 peer.uid == ::getuid())
                                 asked = true;
                             ::close(c);
                         }
                         if (asked && raise)
                             raise();
                     });
    return true;
}

bool InstanceMarker::AskRunningCopyToRaise() const
{
    sockaddr_un address;
    if (m_path.empty() || !SocketAddress(socketPath(), &address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (r != 0 && errno == EINTR);
    ::close(fd);
    return r == 0;
}

} // namespace platform
