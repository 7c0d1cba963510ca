// Item ID lists: sizes, concatenation, comparison and display-name replies.

#include "browserfixture.h"

#include "browser/idlist.h"
#include "browser/shellfolder.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Every list ends with an item whose two-byte count is zero.
const std::string kTerminator(2, '\0');

TEST(IdListSize, CountsEveryItemAndTheTerminator)
{
    // A null list counts 0 bytes and a lone terminator 2. One item with 18 data bytes has count
    // 20, plus 2 gives 22. Items of 12 and 18 bytes give 14 + 20 + 2 = 36, and NextIdItem steps
    // past the first 14 bytes to the item of count 20.
    EXPECT_EQ(IdListSize(nullptr), 0u);
    EXPECT_EQ(IdListSize(ListOf(kTerminator).get()), 2u);
    IdListPtr one = ListOf(ItemBytes(std::string(18, 'a')) + kTerminator);
    EXPECT_EQ(IdListSize(one.get()), 22u);
    IdListPtr two =
        ListOf(ItemBytes(std::string(12, 'a')) + ItemBytes(std::string(18, 'b')) + kTerminator);
    EXPECT_EQ(IdListSize(two.get()), 36u);
    EXPECT_EQ(ItemCb(NextIdItem(two.get())), 20u);
}

// When firstGiven is false, the first list passed is null and first is ignored.
struct ConcatCase {
    const char* name;
    bool firstGiven;
    std::string first;
    std::string second;
    std::string expected;
};

class ConcatIdListsTest : public ::testing::TestWithParam<ConcatCase> {};

TEST_P(ConcatIdListsTest, JoinsTheItemsOfBothLists)
{
    const ConcatCase& c = GetParam();
    IdListPtr first = c.firstGiven ? ListOf(c.first) : nullptr;
    IdListPtr second = ListOf(c.second);
    // joined takes ownership of the new list that ConcatIdLists returns.
    IdListPtr joined(ConcatIdLists(first.get(), second.get()));
    ASSERT_TRUE(joined);
    EXPECT_EQ(IdListBytes(joined.get()), c.expected);
    // Even when the first list adds nothing, the result must be a new block rather than the second
    // list handed back.
    EXPECT_NE(joined.get(), second.get());
}

// kA is a single item with count 7, kB one with count 5, and kX two items; none carries a
// terminator.
const std::string kA = ItemBytes("alpha");
const std::string kB = ItemBytes("bee");
const std::string kX = ItemBytes("x-ray") + ItemBytes("yankee");

// A null or empty first list gives the second list's bytes. An empty second list gives the first
// list's items. Otherwise the first list's items come before the second list's, with only one
// terminator at the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConcatIdListsTest,
    ::testing::Values(ConcatCase{"NoFirst", false, "", kX + kTerminator, kX + kTerminator},
                      ConcatCase{"EmptyFirst", true, kTerminator, kX + kTerminator,
                                 kX + kTerminator},
                      ConcatCase{"EmptySecond", true, kA + kTerminator, kTerminator,
                                 kA + kTerminator},
                      ConcatCase{"ParentAndChild", true, kA + kB + kTerminator, kX + kTerminator,
                                 kA + kB + kX + kTerminator}),
    [](const ::testing::TestParamInfo<ConcatCase>& c) { return c.param.name; });

TEST(SameIdItem, ComparesFirstItemsByteForByte)
{
    // Only the first item is compared, count included. Two terminators match, and trailing items
    // such as "zz" are ignored.
    EXPECT_TRUE(SameIdItem(ListOf(kTerminator).get(), ListOf(kTerminator).get()));
    EXPECT_TRUE(SameIdItem(ListOf(ItemBytes("abcd") + kTerminator).get(),
                           ListOf(ItemBytes("abcd") + ItemBytes("zz") + kTerminator).get()));
    EXPECT_FALSE(SameIdItem(ListOf(ItemBytes("abcd") + kTerminator).get(),
                            ListOf(ItemBytes("abce") + kTerminator).get()));
    // Same opening bytes, but the counts differ.
    EXPECT_FALSE(SameIdItem(ListOf(ItemBytes("abcd") + kTerminator).get(),
                            ListOf(ItemBytes("abcdef") + kTerminator).get()));
    EXPECT_FALSE(SameIdItem(ListOf(ItemBytes("abcd") + kTerminator).get(),
                            ListOf(kTerminator).get()));
}

