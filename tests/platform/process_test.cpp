#include "bios/toolrunner.h"
#include "support/sandbox.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <fstream>
#include <functional>
#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {
long long MsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Waits (within a generous bound, never a measured one) until `done` holds.
bool WaitUntil(const std::function<bool()>& done)
{
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The number a shell wrote to `path`, 0 while there is none yet.
pid_t PidIn(const std::string& path)
{
    std::ifstream in(path);
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
}

// Gone, or a zombie nobody has reaped yet: either way it runs no more.
bool Dead(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}
} // namespace

TEST(RunTool, ToolThatEndsInTimeIsNotKilled)
{
    Sandbox box;
    box.installFakeTool("Quick", "sleep 50\nexit 3");
    auto r = RunTool(box.path("utility/Quick"), {}, box.path("utility"), 2000);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.exited);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 3);
}

TEST(RunTool, HangingToolIsEndedAtItsTimeOut)
{
    Sandbox box;
    box.installFakeTool("Hang", "hang");
    auto start = Clock::now();
    auto r = RunTool(box.path("utility/Hang"), {}, box.path("utility"), 300);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.exited);
    EXPECT_GE(MsSince(start), 300);
}

TEST(RunTool, MissingToolReturnsAtOnce)
{
    Sandbox box;
    auto r = RunTool(box.path("utility/NoSuch.exe"), {"d"}, box.path("utility"), 60000);
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.succeeded());
}

TEST(RunTool, WorkingFolderAndArgumentsArriveIntact)
{
    Sandbox box;
    box.installFakeTool("Log");
    box.mkdir("work dir");
    std::vector<std::string> args = {"a b.bmp", "it's \"quoted\"", "x;rm -rf y", "$(touch z)",
                                     "`id`", "*"};
    auto r = RunTool(box.path("utility/Log"), args, box.path("work dir"), 2000);
    ASSERT_TRUE(r.succeeded());
    std::string expected = "Log\t" + box.path("work dir");
    for (const auto& a : args)
        expected += "\t" + a;
    EXPECT_EQ(box.read("utility/tools.log"), expected + "\n");
    EXPECT_FALSE(box.exists("work dir/z"));
}

TEST(RunTool, ToolEndedBySignalHasNotSucceeded)
{
    Sandbox box;
    box.installFakeTool("Sig", "signal");
    auto r = RunTool(box.path("utility/Sig"), {}, box.path("utility"), 2000);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.exited);
    EXPECT_FALSE(r.succeeded());
}

TEST(RunAndWait, RunsInTheCurrentFolderWithoutTimeOut)
{
    Sandbox box;
    box.installFakeTool("Probe", "sleep 100\nexit 0");
    auto r = RunAndWait({box.path("utility/Probe"), "x.bin", "/logo", "p q.bmp"});
    EXPECT_TRUE(r.succeeded());
    std::string log = box.read("utility/tools.log");
    EXPECT_NE(log.find("\tx.bin\t/logo\tp q.bmp\n"), std::string::npos) << log;
}

TEST(RunProcess, CapturesWhatTheProgramWritesWhenAsked)
{
    Sandbox box;
    box.installFakeTool("Talk", "print measured 12\nsay not a BMP file: no \"BM\" signature\nexit 1");
    platform::ProcessOptions options;
    options.captureOutput = true;
    auto r = platform::RunProcess({box.path("utility/Talk")}, options);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.standardOutput, "measured 12\n");
    EXPECT_EQ(r.standardError, "not a BMP file: no \"BM\" signature\n");

    // Without the option nothing is collected.
    r = platform::RunProcess({box.path("utility/Talk")}, {});
    EXPECT_TRUE(r.standardError.empty());
}

TEST(RunProcess, KeepsTheStartOfALongOutputAndNeverStalls)
{
    Sandbox box;
    std::string script;
    const std::string line(1000, 'x');
    for (int i = 0; i < 200; ++i) // 200 kB, more than a pipe holds
        script += "say " + line + "\n";
    box.installFakeTool("Chatty", script + "exit 0");
    platform::ProcessOptions options;
    options.captureOutput = true;
    auto r = platform::RunProcess({box.path("utility/Chatty")}, options);
    EXPECT_TRUE(r.succeeded());
    ASSERT_EQ(r.standardError.size(), platform::kMaxCapturedOutput);
    EXPECT_EQ(r.standardError.substr(0, 1001), line + "\n");
}

