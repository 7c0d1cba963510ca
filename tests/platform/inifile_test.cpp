/*
 * Tests the profile functions: lenient reads that fall back to a default, a strict number read
 * that reports file and line, and single or batched writes that keep the rest of the file. Each
 * test builds its files in a fresh Sandbox folder with box.write. It checks results by calling the
 * readers, or by comparing file text read back with box.read. RenameCounter watches the sandbox
 * folder so a test can count how many times one file was replaced.
 */
#include "platform/inifile.h"
#include "support/renamecounter.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

TEST(IniFile, MissingFileOrKeyGivesTheDefault)
{
    Sandbox box;
    std::string ini = box.path("none.ini");
    EXPECT_EQ(GetPrivateProfileInt("BOOTCREST", "SPLITTER1_COLUMN", 250, ini), 250);
    EXPECT_EQ(GetPrivateProfileString("BOOTCREST", "LAST", "/", ini), "/");
    // The file now exists but lacks the key, which must also give the default.
    box.write("a.ini", "[BOOTCREST]\nOTHER=1\n");
    EXPECT_EQ(GetPrivateProfileInt("BOOTCREST", "SPLITTER1_COLUMN", 250, box.path("a.ini")), 250);
}

TEST(IniFile, SectionsAndKeysMatchWithoutRegardToCase)
{
    Sandbox box;
    // The section and key are spelled in other cases than the lookups, and the key has a space
    // before '='; both reads still match.
    std::string ini = box.write("a.ini", "[bootcrest]\nsplitter1_Column = 300\nLast=/home/x\n");
    EXPECT_EQ(GetPrivateProfileInt("BOOTCREST", "SPLITTER1_COLUMN", 250, ini), 300);
    EXPECT_EQ(GetPrivateProfileString("Bootcrest", "LAST", "/", ini), "/home/x");
}

TEST(IniFile, IntegersReadAsTheClassicReaderDoes)
{
    Sandbox box;
    struct Case {
        const char* text;
        int expected;
    } cases[] = {{"-17", -17}, {"+5", 5}, {"42abc", 42}, {"abc", 0}, {"", 0}, {"4294967295", -1}};
    for (const Case& c : cases) {
        // Every case rewrites the same a.ini, so each read sees only that case's text.
        std::string ini = box.write("a.ini", std::string("[S]\nK=") + c.text + "\n");
        EXPECT_EQ(GetPrivateProfileInt("S", "K", 99, ini), c.expected) << c.text;
    }
}

