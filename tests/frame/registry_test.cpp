// The registry module and ReadRegistryString: Registry.INI first, then the desktop's facts.

#include "platform/registry.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>

using platform::HKey;

// A value name missing from a present key and a key missing altogether both give false, and
// neither call touches the buffer.
TEST(Registry, AMissingValueGivesFalseAndLeavesTheBuffer)
{
    Sandbox box;
    box.write("Registry.INI", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\nother=sz:x\n");
    std::string buffer = "kept";
    EXPECT_FALSE(ReadRegistryString(HKey::LocalMachine, "SOFTWARE\\Test", "value", buffer));
    EXPECT_FALSE(ReadRegistryString(HKey::LocalMachine, "SOFTWARE\\Nothing", "value", buffer));
    EXPECT_EQ(buffer, "kept");
}

// A dword value counts as found, so the call gives true but leaves the buffer alone; the raw query
// still finds it with the key in lowercase and the name in uppercase, and 0x10 comes back as 16.
TEST(Registry, AValueThatIsNotAStringGivesTrueAndLeavesTheBuffer)
{
    Sandbox box;
    box.write("Registry.INI", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\nvalue=dword:0x10\n");
    std::string buffer = "kept";
    EXPECT_TRUE(ReadRegistryString(HKey::LocalMachine, "SOFTWARE\\Test", "value", buffer));
    EXPECT_EQ(buffer, "kept");
    auto value = platform::RegQueryValue(HKey::LocalMachine, "software\\test", "VALUE");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, platform::RegType::Dword);
    EXPECT_EQ(value->dword, 16u);
}

TEST(Registry, AStringIsCopied)
{
    Sandbox box;
    // "@" holds the default value, which is read with an empty name; a value with no type prefix
    // reads as the text as written.
    box.write("Registry.INI", "[HKEY_CLASSES_ROOT\\Test]\n@=sz:default text\nplain=no prefix\n");
    std::string buffer;
    EXPECT_TRUE(ReadRegistryString(HKey::ClassesRoot, "Test", "", buffer));
    EXPECT_EQ(buffer, "default text");
    EXPECT_TRUE(ReadRegistryString(HKey::ClassesRoot, "Test", "plain", buffer));
    EXPECT_EQ(buffer, "no prefix");
}

// With no Registry.INI, .bmp still reads as image/bmp; a none-typed entry in the file hides that
// fact and gives false.
TEST(Registry, TheBmpTypeIsAFactThatTheFileCanOverride)
{
    Sandbox box;
    std::string buffer;
    EXPECT_TRUE(ReadRegistryString(HKey::ClassesRoot, ".bmp", "", buffer));
    EXPECT_EQ(buffer, "image/bmp");
    box.write("Registry.INI", "[HKEY_CLASSES_ROOT\\.bmp]\n@=none:\n");
    buffer = "kept";
    EXPECT_FALSE(ReadRegistryString(HKey::ClassesRoot, ".bmp", "", buffer));
    EXPECT_EQ(buffer, "kept");
}
