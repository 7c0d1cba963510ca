// A stand-in for an elevation command whose privileged step hangs and cannot be stopped by
// the user who started it. Installed set-user-ID root, it takes all of root's rights (so a
// signal from that user is refused), writes its process id to the file its first argument
// names, says on standard error that the privileged step started, and then waits with every
// signal it can ignore ignored: 60 seconds at most, so that it never outlives a test run
// for long.

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2 || ::setresgid(0, 0, 0) != 0 || ::setresuid(0, 0, 0) != 0)
        return 126;
    if (FILE* f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "%d\n", static_cast<int>(::getpid()));
        std::fclose(f);
    }
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            std::signal(sig, SIG_IGN);
    std::fprintf(stderr, "FlashChip: started\n");
    std::fflush(stderr);
    for (int i = 0; i < 60; ++i)
        ::sleep(1);
    return 0;
}
