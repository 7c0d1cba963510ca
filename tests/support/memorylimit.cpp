/*
 * Forks a child that caps its own address space at its current size plus a headroom, runs the body
 * there, and turns the way the child ended into a pass or a reason. Only the child's memory is
 * limited. A refused allocation is noticed in two ways: a Qt log message sets a flag, and the new
 * handler sets it and ends the child.
 */
#include "support/memorylimit.h"

#include <QtGlobal>
#include <QString>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define BOOTCREST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BOOTCREST_ASAN 1
#endif
#endif

namespace {

std::atomic<bool> g_outOfMemory{false};

// Any Qt message that contains either phrase, in any case, turns the child's exit status into 2.
void WatchForRefusedMemory(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QLatin1String("out of memory"), Qt::CaseInsensitive) ||
        message.contains(QLatin1String("allocation limit"), Qt::CaseInsensitive))
        g_outOfMemory = true;
}

// The process's address space now, in bytes (the first field of /proc/self/statm, in pages).
std::size_t AddressSpace()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace

bool CanLimitAddressSpace()
{
#ifdef BOOTCREST_ASAN
    return false;
#else
    return true;
#endif
}

bool RunWithLittleMemory(const std::function<bool()>& body, std::size_t headroom, std::string& why)
{
    // Output still buffered at the fork would otherwise be written twice, once by each process.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        why = "cannot fork";
        return false;
    }
    if (child == 0) {
        // Example: with 40 MiB mapped and a headroom of 8 MiB, the soft and hard limits are both
        // 48 MiB.
        const rlimit limit{AddressSpace() + headroom, AddressSpace() + headroom};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(3);
        qInstallMessageHandler(WatchForRefusedMemory);
        std::set_new_handler([] { g_outOfMemory = true; std::_Exit(4); });
        bool ok = false;
        // Exit statuses are 0 for a pass, 1 for a wrong result, 2 for a refused allocation even
        // when the body returned true, and 5 for an escaped exception. _exit keeps the child from
        // running the parent's exit handlers.
        try {
            ok = body();
        } catch (...) {
            ::_exit(5);
        }
        ::_exit(g_outOfMemory ? 2 : ok ? 0 : 1);
    }
    int status = 0;
    // A signal that interrupts the wait is not a failure, so the wait is retried.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            why = "cannot wait for the child";
            return false;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    if (!WIFEXITED(status))
        why = "the child was ended by signal " + std::to_string(WTERMSIG(status));
    else
        switch (WEXITSTATUS(status)) {
        case 1: why = "the code under test gave the wrong result"; break;
        case 2: why = "an allocation was refused for lack of memory"; break;
        case 3: why = "the limit could not be set"; break;
        case 4: why = "operator new ran out of memory"; break;
        default: why = "an exception left the code under test"; break;
        }
    return false;
}
