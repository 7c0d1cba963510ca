#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <csignal>
#include <fcntl.h>
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

enum class Reap { Running, Ended, Lost };

// Whether `pid` has ended, without reaping it: while it is a zombie its process group id
// cannot be given to anyone else, so what is left of the group can still be ended safely.
// Lost when there is no child to wait for (ECHILD): someone else reaped it.
Reap HasEnded(pid_t pid)
{
    for (;;) {
        siginfo_t info{};
        const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (r == 0)
            return info.si_pid == pid ? Reap::Ended : Reap::Running;
        if (errno == EINTR)
            continue;
        return Reap::Lost;
    }
}

// The processes `root` started, and theirs, read from /proc: a program kept in this
// program's process group is ended with what it started (an elevation command's password
// agent, say), which a signal to the group cannot do there.
std::vector<pid_t> Descendants(pid_t root)
{
    std::vector<std::pair<pid_t, pid_t>> parents; // (pid, parent)
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* e = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(e->d_name, &end, 10);
            if (pid <= 0 || *end)
                continue;
            char path[64];
            std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
            FILE* f = std::fopen(path, "re");
            if (!f)
                continue;
            char buf[512];
            const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
            std::fclose(f);
            buf[n] = 0;
            // "PID (NAME) STATE PPID ...": the name may hold anything, so read after its ')'.
            const char* close = std::strrchr(buf, ')');
            long parent = 0;
            if (close && std::sscanf(close + 1, " %*c %ld", &parent) == 1)
                parents.emplace_back(static_cast<pid_t>(pid), static_cast<pid_t>(parent));
        }
        ::closedir(proc);
    }
    std::vector<pid_t> found{root};
    for (std::size_t i = 0; i < found.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == found[i])
                found.push_back(pid);
    found.erase(found.begin());
    return found;
}

// The started program until it is reaped. On every way out of RunProcess (an end, a time-out,
// a cancel, an exception from a callback) its process group is ended by force and the
// program reaped, unless it may outlive the caller. A program that has become root cannot be
// ended by this one: it is then left running, never waited for blocked.
struct Child {
    pid_t pid = -1;
    bool ownGroup = true;
    bool reaped = false;
    bool keep = false; // left running on purpose
    int status = 0;

    // False when the program itself refused the signal (EPERM).
    bool EndGroup() const
    {
        if (ownGroup)
            ::kill(-pid, SIGKILL);
        else
            for (pid_t p : Descendants(pid))
                ::kill(p, SIGKILL);
        return ::kill(pid, SIGKILL) == 0 || errno != EPERM;
    }
    enum class End { Reaped, Lost, Unstoppable };
    // Ends the group and collects the program's status.
    End EndAndReap()
    {
        if (reaped || pid <= 0)
            return End::Reaped;
        if (!EndGroup() && HasEnded(pid) == Reap::Running) {
            keep = true;
            return End::Unstoppable;
        }
        pid_t r;
        while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        reaped = true;
        return r == pid ? End::Reaped : End::Lost;
    }
    ~Child()
    {
        if (!keep)
            EndAndReap();
    }
};

// The read end of a pipe that collects one of the child's output streams.
struct OutputPipe {
    int fd = -1;
    std::function<void(const char*, std::size_t)> take;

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
            take(buf, static_cast<std::size_t>(n));
        }
    }
    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    ~OutputPipe() { Close(); }
};

