#pragma once
// Starting outside programs. Programs are started from an argument vector with posix_spawn:
// no shell takes part, so no file name or parameter can change what runs. Each program gets
// its own process group, so a forced end also ends whatever it started itself.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct ProcessResult {
    bool started = false;  // the program could be started at all
    bool exited = false;   // it ended by itself (not by a signal, not ended by force)
    int exitCode = -1;     // its exit status when `exited`
    bool timedOut = false; // it ran past its time-out and was ended by force
    bool abandoned = false; // the caller stopped waiting; the program was left running

    bool succeeded() const { return started && exited && exitCode == 0; }
};

inline constexpr int kInfinite = -1;

struct ProcessOptions {
    std::string workingDir;  // empty: the program's current directory
    int timeoutMs = kInfinite; // then SIGKILL to the whole process group
    // Called every `pollMs` while the program runs (for example to keep a window alive).
    std::function<void()> whileWaiting;
    int pollMs = 30;
    // Asked after each `whileWaiting`: true stops the wait at once and leaves the program
    // running (for example when this program is asked to end while an editor is open).
    std::function<bool()> stopWaiting;
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options);

} // namespace platform
