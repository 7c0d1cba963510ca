/*
 * Two separate ways of handling SIGINT, SIGTERM and SIGHUP share this file.
 * QuitOnTerminationSignals installs a handler that only writes one byte into a non-blocking pipe;
 * a QSocketNotifier on the pipe's read end lets the event loop drain it, set the termination flag
 * and call quit. CInterruptGuard instead installs a handler that records the first signal number,
 * and puts the saved handlers back when it is destroyed. While a guard lives, its handler replaces
 * the pipe-writing one.
 */
#include "platform/unixsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

int g_signalPipe[2] = {-1, -1};
bool g_terminationRequested = false;

void OnSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe means a wake-up is already pending.
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

volatile std::sig_atomic_t g_interrupt = 0;
struct sigaction g_previous[3] {};
constexpr int kGuarded[3] = {SIGINT, SIGTERM, SIGHUP};

void NoteInterrupt(int sig)
{
    // Only the first signal is kept, so ExitStatus reports the one that came first even when more
    // follow.
    if (g_interrupt == 0)
        g_interrupt = sig;
}

} // namespace

CInterruptGuard::CInterruptGuard()
{
    g_interrupt = 0;
    struct sigaction sa {};
    sa.sa_handler = NoteInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kGuarded[i], &sa, &g_previous[i]);
}

CInterruptGuard::~CInterruptGuard()
{
    for (int i = 0; i < 3; ++i)
        ::sigaction(kGuarded[i], &g_previous[i], nullptr);
}

int CInterruptGuard::Signal() { return g_interrupt; }

void QuitOnTerminationSignals(std::function<void()> quit)
{
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read,
                                         QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [quit = std::move(quit)] {
        char buf[16];
        while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
        }
        g_terminationRequested = true;
        quit();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

bool TerminationRequested() { return g_terminationRequested; }

void SetTerminationRequested(bool requested) { g_terminationRequested = requested; }

} // namespace platform
