#pragma once
// Ends the program the orderly way when the desktop session or the user asks it to stop
// (SIGTERM, SIGINT, SIGHUP): the handler only wakes the event loop, which then calls
// `quit` so the main window closes as if its close box had been pressed and the settings
// are written as at any normal exit.

#include <functional>

namespace platform {

void QuitOnTerminationSignals(std::function<void()> quit);

} // namespace platform