// A number that decides what is deleted is read whole or refused with its file and line;
// "2x" never reads as 2.
TEST(IniFile, NumbersReadStrictlyAreWholeOrRefusedWithTheirLine)
{
    Sandbox box;
    const struct {
        const char* text; // nullptr: the key is not in the file
        bool ok;
        int value;
    } cases[] = {
        {nullptr, true, 10}, {"0", true, 0},      {"2", true, 2},      {" 9999 ", true, 9999},
        {"2x", false, 0},    {"x2", false, 0},    {"", false, 0},      {"-1", false, 0},
        {"+2", false, 0},    {"1.5", false, 0},   {"0x10", false, 0},  {"2 3", false, 0},
        {"10000", false, 0}, {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "missing");
        const std::string ini = box.write(
            "a.ini", std::string("; kept\n[OTHER]\nK=1\n[S]\nA=1\n") + (c.text ? std::string("k=") + c.text + "\n" : ""));
        // A sentinel, so the test can see that a refused read leaves the output untouched.
        int value = -7;
        std::string error;
        // The default is 10 and the range 0 to 9999, both ends included. " 9999 " passes with its
        // spaces, while a sign, an empty value, 10000 and an overflowing number are refused.
        EXPECT_EQ(ReadPrivateProfileNumber("S", "K", 10, 0, 9999, ini, value, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        } else {
            EXPECT_EQ(value, -7) << "a refused value is never handed on";
            // The message quotes the key as asked ("K"), not as the file spells it ("k"), followed
            // by the raw text.
            EXPECT_EQ(error, ini + " line 6: K=" + std::string(c.text) + " is not a whole number from 0 to 9999");
        }
    }

    int value = 0;
    std::string error;
    EXPECT_TRUE(ReadPrivateProfileNumber("S", "K", 10, 0, 9999, box.path("none.ini"), value, error));
    EXPECT_EQ(value, 10) << "a missing file gives the default";
    // Root reads a file even at mode 0, so only other users can meet the unreadable case.
    if (::geteuid() != 0) {
        const std::string ini = box.write("locked.ini", "[S]\nK=1\n");
        ASSERT_EQ(::chmod(ini.c_str(), 0), 0);
        EXPECT_FALSE(ReadPrivateProfileNumber("S", "K", 10, 0, 9999, ini, value, error));
        EXPECT_EQ(error, ini + ": Permission denied") << "a file that cannot be read is not a missing one";
    }
}

TEST(IniFile, WriteKeepsOtherKeysSectionsAndComments)
{
    Sandbox box;
    std::string ini = box.write("a.ini", "; hand-written\n[OTHER]\nA=1\n\n[BOOTCREST]\nHELP=DOC/X.HTM\nLAST=/old\n");
    // LAST is matched without regard to case and keeps the file's spelling. NORMAL_LEFT, being
    // new, is appended at the end of its section, and the comment and blank line stay.
    ASSERT_TRUE(WritePrivateProfileString("bootcrest", "last", "/new", ini));
    ASSERT_TRUE(WritePrivateProfileInt("BOOTCREST", "NORMAL_LEFT", -8, ini));
    EXPECT_EQ(box.read("a.ini"),
              "; hand-written\n[OTHER]\nA=1\n\n[BOOTCREST]\nHELP=DOC/X.HTM\nLAST=/new\n"
              "NORMAL_LEFT=-8\n");
    // A section that does not exist yet is created; only its read-back is checked, not its place
    // in the file.
    ASSERT_TRUE(WritePrivateProfileInt("NEW", "K", 3, ini));
    EXPECT_EQ(GetPrivateProfileInt("NEW", "K", 0, ini), 3);
    EXPECT_EQ(GetPrivateProfileInt("OTHER", "A", 0, ini), 1);
}

TEST(IniFile, FirstWriteCreatesFileAndSection)
{
    Sandbox box;
    std::string ini = box.path("new.ini");
    ASSERT_TRUE(WritePrivateProfileInt("BOOTCREST", "WINDOW_SHOW", 3, ini));
    // A first write yields the section header and key alone, with no leading blank line.
    EXPECT_EQ(box.read("new.ini"), "[BOOTCREST]\nWINDOW_SHOW=3\n");
}

TEST(IniFile, UnwritableFolderLosesTheValueSilently)
{
    Sandbox box;
    // A folder that cannot take files, whoever runs the test (root ignores permission bits).
    box.write("blocker", "a file, not a folder");
    // The parent of this path is a regular file, so the file can be made by nobody, root included.
    std::string ini = box.path("blocker/a.ini");
    EXPECT_FALSE(WritePrivateProfileInt("S", "K", 1, ini));
    EXPECT_EQ(GetPrivateProfileInt("S", "K", 7, ini), 7);

    // An existing file is kept whole when its folder refuses the replacement.
    if (::geteuid() != 0) {
        std::string kept = box.write("ro/b.ini", "[S]\nK=3\n");
        ::chmod(box.path("ro").c_str(), 0555);
        // With the folder at 0555 the write returns false, and the old value 3 is still read after
        // it.
        EXPECT_FALSE(WritePrivateProfileInt("S", "K", 1, kept));
        EXPECT_EQ(GetPrivateProfileInt("S", "K", 7, kept), 3);
        ::chmod(box.path("ro").c_str(), 0755);
    }
}

TEST(IniFile, StringsAreCutToTheirLimit)
{
    Sandbox box;
    std::string ini = box.write("a.ini", "[S]\nK=" + std::string(600, 'x') + "\n");
    // The fifth argument caps the result: 600 characters come back as 511.
    EXPECT_EQ(GetPrivateProfileString("S", "K", "", ini, 511).size(), 511u);
}

// No section, key or value may carry a line break into the file: such a write is refused
// and the file stays as it was.
TEST(IniFile, LineBreaksAreNeverWritten)
{
    Sandbox box;
    const std::string ini = box.write("a.ini", "[S]\nK=1\n");
    struct Case {
        std::string section, key, value;
    } cases[] = {
        {"S", "K", "2\n[S]\nHELP=x"},
        {"S", "K", "2\r"},
        {"S", "K\nX", "2"},
        {"S]\n[T", "K", "2"},
        {"S", "K", std::string("2\0X", 3)},
    };
    // The cases are a newline in the value, key or section, a carriage return, and a NUL kept by
    // giving the string its length 3. Each must be refused with the file unchanged byte for byte.
    for (const Case& c : cases) {
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, ini)) << c.value;
        EXPECT_EQ(box.read("a.ini"), "[S]\nK=1\n");
    }
    // '=', ';' and brackets inside a value are neither split nor taken as a comment or section;
    // they read back verbatim.
    EXPECT_TRUE(WritePrivateProfileString("S", "K", "a = b ; c [d]", ini));
    EXPECT_EQ(GetPrivateProfileString("S", "K", "", ini), "a = b ; c [d]");
}

// Several keys go into the file with one replacement, so a process killed meanwhile leaves
// the old file or the new one; the file reads as if they had been written one by one.
TEST(IniFile, SeveralKeysAreWrittenWithOneReplacementInTheUsualForm)
{
    Sandbox box;
    const std::string before = "; kept\n[OTHER]\nA=1\n\n[BOOTCREST]\nNORMAL_TOP=7\n";
    box.write("one.ini", before);
    box.write("many.ini", before);
    const std::vector<ProfileEntry> entries = {{"BOOTCREST", "SPLITTER1_COLUMN", "250"},
                                               {"bootcrest", "normal_top", "-3"},
                                               {"NEW", "KEY", "x y"},
                                               {"OTHER", "B", ""}};
    // one.ini gets the entries one call at a time and serves as the reference the batched file
    // must equal.
    for (const ProfileEntry& e : entries)
        ASSERT_TRUE(WritePrivateProfileString(e.section, e.key, e.value, box.path("one.ini")));
    // Created after one.ini is written, so only the batched write's replacements are counted.
    RenameCounter renames(box.dir());
    ASSERT_TRUE(renames.watching());
    ASSERT_TRUE(WritePrivateProfileStrings(entries, box.path("many.ini")));
    // Four entries, one replacement.
    EXPECT_EQ(renames.count("many.ini"), 1);
    EXPECT_EQ(box.read("many.ini"), box.read("one.ini"));

    // One value with a line break: none of them is written.
    EXPECT_FALSE(WritePrivateProfileStrings({{"BOOTCREST", "A", "1"}, {"BOOTCREST", "B", "2\n[X]"}},
                                            box.path("many.ini")));
    EXPECT_EQ(box.read("many.ini"), box.read("one.ini"));
    // The count stays 1, so the refused batch replaced nothing at all.
    EXPECT_EQ(renames.count("many.ini"), 1);
}
