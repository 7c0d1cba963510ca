#include "platform/instancemarker.h"

#include "platform/programdir.h"

#include <QSocketNotifier>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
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

// What the holder writes into the marker: one line each for its process number,
// executable and state folder.
std::string HolderRecord(const std::string& stateDir)
{
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    return std::to_string(::getpid()) + "\n" + std::string(exe, n > 0 ? std::size_t(n) : 0u) +
           "\n" + stateDir + "\n";
}

InstanceMarker::Holder ReadHolder(const std::string& path)
{
    InstanceMarker::Holder holder;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return holder;
    char buffer[3 * PATH_MAX];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0)
        return holder;
    std::string fields[3];
    std::size_t field = 0;
    for (ssize_t i = 0; i < n && field < 3; ++i) {
        if (buffer[i] == '\n')
            ++field;
        else
            fields[field] += buffer[i];
    }
    // Only a whole record counts: the holder may be writing it at this moment.
    if (field < 3)
        return holder;
    char* end = nullptr;
    const long pid = std::strtol(fields[0].c_str(), &end, 10);
    if (end && *end == '\0' && pid > 0)
        holder.pid = pid;
    holder.executable = fields[1];
    holder.stateDir = fields[2];
    return holder;
}

} // namespace

std::string InstanceMarker::MarkerName(const std::string& stateDir)
{
    if (stateDir.empty())
        return kMarkerName;
    // FNV-1a: a short, fixed-length name whatever the folder, which keeps the socket beside
    // it within the length a socket address allows.
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : stateDir) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(kMarkerName) + "-" + digest;
}

std::string InstanceMarker::OwnStateDir()
{
    const std::string dir =
        StateDirFor(StateKind::Data, ProgramDir(), IsPortable(), XdgFromEnvironment());
    char resolved[PATH_MAX];
    return ::realpath(dir.c_str(), resolved) ? std::string(resolved) : dir;
}

std::string InstanceMarker::HolderText() const
{
    if (m_holder.pid <= 0)
        return {};
    std::string text = "process " + std::to_string(m_holder.pid);
    if (!m_holder.executable.empty())
        text += " (" + m_holder.executable + ")";
    if (!m_holder.stateDir.empty())
        text += ", keeping its state in " + m_holder.stateDir;
    return text;
}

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

InstanceMarker::InstanceMarker(const std::string& folder, const std::string& stateDir)
{
    const std::string dir = folder.empty() ? DefaultFolder(&m_problem) : folder;
    if (dir.empty())
        return; // no marker can be had: run as the only copy, as a failed mutex would
    m_path = dir + "/" + MarkerName(stateDir);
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
        if (m_bAlreadyRunning)
            m_holder = ReadHolder(m_path);
        return;
    }
    // Who holds it, for a copy that is refused. A marker that cannot be written still holds.
    const std::string record = HolderRecord(stateDir);
    const bool written = ::ftruncate(m_fd, 0) == 0 &&
                         ::pwrite(m_fd, record.data(), record.size(), 0) ==
                             static_cast<ssize_t>(record.size());
    (void)written;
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