// A parent that ignores SIGCHLD hands that on; the child's status must still be read.
TEST(RunProcess, StatusIsReadEvenWhenStartedIgnoringChildSignals)
{
    Sandbox box;
    box.installFakeTool("Fails", "exit 1");
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGCHLD, &ignore, &saved);
    auto r = platform::RunProcess({box.path("utility/Fails")}, {});
    struct sigaction after {};
    ::sigaction(SIGCHLD, &saved, &after);
    EXPECT_FALSE(r.succeeded());
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.statusLost);
}

// Whatever way the wait ends, nothing the program started is left running: a shell that
// put a sleeper in the background, then ended, hung or was cancelled, or whose output made
// the caller throw.
TEST(RunProcess, NothingOfTheProgramOutlivesTheWait)
{
    const struct {
        const char* name;
        const char* then;
        int timeoutMs;
        bool cancel;
        bool throwOnOutput;
    } cases[] = {
        {"ends by itself", "exit 0", platform::kInfinite, false, false},
        {"runs out of time", "wait", 5000, false, false},
        {"is cancelled", "wait", platform::kInfinite, true, false},
        {"makes the caller throw", "echo x; wait", platform::kInfinite, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        const std::string pidFile = box.path("sleeper.pid");
        platform::ProcessOptions options;
        options.timeoutMs = c.timeoutMs;
        if (c.cancel)
            options.cancel = [&] { return PidIn(pidFile) != 0; };
        if (c.throwOnOutput)
            options.onOutput = [](int, const char*, std::size_t) { throw std::runtime_error("no"); };
        const std::vector<std::string> argv{
            "/bin/sh", "-c", "sleep 1000 & echo $! > '" + pidFile + "'; " + c.then};
        bool threw = false;
        platform::ProcessResult r;
        try {
            r = platform::RunProcess(argv, options);
        } catch (const std::runtime_error&) {
            threw = true;
        }
        EXPECT_EQ(threw, c.throwOnOutput);
        EXPECT_TRUE(threw || r.started);
        EXPECT_EQ(r.cancelled, c.cancel);
        const pid_t sleeper = PidIn(pidFile);
        ASSERT_NE(sleeper, 0);
        EXPECT_TRUE(WaitUntil([&] { return Dead(sleeper); })) << "the sleeper still runs";
        ::kill(sleeper, SIGKILL);
    }
}

// A program killed outright (SIGKILL, no chance to clean up) takes the programs it started
// with it. Here a child of this test stands for the program: this test adopts what it
// leaves behind, so it sees whether the tool ended.
TEST(RunProcess, AProgramDiesWithTheProgramThatStartedIt)
{
    Sandbox box;
    const std::string pidFile = box.path("tool.pid");
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        platform::RunProcess({"/bin/sh", "-c", "echo $$ > '" + pidFile + "'; exec sleep 1000"}, {});
        ::_exit(0);
    }
    ASSERT_TRUE(WaitUntil([&] { return PidIn(pidFile) != 0; }));
    const pid_t tool = PidIn(pidFile);
    ::kill(program, SIGKILL);
    int status = 0;
    ::waitpid(program, &status, 0);
    bool reaped = WaitUntil([&] { return ::waitpid(tool, &status, WNOHANG) == tool; });
    EXPECT_TRUE(reaped) << "the tool still runs after the program was killed";
    if (reaped) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    } else {
        ::kill(tool, SIGKILL);
        ::waitpid(tool, &status, 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(RunProcess, GivenVariablesReplaceTheirNamesakesAndTheRestIsInherited)
{
    ::setenv("BOOTCREST_TEST_KEPT", "kept", 1);
    ::setenv("BOOTCREST_TEST_REPLACED", "old", 1);
    platform::ProcessOptions options;
    options.captureOutput = true;
    options.environment = {"BOOTCREST_TEST_REPLACED=new", "BOOTCREST_TEST_ADDED=a=b"};
    const auto r = platform::RunProcess({"/usr/bin/env"}, options);
    ::unsetenv("BOOTCREST_TEST_KEPT");
    ::unsetenv("BOOTCREST_TEST_REPLACED");
    ASSERT_TRUE(r.succeeded());
    const std::string& env = r.standardOutput;
    EXPECT_NE(env.find("BOOTCREST_TEST_KEPT=kept\n"), std::string::npos) << env;
    EXPECT_NE(env.find("BOOTCREST_TEST_REPLACED=new\n"), std::string::npos) << env;
    EXPECT_EQ(env.find("BOOTCREST_TEST_REPLACED=old"), std::string::npos) << "given once, not twice";
    EXPECT_NE(env.find("BOOTCREST_TEST_ADDED=a=b\n"), std::string::npos) << env;
}

// What a program reads arrives whole however large it is, without this side stalling on a
// full pipe; held open, the input ends only when the wait does, so the program sees its
// caller stop watching.
TEST(RunProcess, InputArrivesWholeAndHeldOpenEndsWithTheWait)
{
    std::string input(1 << 20, 'a');
    for (std::size_t i = 0; i < input.size(); i += 4099)
        input[i] = static_cast<char>('b' + i % 20);
    std::string received;
    platform::ProcessOptions options;
    options.input = input;
    options.onOutput = [&](int stream, const char* data, std::size_t n) {
        if (stream == 1)
            received.append(data, n);
    };
    auto r = platform::RunProcess({"/bin/cat"}, options);
    EXPECT_TRUE(r.succeeded()) << "cat ends once its input is closed";
    EXPECT_TRUE(received == input) << received.size() << " bytes arrived";

    received.clear();
    options.input = "held";
    options.holdInputOpen = true;
    options.timeoutMs = 300;
    r = platform::RunProcess({"/bin/cat"}, options);
    EXPECT_TRUE(r.timedOut) << "the input stayed open, so cat waited for more";
    EXPECT_EQ(received, "held");
}

// A program kept in this program's process group is ended with what it started (an
// elevation command's password agent, say), which a signal to a group cannot reach there.
TEST(RunProcess, AProgramInThisGroupIsEndedWithWhatItStarted)
{
    Sandbox box;
    const std::string pidFile = box.path("agent.pid");
    platform::ProcessOptions options;
    options.ownGroup = false;
    options.timeoutMs = 300;
    const auto r = platform::RunProcess({"/bin/sh", "-c", "sleep 60 & echo $! > " + pidFile + "; wait"}, options);
    EXPECT_TRUE(r.timedOut);
    const pid_t agent = PidIn(pidFile);
    ASSERT_GT(agent, 0);
    EXPECT_TRUE(WaitUntil([&] { return Dead(agent); })) << "the program's own child still runs";
}

#ifndef HANGING_STEP
#define HANGING_STEP ""
#endif

// A program that took root's rights cannot be ended by a user: the runner then stops waiting
// at the limit and says so, instead of waiting blocked until the program ends by itself. Run
// as a throwaway user with a set-user-ID stand-in that ignores every signal it can.
TEST(RunProcess, AProgramThatCannotBeSignalledIsLeftAtTheLimitNotWaitedFor)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to install a set-user-ID stand-in and run as another user";
    Sandbox box;
    const std::string step = box.path("hanging_step");
    const std::string pidFile = box.path("step.pid");
    std::filesystem::copy_file(HANGING_STEP, step);
    ASSERT_EQ(::chmod(step.c_str(), 04755), 0);
    ASSERT_EQ(::chmod(box.dir().c_str(), 0777), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(3);
        platform::ProcessOptions options;
        options.timeoutMs = 500;
        options.captureOutput = true;
        const auto r = platform::RunProcess({step, pidFile}, options);
        ::_exit(r.timedOut && r.unstoppable && !r.succeeded() ? 0 : 1);
    }
    int status = 0;
    const bool ended = WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    const pid_t stuck = PidIn(pidFile);
    if (stuck > 0)
        ::kill(stuck, SIGKILL);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the runner waited for a program it could not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not told as unstoppable";
    EXPECT_GT(stuck, 0) << "the stand-in did not run";
}
