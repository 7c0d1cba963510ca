#include "app/boardinfo.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

struct BoardCase {
    const char* name;
    int version, biosType, code, kb;
    bool accepted;
    int logoSpace;          // when accepted
    const char* boardsense; // the board query's own box, when refused
};

class BoardQuery : public ::testing::TestWithParam<BoardCase> {};

} // namespace

TEST_P(BoardQuery, JudgesTheBlockTheLibraryFills)
{
    const BoardCase& c = GetParam();
    Sandbox box;
    box.writeBoard(c.version, c.biosType, c.code, c.kb);
    BoxRecorder boxes;
    g_logoSpace = 71680;
    EXPECT_EQ(QueryBoardInfo(), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(g_logoSpace, c.logoSpace);
        EXPECT_TRUE(boxes.lines().isEmpty());
    } else {
        ASSERT_EQ(boxes.lines().size(), 1);
        EXPECT_EQ(boxes.lines()[0], QString::fromLatin1(c.boardsense));
        EXPECT_EQ(boxes.boxes()[0].icon, platform::MbIcon::None);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardQuery,
    ::testing::Values(
        BoardCase{"Version160", 160, 1, 6, 0, true, 71680, nullptr},
        BoardCase{"Version191", 191, 1, 1, 0, true, 40960, nullptr},
        BoardCase{"Version159", 159, 1, 6, 0, false, 0, "Boardsense: Boardsense Version not support"},
        BoardCase{"Version192", 192, 1, 6, 0, false, 0, "Boardsense: Boardsense Version not support"},
        BoardCase{"VersionTestedBeforeType", 200, 0, 6, 0, false, 0,
                  "Boardsense: Boardsense Version not support"},
        BoardCase{"NotAward", 0xB3, 0, 6, 0, false, 0, "Boardsense: Not AWARD BIOS"},
        BoardCase{"HighNibbleIgnored", 0xB3, 1, 0x37, 0, true, 81920, nullptr},
        BoardCase{"CodeZeroBelow179", 178, 1, 0, 200, true, 0, nullptr},
        BoardCase{"CodeZeroFrom179", 179, 1, 0, 200, true, 204800, nullptr},
        BoardCase{"Code15", 0xB3, 1, 15, 0, true, 163840, nullptr}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(BoardQuery, MissingLibraryOrSymbolFailsWithoutABox)
{
    Sandbox box;
    BoxRecorder boxes;
    EXPECT_FALSE(QueryBoardInfo());
    box.write("Probekit.dll", "not a shared object");
    EXPECT_FALSE(QueryBoardInfo());
    // A real shared object without GetHWInfo: the C library will do.
    box.write("Probekit.dll", "");
    QFile::remove(QString::fromStdString(box.path("Probekit.dll")));
    QFile::link(QStringLiteral("/lib/x86_64-linux-gnu/libm.so.6"),
                QString::fromStdString(box.path("Probekit.dll")));
    EXPECT_FALSE(QueryBoardInfo());
    EXPECT_TRUE(boxes.lines().isEmpty());
}

TEST(BoardQuery, JudgeReadsOnlyItsFourBytes)
{
    std::uint8_t block[kBoardInfoSize];
    std::fill(std::begin(block), std::end(block), 0xEE);
    block[kServiceVersionOffset] = 0xB3;
    block[kBiosTypeOffset] = 1;
    block[kLogoSpaceCodeOffset] = 0xF2; // code 2
    int space = -1;
    EXPECT_EQ(JudgeBoardInfo(block, &space), BoardVerdict::Accepted);
    EXPECT_EQ(space, 45 * 1024);
}
