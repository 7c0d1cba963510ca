#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string_view>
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

enum class Reap { Running, Ended, Lost };

// Reaps `pid` if it has ended, filling `status`. Lost when there is no child to wait for
// (ECHILD): someone else reaped it, and its status is gone.
Reap TryReap(pid_t pid, int* status)
{
    for (;;) {
        pid_t r = ::waitpid(pid, status, WNOHANG);
        if (r == pid)
            return Reap::Ended;
        if (r < 0 && errno == EINTR)
            continue;
        return r < 0 ? Reap::Lost : Reap::Running;
    }
}

// The read end of a pipe that collects one of the child's output streams.
struct OutputPipe {
    int fd = -1;
    std::string* sink = nullptr;

    // Reads what is there without waiting; keeps at most kMaxCapturedOutput bytes and
    // drops the rest, so that a chatty program never stalls on a full pipe.
    void Drain()
    {
        char buf[4096];
        while (fd >= 0) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return; // EAGAIN: nothing more for now
            if (n == 0) {
                ::close(fd);
                fd = -1;
                return;
            }
            const std::size_t room = kMaxCapturedOutput - std::min(kMaxCapturedOutput, sink->size());
            sink->append(buf, std::min(room, static_cast<std::size_t>(n)));
        }
    }
    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// Sleeps until the child may have changed state or written something, at most `ms` (a
// pidfd wakes us at once when it ends).
void WaitForChange(int pidfd, OutputPipe* pipes, std::size_t pipeCount, int ms)
{
    pollfd p[3];
    nfds_t n = 0;
    if (pidfd >= 0)
        p[n++] = {pidfd, POLLIN, 0};
    for (std::size_t i = 0; i < pipeCount; ++i)
        if (pipes[i].fd >= 0)
            p[n++] = {pipes[i].fd, POLLIN, 0};
    if (pidfd < 0)
        ms = std::min(ms, 5);
    if (n > 0)
        ::poll(p, n, ms);
    else
        ::usleep(static_cast<useconds_t>(ms) * 1000);
}

// Makes a pipe for one output stream: the write end goes to the child as `target`, the
// read end stays here, non-blocking.
bool AddOutputPipe(SpawnSetup& setup, int target, int* writeEnd, OutputPipe* pipe,
                   std::string* sink)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    posix_spawn_file_actions_adddup2(&setup.actions, fds[1], target);
    pipe->fd = fds[0];
    pipe->sink = sink;
    *writeEnd = fds[1];
    return true;
}

struct ResetChildSignalAtStart {
    ResetChildSignalAtStart() { RestoreDefaultChildSignal(); }
} g_resetChildSignalAtStart;

} // namespace

void RestoreDefaultChildSignal()
{
    struct sigaction current {};
    if (::sigaction(SIGCHLD, nullptr, &current) != 0)
        return;
    const bool ignored = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN;
    if (!ignored && !(current.sa_flags & SA_NOCLDWAIT))
        return;
    struct sigaction defaults {};
    defaults.sa_handler = ignored ? SIG_DFL : current.sa_handler;
    defaults.sa_mask = current.sa_mask;
    defaults.sa_flags = current.sa_flags & ~SA_NOCLDWAIT;
    if (defaults.sa_flags & SA_SIGINFO)
        defaults.sa_sigaction = current.sa_sigaction;
    ::sigaction(SIGCHLD, &defaults, nullptr);
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    ProcessResult result;
    if (argv.empty())
        return result;
    RestoreDefaultChildSignal();

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    OutputPipe pipes[2];
    int writeEnds[2] = {-1, -1};
    auto closeWriteEnds = [&writeEnds] {
        for (int& fd : writeEnds)
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
    };
    if (options.captureOutput &&
        (!AddOutputPipe(setup, STDOUT_FILENO, &writeEnds[0], &pipes[0], &result.standardOutput) ||
         !AddOutputPipe(setup, STDERR_FILENO, &writeEnds[1], &pipes[1], &result.standardError))) {
        closeWriteEnds();
        for (OutputPipe& p : pipes)
            p.Close();
        return result;
    }
    if (!options.workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingDir.c_str());
    posix_spawnattr_setpgroup(&setup.attr, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The program's environment with options.environment's variables in place of the ones
    // of the same name.
    std::vector<char*> env;
    for (const std::string& e : options.environment)
        env.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const bool replaced = std::any_of(options.environment.begin(), options.environment.end(),
                                          [&](const std::string& mine) {
                                              const std::size_t eq = mine.find('=');
                                              return entry.substr(0, entry.find('=')) == mine.substr(0, eq);
                                          });
        if (!replaced)
            env.push_back(*e);
    }
    env.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, args[0], &setup.actions, &setup.attr, args.data(), env.data());
    closeWriteEnds();
    if (spawned != 0) {
        for (OutputPipe& p : pipes)
            p.Close();
        return result;
    }
    result.started = true;

    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const auto start = Clock::now();
    int status = 0;
    for (;;) {
        for (OutputPipe& p : pipes)
            p.Drain();
        const Reap reap = TryReap(pid, &status);
        if (reap == Reap::Lost) {
            result.statusLost = true;
            break;
        }
        if (reap == Reap::Ended)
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
        WaitForChange(pidfd, pipes, std::size(pipes), waitMs);
        if (options.whileWaiting)
            options.whileWaiting();
        if (options.stopWaiting && options.stopWaiting()) {
            result.abandoned = true;
            break;
        }
    }
    // What the program wrote before it ended; a process it left behind that still holds
    // the pipe is not waited for.
    for (OutputPipe& p : pipes) {
        p.Drain();
        p.Close();
    }
    if (pidfd >= 0)
        ::close(pidfd);
    if (!result.timedOut && !result.abandoned && !result.statusLost && WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

} // namespace platform
