#pragma once
// The marker that says a copy of the program is running: an exclusive, non-blocking lock on
// the file "PreventSecondInstance" in the user's runtime folder. Taking the lock is the test
// and the creation in one call, so two copies started at the same moment cannot both win.
// The lock lives as long as the object (and so, at most, as long as the process).

#include <string>

namespace platform {

class InstanceMarker {
public:
    // `folder` empty: $XDG_RUNTIME_DIR, or /tmp with the user id in the file name.
    explicit InstanceMarker(const std::string& folder = {});
    ~InstanceMarker();
    InstanceMarker(const InstanceMarker&) = delete;
    InstanceMarker& operator=(const InstanceMarker&) = delete;

    // True when another process holds the marker.
    bool alreadyRunning() const { return m_bAlreadyRunning; }
    // Lets the marker go, so a new copy can start.
    void release();
    const std::string& path() const { return m_path; }

    static std::string DefaultPath();

private:
    std::string m_path;
    int m_fd = -1;
    bool m_bAlreadyRunning = false;
};

} // namespace platform
