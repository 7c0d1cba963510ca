// Finding the bitmap editor: Exec lines, registered commands and the fallback.

#include "browserfixture.h"

#include "browser/editor.h"
#include "support/sandbox.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using Words = std::vector<std::string>;

// One table row: the test name used by the naming lambda, an Exec line and the words SplitExecLine
// should give.
struct ExecCase {
    const char* name;
    std::string exec;
    Words words;
};

class SplitExecLineTest : public ::testing::TestWithParam<ExecCase> {};

TEST_P(SplitExecLineTest, SplitsByTheDesktopEntryRules)
{
    // ASSERT_TRUE stops the case before dereferencing, so a refused line fails cleanly instead of
    // being read.
    auto words = SplitExecLine(GetParam().exec);
    ASSERT_TRUE(words);
    EXPECT_EQ(*words, GetParam().words);
}

// Field codes (%U, %F, %i, %c, %k) are dropped, %% becomes a literal %, and inside quotes
// backslash escapes ", $ and \. A \s becomes a space before the words are split, so an unquoted
// a\sb gives two words. Shell characters stay plain words, and an empty line gives no words.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitExecLineTest,
    ::testing::Values(
        ExecCase{"Plain", "kolourpaint %U", {"kolourpaint"}},
        ExecCase{"QuotedProgramAndArgument", R"("/opt/My Paint/paint" "%f")",
                 {"/opt/My Paint/paint", "%f"}},
        ExecCase{"FieldCodesDropped", "gimp-2.10 --new %F %i %c %k", {"gimp-2.10", "--new"}},
        ExecCase{"PercentLiteral", "tool 100%% %u", {"tool", "100%"}},
        ExecCase{"EscapesInsideQuotes", R"("a \"b\" \$c \\d")", {R"(a "b" $c \d)"}},
        ExecCase{"StringEscapes", R"("/opt/paint\sbox/run" -x a\sb)", {"/opt/paint box/run", "-x", "a", "b"}},
        ExecCase{"ShellCharactersStayText", "paint ; rm -rf ~ $(id)",
                 {"paint", ";", "rm", "-rf", "~", "$(id)"}},
        ExecCase{"Empty", "", {}}),
    [](const ::testing::TestParamInfo<ExecCase>& c) { return c.param.name; });

// An unclosed quote is refused as a whole rather than split by guesswork.
TEST(SplitExecLine, UnclosedQuoteIsRefused)
{
    EXPECT_FALSE(SplitExecLine(R"("/usr/bin/paint %f)"));
}

struct CommandCase {
    const char* name;
    std::string command;
    std::string program;
};

class ProgramFromCommandTest : public ::testing::TestWithParam<CommandCase> {};

// ProgramFromCommand returns the first word with its quotes removed and its case kept; a command
// that is only field codes gives an empty string.
TEST_P(ProgramFromCommandTest, TakesTheFirstWord)
{
    EXPECT_EQ(ProgramFromCommand(GetParam().command), GetParam().program);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramFromCommandTest,
    ::testing::Values(
        CommandCase{"QuotedProgram", R"("/opt/Paint Tools/Paint" "%1")", "/opt/Paint Tools/Paint"},
        CommandCase{"UnquotedWithFieldCode", "/usr/bin/pinta %f", "/usr/bin/pinta"},
        CommandCase{"ArgumentsDropped", "/opt/tools/paint /e", "/opt/tools/paint"},
        CommandCase{"CaseKept", "/opt/Tools/Paint.EXE", "/opt/Tools/Paint.EXE"},
        CommandCase{"NothingButFieldCodes", "%f", ""}),
    [](const ::testing::TestParamInfo<CommandCase>& c) { return c.param.name; });

// The .bmp key names the class Paint.Picture, and that class registers both edit and open
// commands; edit must win, and only the program word is returned.
TEST(FindBitmapEditor, EditVerbComesBeforeOpen)
{
    Sandbox sandbox;
    sandbox.write("Registry.INI",
                  "[HKEY_CLASSES_ROOT\\.bmp]\n@=sz:Paint.Picture\n"
                  "[HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\edit\\command]\n@=/opt/edit %f\n"
                  "[HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\open\\command]\n@=/opt/open %f\n");
    EXPECT_EQ(FindBitmapEditor(), "/opt/edit");
}

TEST(FindBitmapEditor, OpenVerbWhenThereIsNoEdit)
{
    Sandbox sandbox;
    sandbox.write("Registry.INI",
                  "[HKEY_CLASSES_ROOT\\.bmp]\n@=sz:Paint.Picture\n"
                  "[HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\open\\command]\n"
                  "@=\"/opt/My Paint/paint\" --edit %f\n");
    // The quoted program path keeps its space, and the --edit argument and %f are dropped.
    EXPECT_EQ(FindBitmapEditor(), "/opt/My Paint/paint");
}

TEST(FindBitmapEditor, ACommonEditorOnPathWhenNothingIsRegistered)
{
    Sandbox sandbox;
    // The test's XDG folders hold no default application for image/bmp.
    sandbox.write("Registry.INI", "[HKEY_CLASSES_ROOT\\.bmp]\n@=sz:Nothing.Here\n");
    // PATH is narrowed to the sandbox's empty bin folder and put back at the end. EXPECT is used
    // rather than ASSERT, so the restore line still runs when a check fails.
    const QByteArray path = qgetenv("PATH");
    const std::string bin = sandbox.path("bin");
    qputenv("PATH", QByteArray::fromStdString(bin));
    // None on PATH: nothing is made up.
    EXPECT_EQ(FindBitmapEditor(), "");
    // The earlier of the common editors wins, wherever on PATH it is.
    for (const char* name : {"gimp", "pinta"}) {
        // Both gimp and pinta are made, yet pinta is expected, so the fixed order of common
        // editors decides and not which file is written first.
        const std::string file = sandbox.write(std::string("bin/") + name, "#!/bin/sh\n");
        // The owner's execute bit is set because a plain file is reported as not an executable
        // program.
        QFile::setPermissions(QString::fromStdString(file),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    EXPECT_EQ(FindBitmapEditor(), bin + "/pinta");
    qputenv("PATH", path);
}

TEST(FindBitmapEditor, BareProgramNameIsLookedUpOnPath)
{
    Sandbox sandbox;
    sandbox.write("Registry.INI",
                  "[HKEY_CLASSES_ROOT\\.bmp]\n@=sz:P\n"
                  "[HKEY_CLASSES_ROOT\\P\\shell\\open\\command]\n@=sh %f\n");
    // The registered command holds only the bare name sh, so the result must be its absolute path
    // on PATH; the folder varies by system, so only the leading '/' and the "/sh" ending are
    // checked.
    std::string program = FindBitmapEditor();
    EXPECT_EQ(program.front(), '/');
    EXPECT_TRUE(program.ends_with("/sh"));
}


TEST(EditorArgv, ProgramAndTheCanonicalPath)
{
    TempTree tree;
    std::string file = tree.write("pics/logo.bmp");
    // An existing file is passed canonicalised, with the ".." step removed; a missing file is
    // passed exactly as given.
    EXPECT_EQ(EditorArgv("/opt/paint", tree.path("pics/../pics/logo.bmp")),
              (Words{"/opt/paint", file}));
    EXPECT_EQ(EditorArgv("/opt/paint", tree.path("missing.bmp")),
              (Words{"/opt/paint", tree.path("missing.bmp")}));
}

} // namespace
