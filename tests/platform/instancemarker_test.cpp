#include "platform/instancemarker.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::InstanceMarker;

TEST(InstanceMarker, SecondHolderSeesTheFirstUntilReleased)
{
    Sandbox box;
    auto first = std::make_unique<InstanceMarker>(box.dir());
    EXPECT_FALSE(first->alreadyRunning());
    // Locks belong to open files, so a second open in this process competes like a process.
    InstanceMarker second(box.dir());
    EXPECT_TRUE(second.alreadyRunning());
    first.reset();
    InstanceMarker third(box.dir());
    EXPECT_FALSE(third.alreadyRunning());
}

TEST(InstanceMarker, ManyProcessesAtOnceLeaveExactlyOneWinner)
{
    Sandbox box;
    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    constexpr int kCopies = 8;
    for (int i = 0; i < kCopies; ++i) {
        if (::fork() == 0) {
            char go;
            ::close(pipeFd[1]);
            if (::read(pipeFd[0], &go, 1) < 0)
                ::_exit(3);
            InstanceMarker m(box.dir());
            ::usleep(200000); // hold it while the others try
            ::_exit(m.alreadyRunning() ? 1 : 0);
        }
    }
    ::close(pipeFd[0]);
    ::close(pipeFd[1]); // releases every child at the same moment
    int winners = 0;
    for (int i = 0; i < kCopies; ++i) {
        int status = 0;
        ::wait(&status);
        winners += WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    EXPECT_EQ(winners, 1);
}
