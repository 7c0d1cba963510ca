#pragma once
// Ends the program the orderly way when the desktop session or the user asks it to stop
// (SIGTERM, SIGINT, SIGHUP): the handler only wakes the event loop, which then calls
// `quit` so the main window closes as if its close box had been pressed and the settings
// are written as at any normal exit.

#include <functional>

namespace platform {

void QuitOnTerminationSignals(std::function<void()> quit);

// True once a termination signal has reached the event loop: long waits (the bitmap editor)
// stop waiting, so that the program can end at once.
bool TerminationRequested();
// Tests: as if a termination signal had arrived, or undoes that.
void SetTerminationRequested(bool requested);

// While it lives, SIGINT, SIGTERM and SIGHUP do not end the process: they are noted, so that
// a job on the chip can stop where that is safe (before programming), finish what must not be
// cut (programming, the read-back, locking the chip again) and then end with the usual
// status for the signal (128 + its number). The previous handlers come back when it goes.
class CInterruptGuard {
public:
    CInterruptGuard();
    ~CInterruptGuard();
    CInterruptGuard(const CInterruptGuard&) = delete;
    CInterruptGuard& operator=(const CInterruptGuard&) = delete;

    // The first signal noted, 0 for none.
    static int Signal();
    // The exit status for it: 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP.
    static int ExitStatus() { return Signal() ? 128 + Signal() : 0; }
};

} // namespace platform
