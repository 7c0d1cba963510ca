#include "bios/toolrunner.h"
#include "platform/fileutil.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

TEST(FileExists, OnlyReadableRegularFiles)
{
    Sandbox box;
    box.write("a.txt", "x");
    box.mkdir("folder");
    EXPECT_TRUE(FileExists(box.path("a.txt")));
    EXPECT_FALSE(FileExists(box.path("folder")));
    EXPECT_FALSE(FileExists(box.path("missing")));
}

TEST(Paths, ShortPathIsCanonicalAndFullPathIsLexical)
{
    Sandbox box;
    box.write("d/a.bmp", "x");
    auto a = ShortPath(box.path("d/a.bmp"));
    auto b = ShortPath(box.path("d/../d/./a.bmp"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_FALSE(ShortPath(box.path("d/none.bmp")));
    EXPECT_EQ(FullPath("/a/b/../c/./d//e"), "/a/c/d/e");
    EXPECT_EQ(FullPath("/.."), "/");
    EXPECT_EQ(FullPath("/x/missing/.."), "/x");
}

TEST(FileTime, TicksSince1601KeepTheNanoseconds)
{
    EXPECT_EQ(FileTimeFromUnix(0, 0), 116444736000000000ULL);
    EXPECT_EQ(FileTimeFromUnix(1, 500), 116444736010000005ULL);
}

TEST(CopyFileOrWarn, ReplacesAnExistingTarget)
{
    Sandbox box;
    BoxRecorder boxes;
    box.write("src.bmp", "new content");
    box.write("utility/bios.Bmp", "old");
    EXPECT_TRUE(CopyFileOrWarn(box.path("src.bmp"), box.path("utility/bios.Bmp")));
    EXPECT_EQ(box.read("utility/bios.Bmp"), "new content");
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST(CopyFileOrWarn, MissingSourceNamesBothPaths)
{
    Sandbox box;
    BoxRecorder boxes;
    box.write("utility/bios.Bmp", "old");
    EXPECT_FALSE(CopyFileOrWarn(box.path("none.bmp"), box.path("utility/bios.Bmp")));
    ASSERT_EQ(boxes.lines().size(), 1);
    EXPECT_EQ(boxes.lines()[0].toStdString(),
              "Bootcrest: Error: Can't Copy File:" + box.path("none.bmp") + "\n" +
                  box.path("utility/bios.Bmp") + "\nSystem will shut down");
    EXPECT_EQ(box.read("utility/bios.Bmp"), "old");
}