TEST(CopyIdItem, CopiesTheItemWithItsTerminator)
{
    IdListPtr one = ListOf(kA + kTerminator);
    // Only the first item is copied, plus a new terminator; with a one-item list the copy equals
    // the input byte for byte.
    IdListPtr copy(CopyIdItem(SHGetMalloc(), one.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(IdListBytes(copy.get()), kA + kTerminator);
}

TEST(ShellAllocZeroed, GivesZeroedMemory)
{
    // All 64 bytes must read zero; the block is held in an IdListPtr so it is released with the
    // test.
    IdListPtr block(static_cast<LPITEMIDLIST>(ShellAllocZeroed(64)));
    ASSERT_TRUE(block);
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.get());
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(bytes[i], 0);
}

// A folder that answers every display-name request with a prepared reply.
class CReplyFolder : public IShellFolder {
public:
    // The HRESULT returned after the reply has been filled in, so a failure can come with a
    // well-formed reply.
    HRESULT m_result = S_OK;
    // Which STRRET member is filled: pOleStr for STRRET_WSTR, uOffset for STRRET_OFFSET, cStr for
    // any other value, including kinds that do not exist.
    std::uint32_t m_type = STRRET_CSTR;
    std::string m_text;
    std::uint32_t m_offset = 0;

    // Only GetDisplayNameOf is used by these tests; every other method just fails.
    HRESULT EnumObjects(std::uint32_t, std::unique_ptr<IEnumIDList>*) override { return E_FAIL; }
    HRESULT GetAttributesOf(LPCITEMIDLIST, std::uint32_t*) override { return E_FAIL; }
    HRESULT BindToObject(LPCITEMIDLIST, ShellFolderPtr*) override { return E_FAIL; }
    HRESULT CompareIDs(int, LPCITEMIDLIST, LPCITEMIDLIST) override { return E_FAIL; }
    HRESULT GetDisplayNameOf(LPCITEMIDLIST, std::uint32_t, STRRET* out) override
    {
        out->uType = m_type;
        if (m_type == STRRET_WSTR) {
            QString wide = QString::fromStdString(m_text);
            // One extra zeroed UTF-16 unit is allocated and only the text's units are copied over,
            // so the string ends with a zero unit.
            auto* text = static_cast<char16_t*>(
                ShellAllocZeroed((static_cast<std::size_t>(wide.size()) + 1) * 2));
            std::memcpy(text, wide.utf16(), static_cast<std::size_t>(wide.size()) * 2);
            out->pOleStr = text;
        } else if (m_type == STRRET_OFFSET) {
            out->uOffset = m_offset;
        } else {
            // At most one byte less than cStr holds is copied.
            std::strncpy(out->cStr, m_text.c_str(), sizeof out->cStr - 1);
        }
        return m_result;
    }
};

TEST(GetDisplayNameText, ConvertsEachReplyKind)
{
    CReplyFolder folder;
    // After the two-byte count, the item data is one byte 0x05, then "logo.bmp" and a NUL, so the
    // name starts at byte 3 of the item; that is the offset given below.
    IdListPtr item = ListOf(ItemBytes(std::string("\x05", 1) + "logo.bmp" + '\0') + kTerminator);
    char out[kNameBufferSize];

    folder.m_type = STRRET_WSTR;
    // UTF-8 for "Café": it goes through UTF-16 in the reply and must come back as the same UTF-8
    // bytes.
    folder.m_text = "Caf\xC3\xA9";
    ASSERT_TRUE(GetDisplayNameText(&folder, item.get(), SHGDN_NORMAL, out));
    EXPECT_STREQ(out, "Caf\xC3\xA9");

    folder.m_type = STRRET_CSTR;
    folder.m_text = "in the reply";
    ASSERT_TRUE(GetDisplayNameText(&folder, item.get(), SHGDN_NORMAL, out));
    EXPECT_STREQ(out, "in the reply");

    // The offset points into the item's own list, whatever else the reply holds.
    folder.m_type = STRRET_OFFSET;
    folder.m_offset = 3;
    ASSERT_TRUE(GetDisplayNameText(&folder, item.get(), SHGDN_NORMAL, out));
    EXPECT_STREQ(out, "logo.bmp");
}

TEST(GetDisplayNameText, FailureLeavesTheBufferAsItWas)
{
    CReplyFolder folder;
    IdListPtr item = ListOf(ItemBytes("abc") + kTerminator);
    char out[kNameBufferSize] = "untouched";

    // A failing HRESULT, an unknown reply kind, and an offset past the item each return false and
    // write nothing to out.
    folder.m_result = E_FAIL;
    EXPECT_FALSE(GetDisplayNameText(&folder, item.get(), SHGDN_NORMAL, out));
    EXPECT_STREQ(out, "untouched");

    folder.m_result = S_OK;
    folder.m_type = 7; // no such reply kind
    EXPECT_FALSE(GetDisplayNameText(&folder, item.get(), SHGDN_NORMAL, out));
    EXPECT_STREQ(out, "untouched");

    // An offset outside the item is never read.
    folder.m_type = STRRET_OFFSET;
    // The item "abc" is only 5 bytes long, so offset 400 lies well outside it.
    folder.m_offset = 400;
    EXPECT_FALSE(GetDisplayNameText(&folder, item.get(), SHGDN_NORMAL, out));
    EXPECT_STREQ(out, "untouched");
}

TEST(GetDisplayNameText, CutsLongNamesTo255Bytes)
{
    CReplyFolder folder;
    IdListPtr item = ListOf(ItemBytes("abc") + kTerminator);
    char out[kNameBufferSize];

    folder.m_type = STRRET_WSTR;
    // 300 ASCII characters come back as exactly the first 255 bytes.
    folder.m_text = std::string(300, 'n');
    ASSERT_TRUE(GetDisplayNameText(&folder, item.get(), SHGDN_NORMAL, out));
    EXPECT_EQ(std::string(out), std::string(255, 'n'));

    // A two-byte character that would straddle the cut is left out whole.
    folder.m_type = STRRET_CSTR;
    // Cutting at 255 bytes would keep only the first byte of the two-byte é, so the cut falls back
    // to the 254 'n's.
    folder.m_text = std::string(254, 'n') + "\xC3\xA9" + "tail";
    ASSERT_TRUE(GetDisplayNameText(&folder, item.get(), SHGDN_NORMAL, out));
    EXPECT_EQ(std::string(out), std::string(254, 'n'));
}

TEST(PathToIdList, RefusesAPathLongerThanTheParseBuffer)
{
    // The path is one character longer than kParseBufferChars, and PathToIdList returns null for
    // it.
    std::string longPath = "/" + std::string(kParseBufferChars, 'p');
    EXPECT_EQ(PathToIdList(longPath), nullptr);
}

} // namespace
