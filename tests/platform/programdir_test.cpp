// Which folder each kind of state goes to: the program directory when it may be written,
// else the XDG base directories, with their defaults when a variable is unset or relative.

#include "platform/programdir.h"

#include "support/sandbox.h"

#include <gtest/gtest.h>

namespace {

using platform::StateKind;
using platform::XdgVariables;

const XdgVariables kAllSet{"/home/u", "/cfg", "/data", "/cache", "/run/user/1000"};
const XdgVariables kNoneSet{"/home/u", "", "", "", ""};
const XdgVariables kRelative{"/home/u", "cfg", "./data", "cache", "run"};
const XdgVariables kCacheOnly{"/home/u", "", "", "/cache", ""};

struct Case {
    const char* what;
    bool portable;
    XdgVariables xdg;
    StateKind kind;
    const char* expected;
};

const Case kCases[] = {
    {"portable settings", true, kAllSet, StateKind::Settings, "/opt/bc"},
    {"portable data", true, kAllSet, StateKind::Data, "/opt/bc"},
    {"portable work", true, kAllSet, StateKind::Work, "/opt/bc/utility"},
    {"portable measure", true, kAllSet, StateKind::Measure, "/opt/bc"},
    {"set settings", false, kAllSet, StateKind::Settings, "/cfg/bootcrest"},
    {"set data", false, kAllSet, StateKind::Data, "/data/bootcrest"},
    {"set work", false, kAllSet, StateKind::Work, "/run/user/1000/bootcrest"},
    {"set measure", false, kAllSet, StateKind::Measure, "/run/user/1000/bootcrest"},
    {"unset settings", false, kNoneSet, StateKind::Settings, "/home/u/.config/bootcrest"},
    {"unset data", false, kNoneSet, StateKind::Data, "/home/u/.local/share/bootcrest"},
    {"unset work", false, kNoneSet, StateKind::Work, "/home/u/.cache/bootcrest"},
    {"unset measure", false, kNoneSet, StateKind::Measure, "/home/u/.cache/bootcrest"},
    {"relative settings", false, kRelative, StateKind::Settings, "/home/u/.config/bootcrest"},
    {"relative data", false, kRelative, StateKind::Data, "/home/u/.local/share/bootcrest"},
    {"relative work", false, kRelative, StateKind::Work, "/home/u/.cache/bootcrest"},
    {"no runtime dir work", false, kCacheOnly, StateKind::Work, "/cache/bootcrest"},
};

class StateDirFor : public ::testing::TestWithParam<Case> {};

TEST_P(StateDirFor, ChoosesTheFolderForTheKind)
{
    const Case& c = GetParam();
    EXPECT_EQ(platform::StateDirFor(c.kind, "/opt/bc", c.portable, c.xdg), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Kinds, StateDirFor, ::testing::ValuesIn(kCases));

} // namespace

// A writable folder is a portable program's unless it was installed; a missing one stays
// portable (its errors are the program directory's own). The installed marker holds even for
// a user who may write the folder, such as root.
TEST(IsPortableDir, AWritableFolderUnlessInstalled)
{
    Sandbox box;
    box.mkdir("portable");
    box.mkdir("installed");
    box.write(std::string("installed/") + platform::kInstalledMarker, "installed\n");
    EXPECT_TRUE(platform::IsPortableDir(box.path("portable")));
    EXPECT_FALSE(platform::IsPortableDir(box.path("installed")));
    EXPECT_TRUE(platform::IsPortableDir(box.path("missing")));
}
