/*
 * Tests InstanceMarker, which uses a lock on a marker in a given folder to tell whether another
 * copy sharing a state folder runs. It reports the holder's process, program and state folder, and
 * relays a raise request through a socket. Since locks belong to open files, a single process can
 * hold competing markers; one test forks eight processes for real contention. Raise callbacks run
 * from the Qt event loop, so those tests wait with QTest::qWaitFor. PrivateFolder is checked for
 * making a 0700 per-user folder and for refusing links, files, open modes and foreign owners.
 */
#include "platform/instancemarker.h"
#include "support/sandbox.h"

#include <QCoreApplication>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::InstanceMarker;

TEST(InstanceMarker, SecondHolderSeesTheFirstUntilReleased)
{
    Sandbox box;
    // Held by pointer so it can be destroyed mid-test, releasing its lock.
    auto first = std::make_unique<InstanceMarker>(box.dir());
    EXPECT_FALSE(first->alreadyRunning());
    // Locks belong to open files, so a second open in this process competes like a process.
    InstanceMarker second(box.dir());
    EXPECT_TRUE(second.alreadyRunning());
    first.reset();
    InstanceMarker third(box.dir());
    EXPECT_FALSE(third.alreadyRunning());
}

TEST(InstanceMarker, OnlyCopiesSharingAStateFolderMeetAndTheRefusedOneLearnsWhoHoldsIt)
{
    Sandbox box;
    const std::string portable = box.path("portable copy");
    const std::string installed = box.path("home/.local/share/bootcrest");
    // The marker is keyed by the state folder passed second, so folders share a lock only when
    // their paths are equal.
    InstanceMarker first(box.dir(), portable);
    ASSERT_FALSE(first.alreadyRunning());

    // Another state folder: another marker, and both copies run.
    InstanceMarker elsewhere(box.dir(), installed);
    EXPECT_FALSE(elsewhere.alreadyRunning());

    // The same state folder: refused, with the holder's process, program and folder.
    InstanceMarker second(box.dir(), portable);
    ASSERT_TRUE(second.alreadyRunning());
    EXPECT_EQ(second.holder().pid, static_cast<long>(::getpid()));
    char exe[4096];
    // readlink writes no terminating NUL, so the string is built from the returned length n.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
    ASSERT_GT(n, 0);
    EXPECT_EQ(second.holder().executable, std::string(exe, static_cast<std::size_t>(n)));
    EXPECT_EQ(second.holder().stateDir, portable);
    const std::string text = second.HolderText();
    EXPECT_NE(text.find("process " + std::to_string(::getpid())), std::string::npos) << text;
    EXPECT_NE(text.find(portable), std::string::npos) << text;

    // A marker whose record is not whole (its holder is writing it) names nobody.
    box.write(InstanceMarker::MarkerName(installed), "4711\n/opt/bootc");
    InstanceMarker starting(box.dir(), installed);
    ASSERT_TRUE(starting.alreadyRunning());
    EXPECT_EQ(starting.holder().pid, 0);
    EXPECT_EQ(starting.HolderText(), "");
}

