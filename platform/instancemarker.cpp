#include "platform/instancemarker.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

std::string InstanceMarker::DefaultPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && ::access(runtime, W_OK) == 0)
        return std::string(runtime) + "/PreventSecondInstance";
    return "/tmp/PreventSecondInstance-" + std::to_string(::getuid());
}

InstanceMarker::InstanceMarker(const std::string& folder)
    : m_path(folder.empty() ? DefaultPath() : folder + "/PreventSecondInstance")
{
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return; // no marker can be made: run as the only copy, as a failed mutex would
    int r;
    do {
        r = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        m_bAlreadyRunning = errno == EWOULDBLOCK;
        ::close(m_fd);
        m_fd = -1;
    }
}

InstanceMarker::~InstanceMarker() { release(); }

void InstanceMarker::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace platform
