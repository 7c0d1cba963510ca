#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Resources of posix_spawn, released on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Reaps `pid` if it has ended. True when it has, filling `status`.
bool TryReap(pid_t pid, int* status)
{
    for (;;) {
        pid_t r = ::waitpid(pid, status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 && errno == EINTR)
            continue;
        return r < 0; // ECHILD: nothing left to wait for
    }
}

// Sleeps until the child may have changed state, at most `ms` (a pidfd wakes us at once).
void WaitForChange(int pidfd, int ms)
{
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        ::poll(&p, 1, ms);
    } else {
        ::usleep(static_cast<useconds_t>(std::min(ms, 5)) * 1000);
    }
}

} // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    ProcessResult result;
    if (argv.empty())
        return result;

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!options.workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingDir.c_str());
    posix_spawnattr_setpgroup(&setup.attr, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    if (::posix_spawn(&pid, args[0], &setup.actions, &setup.attr, args.data(), environ) != 0)
        return result;
    result.started = true;

    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const auto start = Clock::now();
    int status = 0;
    for (;;) {
        if (TryReap(pid, &status))
            break;
        int waitMs = options.whileWaiting ? options.pollMs : 1000;
        if (options.timeoutMs != kInfinite) {
            auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                    .count();
            if (elapsed >= options.timeoutMs) {
                ::kill(-pid, SIGKILL);
                ::kill(pid, SIGKILL);
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                result.timedOut = true;
                break;
            }
            waitMs = std::min<long long>(waitMs, options.timeoutMs - elapsed);
        }
        WaitForChange(pidfd, waitMs);
        if (options.whileWaiting)
            options.whileWaiting();
        if (options.stopWaiting && options.stopWaiting()) {
            result.abandoned = true;
            break;
        }
    }
    if (pidfd >= 0)
        ::close(pidfd);
    if (!result.timedOut && !result.abandoned && WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

} // namespace platform