TEST(InstanceMarker, ManyProcessesAtOnceLeaveExactlyOneWinner)
{
    Sandbox box;
    int pipeFd[2];
    // A starting gun: every child blocks reading until the parent closes the last write end.
    ASSERT_EQ(::pipe(pipeFd), 0);
    constexpr int kCopies = 8;
    for (int i = 0; i < kCopies; ++i) {
        if (::fork() == 0) {
            char go;
            ::close(pipeFd[1]);
            if (::read(pipeFd[0], &go, 1) < 0)
                ::_exit(3);
            // Each child holds its marker for 200 ms, so the others try while it is still held.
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
        // Only exit code 0 is a win; a failed read (3), a refusal (1) or a crash counts for
        // nobody.
        winners += WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    EXPECT_EQ(winners, 1);
}

TEST(InstanceMarker, ALaterStartAsksTheRunningCopyToRaiseItsWindow)
{
    Sandbox box;
    InstanceMarker first(box.dir());
    int raised = 0;
    ASSERT_TRUE(first.ListenForRaise([&] { ++raised; }));
    {
        // The inner scope destroys second before the wait, so the request must not depend on it
        // staying alive.
        InstanceMarker second(box.dir());
        ASSERT_TRUE(second.alreadyRunning());
        EXPECT_TRUE(second.AskRunningCopyToRaise());
    }
    // qWaitFor runs the event loop, which lets the running copy's callback fire, exactly once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return raised == 1; }));
    // Once the running copy has gone, nobody answers.
    first.release();
    InstanceMarker later(box.dir());
    EXPECT_FALSE(later.alreadyRunning());
    EXPECT_FALSE(later.AskRunningCopyToRaise());
    // Releasing also removes the socket file, so a later start finds nothing to ask.
    EXPECT_FALSE(box.exists("PreventSecondInstance.socket"));
}

TEST(InstanceMarker, TheRunningCopyListensAgainAfterAKilledOneLeftItsSocket)
{
    Sandbox box;
    // A leftover regular file at the socket path must not stop the new copy from listening.
    box.write("PreventSecondInstance.socket", "left behind");
    InstanceMarker first(box.dir());
    int raised = 0;
    ASSERT_TRUE(first.ListenForRaise([&] { ++raised; }));
    InstanceMarker second(box.dir());
    EXPECT_TRUE(second.AskRunningCopyToRaise());
    ASSERT_TRUE(QTest::qWaitFor([&] { return raised == 1; }));
}

TEST(InstanceMarker, ThePrivateFolderIsMadeOnlyForThisUser)
{
    Sandbox box;
    // The folder is named after the user's numeric id, inside the given base folder.
    const std::string name = "bootcrest-" + std::to_string(::getuid());
    std::string problem;
    const std::string folder = InstanceMarker::PrivateFolder(box.dir(), &problem);
    EXPECT_EQ(folder, box.path(name));
    EXPECT_TRUE(problem.empty());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Only the owner's bits may be set, exactly 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Asked again, the same folder serves.
    EXPECT_EQ(InstanceMarker::PrivateFolder(box.dir(), &problem), folder);
}

TEST(InstanceMarker, AFolderSomeoneElseCouldHaveMadeIsRefusedWithItsReason)
{
    const std::string name = "bootcrest-" + std::to_string(::getuid());
    struct Case {
        const char* name;
        std::function<void(const Sandbox&)> prepare;
        const char* reason;
    } cases[] = {
        {"a symbolic link",
         [&](const Sandbox& b) {
             // The link points at a proper 0700 folder, yet must still be refused for being a
             // link.
             b.mkdir("elsewhere");
             ASSERT_EQ(::chmod(b.path("elsewhere").c_str(), 0700), 0);
             ASSERT_EQ(::symlink(b.path("elsewhere").c_str(), b.path(name).c_str()), 0);
         },
         "is not a folder of its own"},
        {"a file", [&](const Sandbox& b) { b.write(name, "x"); }, "is not a folder of its own"},
        {"open to others",
         [&](const Sandbox& b) {
             b.mkdir(name);
             ASSERT_EQ(::chmod(b.path(name).c_str(), 0777), 0);
         },
         "is open to other users"},
        {"another user's",
         [&](const Sandbox& b) {
             b.mkdir(name);
             ASSERT_EQ(::chmod(b.path(name).c_str(), 0700), 0);
             // Only the superuser can give a folder away; others meet this case for real.
             if (::getuid() == 0) {
                 ASSERT_EQ(::chown(b.path(name).c_str(), 65534, 65534), 0);
             }
         },
         "belongs to another user"},
    };
    for (const Case& c : cases) {
        // Giving a folder away needs root, so this case runs only as root.
        if (std::string(c.name) == "another user's" && ::getuid() != 0)
            continue;
        // Each case gets a fresh Sandbox, so no case sees the folder an earlier one made.
        Sandbox box;
        c.prepare(box);
        std::string problem;
        // Refusal returns an empty path and a problem naming both the reason and the folder.
        EXPECT_EQ(InstanceMarker::PrivateFolder(box.dir(), &problem), "") << c.name;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << c.name << ": " << problem;
        EXPECT_NE(problem.find(box.path(name)), std::string::npos) << c.name << ": " << problem;
    }
}
