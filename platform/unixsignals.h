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

} // namespace platform
