#include "bios/toolrunner.h"
#include "platform/filename.h"
#include "platform/fileutil.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

namespace {
std::vector<std::string> FolderEntries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

// Every name Linux allows can be replaced: the temporary file's name does not grow from it.
TEST(WriteFileAtomically, TakesNamesUpToTheLongestLinuxAllows)
{
    Sandbox box;
    box.mkdir("long");
    for (std::size_t length : {240u, 246u, 255u}) {
        const std::string path = box.path("long/" + std::string(length - 4, 'n') + ".bmp");
        EXPECT_TRUE(WriteFileAtomically(path, "first")) << length;
        EXPECT_TRUE(WriteFileAtomically(path, "second")) << length;
        EXPECT_EQ(box.read("long/" + std::string(length - 4, 'n') + ".bmp"), "second");
        const std::string copy = box.path("long/" + std::string(length - 4, 'c') + ".bmp");
        EXPECT_TRUE(CopyFileReplacing(path, copy)) << length;
    }
    EXPECT_EQ(FolderEntries(box.path("long")).size(), 6u);
}

// A process killed while it writes leaves no temporary file behind. The kill is the
// file-size limit's own signal, delivered in the middle of the write.
TEST(WriteFileAtomically, KillDuringTheWriteLeavesNothingBehind)
{
    Sandbox box;
    box.mkdir("ini");
    const std::string path = box.path("ini/Bootcrest.INI");
    ASSERT_TRUE(WriteFileAtomically(path, "[BOOTCREST]\nLAST=/\n"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::signal(SIGXFSZ, SIG_DFL);
        WriteFileAtomically(path, std::string(100000, 'x'));
        ::_exit(0); // not reached: the write passes the limit
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(FolderEntries(box.path("ini")), std::vector<std::string>{"Bootcrest.INI"});
    EXPECT_EQ(box.read("ini/Bootcrest.INI"), "[BOOTCREST]\nLAST=/\n");
}

// The one writer never follows a link planted at the name it writes, never takes the mode
// of what was there (a set-user-ID bit stays behind), and a new file appears whole or not at
// all: a kill in the middle of the write leaves nothing under its name.
TEST(WriteNewFile, NoLinkIsFollowedNoModeCopiedAndNothingHalfWrittenLeft)
{
    Sandbox box;
    box.write("victim", "keep");
    ASSERT_EQ(::symlink(box.path("victim").c_str(), box.path("replaced").c_str()), 0);
    ASSERT_EQ(::symlink(box.path("victim").c_str(), box.path("new").c_str()), 0);
    ASSERT_TRUE(WriteFileAtomically(box.path("replaced"), "written"));
    int error = 0;
    EXPECT_FALSE(WriteNewFile(box.path("new"), "written", &error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(box.read("victim"), "keep");
    struct stat st {};
    ASSERT_EQ(::lstat(box.path("replaced").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(box.read("replaced"), "written");

    box.write("program", "#!/bin/sh\n");
    ASSERT_EQ(::chmod(box.path("program").c_str(), 04755), 0);
    ASSERT_TRUE(WriteFileAtomically(box.path("program"), "data"));
    ASSERT_EQ(::stat(box.path("program").c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);

    box.mkdir("fresh");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::signal(SIGXFSZ, SIG_DFL);
        WriteNewFile(box.path("fresh/backup.bin"), std::string(100000, 'x'));
        ::_exit(0); // not reached: the write passes the limit
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(FolderEntries(box.path("fresh")).empty());
}

// Anything but a regular file is refused by its kind before it is opened: opening a FIFO
// waits for a writer, so a reader that opened first would hang for ever.
TEST(OddFiles, AreRefusedByKindWithoutBeingOpened)
{
    Sandbox box;
    box.write("plain.bin", "x");
    box.mkdir("folder.bin");
    ASSERT_EQ(::mkfifo(box.path("fifo.bin").c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string kind;
    } cases[] = {
        {box.path("plain.bin"), ""},
        {box.path("folder.bin"), "a folder"},
        {box.path("fifo.bin"), "a FIFO"},
        {"/dev/null", "a character device"},
        {box.path("missing.bin"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(OddFileKind(c.path), c.kind);
        std::string why;
        const int fd = OpenRegularFile(c.path, &why);
        EXPECT_EQ(fd >= 0, c.path == box.path("plain.bin"));
        if (fd >= 0)
            ::close(fd);
        else if (!c.kind.empty())
            EXPECT_EQ(why, c.path + " is " + c.kind + ", not a regular file");
        else
            EXPECT_EQ(why, c.path + ": No such file or directory");
        if (!c.kind.empty()) {
            EXPECT_FALSE(FileExists(c.path));
            EXPECT_FALSE(CopyFileReplacing(c.path, box.path("copy.bin")));
            EXPECT_FALSE(box.exists("copy.bin"));
        }
    }
}

// A file name given as bytes comes back as the same bytes, whatever they are; valid UTF-8
// reads as its characters.
TEST(FileName, EveryByteOfANameSurvivesItsText)
{
    const struct {
        std::string bytes;
        QString text; // empty: only the round trip is checked
    } cases[] = {
        {"plain.bmp", "plain.bmp"},
        {"caf\xc3\xa9.bmp", QString::fromUtf8("caf\xc3\xa9.bmp")},
        {"caf\xe9.bmp", {}},                  // Latin-1
        {"\xf0\x9f\x96\xbc.bmp", QString::fromUtf8("\xf0\x9f\x96\xbc.bmp")}, // beyond U+FFFF
        {"cut\xe2\x82", {}},                  // a sequence cut short at the end
        {"\xc0\xaf.bmp", {}},                 // an overlong slash
        {"\xed\xa0\x80.bmp", {}},             // an encoded surrogate
        {"\xff\xfe\x80", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QString text = platform::DecodeFileName(c.bytes);
        if (!c.text.isEmpty())
            EXPECT_EQ(text, c.text);
        else
            EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
        EXPECT_EQ(platform::EncodeFileName(text), c.bytes);
    }
}