// Sleeps until the child may have changed state or written something, at most `ms` (a
// pidfd wakes us at once when it ends).
void WaitForChange(int pidfd, OutputPipe* pipes, std::size_t pipeCount, int inputFd, int ms)
{
    pollfd p[4];
    nfds_t n = 0;
    if (pidfd >= 0)
        p[n++] = {pidfd, POLLIN, 0};
    if (inputFd >= 0)
        p[n++] = {inputFd, POLLOUT, 0};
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

// Keeps at most kMaxCapturedOutput bytes in `sink` and drops the rest, so that a chatty
// program never stalls on a full pipe.
std::function<void(const char*, std::size_t)> KeepStart(std::string* sink)
{
    return [sink](const char* data, std::size_t n) {
        const std::size_t room = kMaxCapturedOutput - std::min(kMaxCapturedOutput, sink->size());
        sink->append(data, std::min(room, n));
    };
}

// The parts of starting a program that must be ready before fork: in the child only
// async-signal-safe calls may run, so nothing there allocates.
struct StartPlan {
    std::vector<char*> args;
    std::vector<char*> env;
    const char* workDir = nullptr;
    int outFds[2] = {-1, -1}; // write ends of the output pipes, or -1
    int inFd = -1;            // the child's end of its input, or -1 for /dev/null
    int errorFd = -1;         // reports a failed start (an errno) to the parent
    pid_t parent = -1;
    bool endWithCaller = true;
    bool ownGroup = true;
};

[[noreturn]] void ChildStart(const StartPlan& plan)
{
    if (plan.endWithCaller) {
        // SIGKILL when the thread that started us ends; and if this program died before
        // the request was made, end now rather than run on unwatched.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != plan.parent)
            ::_exit(127);
    }
    if (plan.ownGroup)
        ::setpgid(0, 0);
    // Signals are still blocked here. This program's handlers must not run in the child:
    // each handled signal goes back to its default (exec would do the same), SIGPIPE and
    // SIGCHLD too whatever they were; a signal ignored by whoever started us stays ignored.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction current {};
        if (sig == SIGKILL || sig == SIGSTOP || ::sigaction(sig, nullptr, &current) != 0)
            continue;
        const bool handled = (current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_IGN;
        if (handled || sig == SIGPIPE || sig == SIGCHLD)
            ::sigaction(sig, &defaults, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    int err = 0;
    const int input = plan.inFd >= 0 ? plan.inFd : ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0)
        err = errno;
    for (int i = 0; i < 2 && !err; ++i)
        if (plan.outFds[i] >= 0 && ::dup2(plan.outFds[i], i + 1) < 0)
            err = errno;
    if (!err && plan.workDir && ::chdir(plan.workDir) != 0)
        err = errno;
    if (!err) {
        ::execve(plan.args[0], plan.args.data(), plan.env.data());
        err = errno;
    }
    [[maybe_unused]] ssize_t n = ::write(plan.errorFd, &err, sizeof err);
    ::_exit(127);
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

    StartPlan plan;
    for (const std::string& a : argv)
        plan.args.push_back(const_cast<char*>(a.c_str()));
    plan.args.push_back(nullptr);
    if (!options.workingDir.empty())
        plan.workDir = options.workingDir.c_str();
    // The program's environment with options.environment's variables in place of the ones
    // of the same name.
    for (const std::string& e : options.environment)
        plan.env.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const bool replaced = std::any_of(options.environment.begin(), options.environment.end(),
                                          [&](const std::string& mine) {
                                              const std::size_t eq = mine.find('=');
                                              return entry.substr(0, entry.find('=')) == mine.substr(0, eq);
                                          });
        if (!replaced)
            plan.env.push_back(*e);
    }
    plan.env.push_back(nullptr);
    plan.parent = ::getpid();
    plan.endWithCaller = !options.mayOutliveCaller;
    plan.ownGroup = options.ownGroup;

    // The program's input: one end of a socket pair, so that writing to a program that is
    // gone fails with EPIPE instead of raising SIGPIPE in this one (MSG_NOSIGNAL).
    struct Input {
        int fd = -1;
        std::size_t sent = 0;
        ~Input() { Close(); }
        void Close()
        {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    } input;
    const bool wantInput = !options.input.empty() || options.holdInputOpen;
    if (wantInput) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            result.startErrno = errno;
            return result;
        }
        ::shutdown(pair[0], SHUT_RD);
        ::shutdown(pair[1], SHUT_WR);
        ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
        input.fd = pair[0];
        plan.inFd = pair[1];
    }
    // Writes what the program can take now; closes the input once all is sent, unless it is
    // held open, or when the program no longer reads it.
    const auto feed = [&input, &options] {
        while (input.fd >= 0 && input.sent < options.input.size()) {
            const ssize_t n = ::send(input.fd, options.input.data() + input.sent,
                                     options.input.size() - input.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n < 0) {
                input.Close();
                return;
            }
            input.sent += static_cast<std::size_t>(n);
        }
        if (input.fd >= 0 && input.sent >= options.input.size() && !options.holdInputOpen)
            input.Close();
    };

    OutputPipe pipes[2];
    const auto closeWriteEnds = [&plan] {
        for (int& fd : plan.outFds)
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
    };
    if (options.onOutput || options.captureOutput) {
        std::string* sinks[2] = {&result.standardOutput, &result.standardError};
        for (int i = 0; i < 2; ++i) {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) {
                result.startErrno = errno;
                closeWriteEnds();
                return result;
            }
            ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
            pipes[i].fd = fds[0];
            plan.outFds[i] = fds[1];
            if (options.onOutput)
                pipes[i].take = [&options, stream = i + 1](const char* data, std::size_t n) {
                    options.onOutput(stream, data, n);
                };
            else
                pipes[i].take = KeepStart(sinks[i]);
        }
    }
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        result.startErrno = errno;
        closeWriteEnds();
        return result;
    }
    plan.errorFd = errorPipe[1];

    // No signal may reach a handler of this program in the child before it is reset there.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    Child child;
    child.ownGroup = options.ownGroup;
    child.pid = ::fork();
    if (child.pid == 0)
        ChildStart(plan);
    const int forkErrno = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    closeWriteEnds();
    if (plan.inFd >= 0)
        ::close(plan.inFd);
    ::close(errorPipe[1]);
    int startError = 0;
    if (child.pid > 0) {
        ssize_t n;
        while ((n = ::read(errorPipe[0], &startError, sizeof startError)) < 0 && errno == EINTR) {
        }
        if (n <= 0)
            startError = 0;
    } else {
        startError = forkErrno;
    }
    ::close(errorPipe[0]);
    if (startError != 0) {
        result.startErrno = startError;
        return result; // `child` reaps what is left of a failed start
    }
    result.started = true;
    child.keep = options.mayOutliveCaller;

    const pid_t pid = child.pid;
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const auto start = Clock::now();
    for (;;) {
        for (OutputPipe& p : pipes)
            p.Drain();
        feed();
        const Reap reap = HasEnded(pid);
        if (reap == Reap::Lost) {
            result.statusLost = true;
            child.reaped = true;
            break;
        }
        if (reap == Reap::Ended) {
            // What the program left behind in its group ends with it, unless it may live on.
            if (options.mayOutliveCaller) {
                while (::waitpid(pid, &child.status, 0) < 0 && errno == EINTR) {
                }
                child.reaped = true;
            } else if (child.EndAndReap() != Child::End::Reaped) {
                result.statusLost = true;
            }
            break;
        }
        int waitMs = options.whileWaiting ? options.pollMs : 1000;
        if (options.cancel)
            waitMs = std::min(waitMs, 50);
        if (options.timeoutMs != kInfinite) {
            auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                    .count();
            if (elapsed >= options.timeoutMs) {
                result.unstoppable = child.EndAndReap() == Child::End::Unstoppable;
                result.timedOut = true;
                break;
            }
            waitMs = static_cast<int>(std::min<long long>(waitMs, options.timeoutMs - elapsed));
        }
        const bool sending = input.fd >= 0 && input.sent < options.input.size();
        WaitForChange(pidfd, pipes, std::size(pipes), sending ? input.fd : -1, waitMs);
        if (options.whileWaiting)
            options.whileWaiting();
        if (options.stopWaiting && options.stopWaiting()) {
            result.abandoned = true;
            child.keep = true;
            break;
        }
        if (options.cancel && options.cancel()) {
            result.unstoppable = child.EndAndReap() == Child::End::Unstoppable;
            result.cancelled = true;
            break;
        }
    }
    // A program that outlives the wait sees its input close.
    input.Close();
    // What the program wrote before it ended; its group is gone, so nothing holds the
    // pipes any more (a program left running on purpose is not waited for).
    for (OutputPipe& p : pipes) {
        p.Drain();
        p.Close();
    }
    if (pidfd >= 0)
        ::close(pidfd);
    const int status = child.status;
    if (!result.timedOut && !result.abandoned && !result.cancelled && !result.statusLost &&
        WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

} // namespace platform
