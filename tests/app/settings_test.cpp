/*
 * Exercises the settings store kept in Bootcrest.INI inside a sandboxed program directory. It
 * covers the defaults returned when no file exists, the exact text a write produces, a
 * hand-written section and key in other letter case, paths longer than any fixed buffer, and the
 * refusal of values that hold a carriage return or line feed.
 */
#include "app/settings.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>

TEST(Settings, DefaultsWithoutAFile)
{
    Sandbox box;
    EXPECT_EQ(settings::Read(settings::WINDOW_FLAG), 2);
    EXPECT_EQ(settings::Read(settings::NORMAL_RIGHT), 600);
    EXPECT_EQ(settings::Read(settings::NORMAL_BOTTOM), 400);
    EXPECT_EQ(settings::Read(settings::WINDOW_SHOW), 1);
    EXPECT_EQ(settings::Read(settings::SPLITTER1_COLUMN), 250);
    EXPECT_EQ(settings::Read(settings::SPLITTER2_ROW), 400);
    EXPECT_EQ(settings::Read(settings::SPLITTER3_ROW), 400);
    EXPECT_EQ(settings::Read(settings::LAST), "/");
    EXPECT_EQ(settings::Read(settings::HELP), "HELP/LOGO.HTML");
    // Reading the defaults must not create the file.
    EXPECT_FALSE(box.exists("Bootcrest.INI"));
}

TEST(Settings, WritesGoToTheProgramDirectorysFile)
{
    Sandbox box;
    settings::Write(settings::NORMAL_LEFT, -12);
    settings::Write(settings::LAST, "/home/user/My Logos");
    // The file holds only the keys written, in the order written, under one upper-case section.
    EXPECT_EQ(box.read("Bootcrest.INI"),
              "[BOOTCREST]\nNORMAL_LEFT=-12\nLAST=/home/user/My Logos\n");
    EXPECT_EQ(settings::Read(settings::NORMAL_LEFT), -12);
    EXPECT_EQ(settings::Read(settings::LAST), "/home/user/My Logos");
}

TEST(Settings, HandAddedHelpKeyIsRead)
{
    Sandbox box;
    box.write("Bootcrest.INI", "[Bootcrest]\nhelp=DOC/INDEX.HTM\n");
    // The mixed-case section and lower-case key written by hand still answer a read of HELP.
    EXPECT_EQ(settings::Read(settings::HELP), "DOC/INDEX.HTM");
}

// A path is read whole: cut to a buffer's length it would name another file.
TEST(Settings, LongPathsAreNeverCut)
{
    Sandbox box;
    // The prefix, 300 letters and the suffix give a path of 5 + 300 + 10 = 315 characters.
    const std::string help = "HELP/" + std::string(300, 'h') + "/LOGO.HTML";
    box.write("Bootcrest.INI", "[BOOTCREST]\nHELP=" + help + "\n");
    EXPECT_EQ(settings::Read(settings::HELP), help);
    // One slash and 600 letters make a 601-character folder path that must come back whole.
    const std::string last = "/" + std::string(600, 'l');
    EXPECT_TRUE(settings::Write(settings::LAST, last));
    EXPECT_EQ(settings::Read(settings::LAST), last);
}

// A folder name with a line break would add lines and keys to the file: it is not written,
// and the caller learns so.
TEST(Settings, ValueWithALineBreakIsNotWritten)
{
    Sandbox box;
    ASSERT_TRUE(settings::Write(settings::LAST, "/home/user"));
    const std::string before = box.read("Bootcrest.INI");
    // The values hold an embedded line feed, a bare carriage return and a trailing line feed; each
    // must be refused and leave the file byte for byte as it was.
    for (const char* value : {"/tmp/x\n[BOOTCREST]\nHELP=/etc/passwd", "/tmp/y\rHELP=z", "/tmp/\n"}) {
        EXPECT_FALSE(settings::Write(settings::LAST, value)) << value;
        EXPECT_EQ(box.read("Bootcrest.INI"), before);
    }
    // The HELP line smuggled inside the first value never reached the file, so HELP still reads
    // its default.
    EXPECT_EQ(settings::Read(settings::LAST), "/home/user");
    EXPECT_EQ(settings::Read(settings::HELP), "HELP/LOGO.HTML");
}
