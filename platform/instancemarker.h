#pragma once
// The marker that says a copy of the program is running: an exclusive, non-blocking lock on
// the file "PreventSecondInstance" in the user's runtime folder. Taking the lock is the test
// and the creation in one call, so two copies started at the same moment cannot both win.
// The lock lives as long as the object (and so, at most, as long as the process).
//
// Copies that keep their state in different folders (two portable program directories, or
// a portable and an installed copy) do not meet: the marker of a state folder has that
// folder's digest in its name. The holder writes its process number, executable and state
// folder into the marker, so that a copy refused can say which copy holds it.
//
// Beside the marker the running copy listens on a local socket of the same name with
// ".socket" added: a later start connects to it to ask the running copy to come to the
// front, and then ends.

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace platform {

class InstanceMarker {
public:
    // `folder` empty: $XDG_RUNTIME_DIR, or else the private folder PrivateFolder("/tmp").
    // `stateDir`: the state folder the copies that must not run together share; empty, one
    // marker for every copy of this user.
    explicit InstanceMarker(const std::string& folder = {}, const std::string& stateDir = {});
    ~InstanceMarker();
    InstanceMarker(const InstanceMarker&) = delete;
    InstanceMarker& operator=(const InstanceMarker&) = delete;

    // True when another process holds the marker.
    bool alreadyRunning() const { return m_bAlreadyRunning; }
    // The copy that holds the marker, as it wrote itself into it; empty fields when it had
    // not yet (it is starting) or it was not alreadyRunning().
    struct Holder {
        long pid = 0;
        std::string executable;
        std::string stateDir;
    };
    const Holder& holder() const { return m_holder; }
    // The holder in words for a refusal: "process 4711 (/opt/bootcrest/bootcrest), keeping its
    // state in /opt/bootcrest"; "" when it is not known.
    std::string HolderText() const;
    // Why no marker could be had (the program then runs without one); empty when it was.
    const std::string& problem() const { return m_problem; }
    // Lets the marker go, so a new copy can start.
    void release();
    const std::string& path() const { return m_path; }

    // The running copy: `raise` is called whenever a later start asks for the window.
    // False when the socket cannot be made (a later start then just ends).
    bool ListenForRaise(std::function<void()> raise);
    // A later start: asks the running copy to raise its window. False when it cannot be
    // reached (it may still be starting).
    bool AskRunningCopyToRaise() const;

    // The marker's file name for copies sharing `stateDir` ("" for all copies).
    static std::string MarkerName(const std::string& stateDir);
    // The state folder of this process that decides which copies share a marker: the Data
    // folder (the program directory of a portable copy, the user's XDG data folder of an
    // installed one), its symbolic links resolved.
    static std::string OwnStateDir();
    // The marker's path when no folder is given; empty when no folder can be had.
    static std::string DefaultPath();
    // The folder of the marker when no folder is given, or empty with `problem` saying why
    // none can be had.
    static std::string DefaultFolder(std::string* problem);
    // A folder only this user can use, `base`/bootcrest-UID: made with mode 0700 when it is
    // missing; an existing one must be a real folder (not a symbolic link), owned by this
    // user and closed to everyone else. Empty, with `problem` saying why, otherwise.
    static std::string PrivateFolder(const std::string& base, std::string* problem);

private:
    std::string socketPath() const { return m_path + ".socket"; }

    std::string m_path;
    std::string m_problem;
    int m_fd = -1;
    int m_listenFd = -1;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
    bool m_bAlreadyRunning = false;
    Holder m_holder;
};

} // namespace platform
