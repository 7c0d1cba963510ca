#include "bios/toolrunner.h"
#include "support/sandbox.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using Clock = std::chrono::steady_clock;

namespace {
long long MsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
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
