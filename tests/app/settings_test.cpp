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
    EXPECT_FALSE(box.exists("Bootcrest.INI"));
}

TEST(Settings, WritesGoToTheProgramDirectorysFile)
{
    Sandbox box;
    settings::Write(settings::NORMAL_LEFT, -12);
    settings::Write(settings::LAST, "/home/user/My Logos");
    EXPECT_EQ(box.read("Bootcrest.INI"),
              "[BOOTCREST]\nNORMAL_LEFT=-12\nLAST=/home/user/My Logos\n");
    EXPECT_EQ(settings::Read(settings::NORMAL_LEFT), -12);
    EXPECT_EQ(settings::Read(settings::LAST), "/home/user/My Logos");
}

TEST(Settings, HandAddedHelpKeyIsRead)
{
    Sandbox box;
    box.write("Bootcrest.INI", "[Bootcrest]\nhelp=DOC/INDEX.HTM\n");
    EXPECT_EQ(settings::Read(settings::HELP), "DOC/INDEX.HTM");
}
