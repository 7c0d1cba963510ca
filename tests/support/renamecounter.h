#pragma once
// Counts the files renamed into a folder, by name, through inotify: a file replaced through
// a temporary file and a rename shows one rename for each replacement.

#include <cstdint>
#include <map>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

class RenameCounter {
public:
    explicit RenameCounter(const std::string& dir)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, dir.c_str(), IN_MOVED_TO);
    }
    ~RenameCounter()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RenameCounter(const RenameCounter&) = delete;
    RenameCounter& operator=(const RenameCounter&) = delete;

    bool watching() const { return m_fd >= 0; }

    // How many times `name` was renamed into the folder so far.
    int count(const std::string& name)
    {
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->len > 0)
                    ++m_counts[std::string(e->name)];
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return m_counts[name];
    }

private:
    int m_fd;
    std::map<std::string, int> m_counts;
};
