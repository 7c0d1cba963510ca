#pragma once
// Starting outside programs. Programs are started from an argument vector with fork and
// exec: no shell takes part, so no file name or parameter can change what runs. Each program
// gets its own process group, and whatever is left of that group when the wait ends (the
// program ended, ran out of time, was cancelled, or the caller threw) is ended by force.
// A program also dies with this one: the child asks the kernel for SIGKILL when the thread
// that started it ends, which covers this program being killed outright. RunProcess waits
// in that thread until the program is gone, so the thread always outlives the program; only
// a program the caller lets run on (`mayOutliveCaller`) is spared both.

#include <chrono>
#include <cstddef>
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
    bool statusLost = false; // it ended but its status could not be read: not a success
    // It was to be ended (time-out, cancel) but runs with rights this program lacks (a
    // program that became root): the signal was refused, so it was left running rather
    // than waited for. Set with `timedOut` or `cancelled`.
    bool unstoppable = false;
    bool cancelled = false; // `cancel` asked for it to end, and it was ended by force
    int startErrno = 0;     // why it could not be started (an errno), when not `started`
    // What the program wrote, when ProcessOptions::captureOutput asked for it: at most
    // kMaxCapturedOutput bytes of each stream, the first ones.
    std::string standardOutput;
    std::string standardError;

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
    // running (for example when this program is asked to end while an editor is open); meant
    // for a program that `mayOutliveCaller`.
    std::function<bool()> stopWaiting;
    // Collect the program's standard output and standard error in the result instead of
    // letting it write to the program's own.
    bool captureOutput = false;
    // Hands what the program writes to its standard output (stream 1) and standard error
    // (stream 2) over as it arrives, instead of collecting it (captureOutput is then unused).
    std::function<void(int stream, const char* data, std::size_t size)> onOutput;
    // Asked while the program runs (at least every 50 ms): true ends its process group by
    // force and the result says `cancelled`.
    std::function<bool()> cancel;
    // A program the user works in (an editor) is left running when the wait is abandoned
    // and when this program ends; anything else it leaves behind in its group is left too.
    bool mayOutliveCaller = false;
    // Variables set for the program on top of this program's environment, "NAME=VALUE".
    std::vector<std::string> environment;
    // The program starts a process group of its own, which a forced end ends whole. False
    // keeps it in this program's group (an elevation command that asks for a password on
    // the terminal); a forced end then ends the program and everything it started.
    bool ownGroup = true;
    // What the program reads on its standard input (else /dev/null): `input` is written as
    // the program takes it, then the pipe is closed, unless `holdInputOpen` keeps it open
    // until the wait ends, so that the program sees its input close when this one stops
    // watching it (a cancel, a time-out, this program's end).
    std::string input;
    bool holdInputOpen = false;
};

inline constexpr std::size_t kMaxCapturedOutput = 64 * 1024;

// A parent that ignores SIGCHLD passes that on across exec, and then the system reaps every
// child itself: its exit status is lost. Puts SIGCHLD back to its default when it is
// ignored (or set to reap by itself); a handler someone installed is left alone. Runs at
// start-up and again before every start.
void RestoreDefaultChildSignal();

// A child whose status cannot be read (it was reaped by someone else) counts as failed.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options);

} // namespace platform
