/*
 * Checks that a new CLogoDoc starts with no panes and the default title, that the registered
 * clipboard format name stays the same when another document is built, and that a dragged file
 * path travels in a 256-byte block that is read back only when it holds a nul-terminated absolute
 * path.
 */
#include "app/logodoc.h"

#include <gtest/gtest.h>

TEST(LogoDoc, PanesAreNullUntilTheyExistAndTheFormatIsRegisteredOnce)
{
    CLogoDoc first;
    EXPECT_EQ(first.m_pBmpView, nullptr);
    EXPECT_EQ(first.m_pTreeView, nullptr);
    EXPECT_EQ(first.m_pListView, nullptr);
    EXPECT_EQ(first.m_pLogoList, nullptr);
    EXPECT_EQ(first.GetTitle(), QStringLiteral("Untitled"));
    // The name is copied before a second document exists, so the later comparison shows that
    // building another document leaves the format unchanged.
    const QString format = g_cfLogo;
    EXPECT_EQ(format, QStringLiteral("application/x-bootcrest-format"));
    CLogoDoc second;
    EXPECT_EQ(g_cfLogo, format);
}

TEST(LogoDragBlock, HoldsThePathNulTerminatedIn256Bytes)
{
    auto block = MakeLogoDragBlock("/home/u/logo.bmp");
    ASSERT_TRUE(block);
    EXPECT_EQ(block->size(), 256);
    EXPECT_EQ(ReadLogoDragBlock(*block), std::string("/home/u/logo.bmp"));

    // A slash plus 254 letters is 255 characters, so with its terminator it fills all 256 bytes
    // and one more character cannot fit.
    std::string longest = "/" + std::string(254, 'a');
    ASSERT_TRUE(MakeLogoDragBlock(longest));
    EXPECT_EQ(ReadLogoDragBlock(*MakeLogoDragBlock(longest)), longest);
    EXPECT_FALSE(MakeLogoDragBlock(longest + "b")) << "a path that does not fit is refused";
}

TEST(LogoDragBlock, ForeignBlocksAreRejected)
{
    EXPECT_FALSE(ReadLogoDragBlock(QByteArray("/short")));
    EXPECT_FALSE(ReadLogoDragBlock(QByteArray(256, 'x'))) << "no terminator";
    EXPECT_FALSE(ReadLogoDragBlock(QByteArray(256, '\0'))) << "empty path";
    QByteArray relative(256, '\0');
    // A block with a terminator but a path without a leading slash is still refused.
    relative.replace(0, 5, "a.bmp");
    EXPECT_FALSE(ReadLogoDragBlock(relative));
}
