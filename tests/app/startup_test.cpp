/*
 * Drives CLogoApp start-up in the test process against a sandboxed program directory, while
 * BoxRecorder captures every message box so each test can check which boxes appear, in what order
 * and with which icon. TestEnvironment points the reboot marker and the single-instance folder
 * into the sandbox and turns the splash off. The tests cover a supported board, refusals, a
 * pending reboot, a second copy, a marker that cannot be made and a document that cannot be
 * opened. Each app is ended with ExitInstance, and one test shows that a new copy starts once the
 * first has ended.
 */
#include "app/boardinfo.h"
#include "app/logoapp.h"
#include "app/logodoc.h"
#include "app/settings.h"
#include "frame/mainframe.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"
#include "toolfixture.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

CLogoApp::Environment TestEnvironment(const Sandbox& box)
{
    CLogoApp::Environment env;
    // The reboot marker is looked for inside the sandbox's run folder, so a test can make a reboot
    // pending by writing that file.
    env.rebootMarker = box.path("run/KEY.FLG");
    env.instanceFolder = box.path("run");
    env.showSplash = false;
    // The run folder is created before the app starts; one test then swaps instanceFolder for a
    // folder that does not exist.
    box.mkdir("run");
    return env;
}

} // namespace

TEST(StartUp, SupportedBoardOpensTheMainWindow)
{
    Sandbox box;
    box.writeBoard(0xB3, 1, 6);
    BoxRecorder boxes;
    CLogoApp app(TestEnvironment(box));
    // An empty argument list means there is no document file to open.
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_TRUE(boxes.lines().isEmpty()) << boxes.lines().join(QLatin1Char('\n')).toStdString();
    ASSERT_NE(app.mainFrame(), nullptr);
    EXPECT_TRUE(app.mainFrame()->isVisible());
    EXPECT_EQ(app.mainFrame()->windowTitle(), QStringLiteral("Untitled - Bootcrest"));
    // After a successful start these globals hold the figure the test expects and the settings
    // path inside the sandbox's program directory.
    EXPECT_EQ(g_logoSpace, 71680);
    EXPECT_EQ(g_iniPath, box.path("Bootcrest.INI"));
    EXPECT_EQ(app.ExitInstance(0), 0);
}

// An explicit LOGO_FORMAT=BMP on a BIOS that carries the AWBM form is said once, and the
// window opens all the same; the board's own form says nothing.
TEST(StartUp, AnExplicitBmpOnAnAwbmBoardIsWarnedOfOnce)
{
    // Both forms run against the same board and image, so the warning must come from the explicit
    // BMP alone.
    for (const char* format : {"BMP", "AWBM"}) {
        SCOPED_TRACE(format);
        Sandbox box;
        box.writeBoard(0xB3, 1, 6);
        // The format line is appended to the board description the sandbox wrote just before.
        box.write("Board.ini", box.read("Board.ini") + "LOGO_FORMAT=" + format + "\n");
        toolfixture::ImagePlan plan;
        plan.modules = toolfixture::AwbmBoardModules();
        // The image is built from the AWBM board modules, so the BIOS it stands for carries that
        // form.
        toolfixture::WriteBytes(box.path("sample.bin"), toolfixture::MakeImage(plan));
        BoxRecorder boxes;
        CLogoApp app(TestEnvironment(box));
        ASSERT_TRUE(app.InitInstance({}));
        if (format == std::string("BMP")) {
            // Exactly one box is expected, and it uses the exclamation icon, as a warning rather
            // than a refusal.
            ASSERT_EQ(boxes.lines().size(), 1) << boxes.lines().join('\n').toStdString();
            EXPECT_TRUE(boxes.lines()[0].startsWith("Bootcrest: Warning: this BIOS carries the AWBM form"))
                << boxes.lines()[0].toStdString();
            EXPECT_EQ(boxes.boxes()[0].icon, platform::MbIcon::Exclamation);
        } else {
            EXPECT_TRUE(boxes.lines().isEmpty()) << boxes.lines().join('\n').toStdString();
        }
        EXPECT_TRUE(app.mainFrame()->isVisible());
        app.ExitInstance(0);
    }
}

TEST(StartUp, RefusalsShowTheirBoxesInOrder)
{
    // Each case lists its expected boxes in order; without the board library only the final
    // refusal is shown.
    struct Case {
        const char* name;
        int version, biosType;
        bool libraryPresent;
        QStringList expected;
    } cases[] = {
        {"unsupported version", 159, 1, true,
         {"Boardsense: Boardsense Version not support",
          "Bootcrest: Bootcrest can not support your mainboard!"}},
        {"not Award", 0xB3, 2, true,
         {"Boardsense: Not AWARD BIOS", "Bootcrest: Bootcrest can not support your mainboard!"}},
        {"no library", 0xB3, 1, false, {"Bootcrest: Bootcrest can not support your mainboard!"}},
    };
    for (const Case& c : cases) {
        Sandbox box;
        // When libraryPresent is false nothing is written, so no board library or description is
        // found.
        if (c.libraryPresent)
            box.writeBoard(c.version, c.biosType, 6);
        BoxRecorder boxes;
        CLogoApp app(TestEnvironment(box));
        EXPECT_FALSE(app.InitInstance({})) << c.name;
        EXPECT_EQ(boxes.lines(), c.expected) << c.name;
        EXPECT_EQ(app.mainFrame(), nullptr) << c.name;
        // A refused start writes no settings file.
        EXPECT_FALSE(box.exists("Bootcrest.INI")) << c.name;
        app.ExitInstance(1);
    }
}

TEST(StartUp, RefusalBoxesUseTheErrorIcon)
{
    Sandbox box;
    // No board is written here, which is the no-library case, so exactly one box appears and it
    // carries the error icon.
    BoxRecorder boxes;
    CLogoApp app(TestEnvironment(box));
    EXPECT_FALSE(app.InitInstance({}));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].icon, platform::MbIcon::Error);
    app.ExitInstance(1);
}

TEST(StartUp, PendingRebootEndsTheStartUp)
{
    Sandbox box;
    box.writeBoard(0xB3, 1, 6);
    // An empty file at the reboot-marker path is enough to stop the start with one box.
    box.write("run/KEY.FLG", "");
    BoxRecorder boxes;
    CLogoApp app(TestEnvironment(box));
    EXPECT_FALSE(app.InitInstance({}));
    EXPECT_EQ(boxes.lines(), QStringList{"Bootcrest: Please run Bootcrest after reboot!"});
    EXPECT_EQ(app.mainFrame(), nullptr);
    app.ExitInstance(1);
}

TEST(StartUp, SecondCopyEndsSilentlyAndTheFirstIsUnaffected)
{
    Sandbox box;
    box.writeBoard(0xB3, 1, 6);
    BoxRecorder boxes;
    CLogoApp first(TestEnvironment(box));
    ASSERT_TRUE(first.InitInstance({}));
    {
        CLogoApp second(TestEnvironment(box));
        EXPECT_FALSE(second.InitInstance({}));
        // The second copy fails InitInstance yet reports alreadyRunning and shows no box, as the
        // check after the block confirms.
        EXPECT_TRUE(second.alreadyRunning());
        second.ExitInstance(1);
    }
    EXPECT_TRUE(boxes.lines().isEmpty());
    EXPECT_TRUE(first.mainFrame()->isVisible());
    first.ExitInstance(0);

    // Once the first copy has ended, a new one starts.
    CLogoApp third(TestEnvironment(box));
    // A third copy built after the first has ended starts normally.
    EXPECT_TRUE(third.InitInstance({}));
    third.ExitInstance(0);
}

TEST(StartUp, ASecondStartBringsTheFirstWindowToTheFront)
{
    Sandbox box;
    box.writeBoard(0xB3, 1, 6);
    BoxRecorder boxes;
    CLogoApp first(TestEnvironment(box));
    ASSERT_TRUE(first.InitInstance({}));
    // The first window is minimized so the test can see the second start restore and activate it;
    // qWaitFor is needed because window state changes arrive through the event loop.
    first.mainFrame()->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.mainFrame()->isMinimized(); }));
    {
        CLogoApp second(TestEnvironment(box));
        EXPECT_FALSE(second.InitInstance({}));
        second.ExitInstance(1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first.mainFrame()->isMinimized(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.mainFrame()->isActiveWindow(); }));
    EXPECT_TRUE(boxes.lines().isEmpty());
    first.ExitInstance(0);
}

TEST(StartUp, AMarkerThatCannotBeMadeIsReportedAndTheStartGoesOn)
{
    Sandbox box;
    box.writeBoard(0xB3, 1, 6);
    BoxRecorder boxes;
    CLogoApp::Environment env = TestEnvironment(box);
    // A folder that does not exist means the PreventSecondInstance marker cannot be made; the app
    // says so in one box and still opens its window.
    env.instanceFolder = box.path("no such folder");
    CLogoApp app(env);
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts().front().startsWith(
        "Bootcrest cannot make sure that only one copy of it runs: the marker " +
        QString::fromStdString(box.path("no such folder/PreventSecondInstance"))))
        << boxes.texts().front().toStdString();
    EXPECT_NE(app.mainFrame(), nullptr);
    app.ExitInstance(0);
}

TEST(StartUp, ADocumentFileThatCannotBeOpenedEndsTheStartUp)
{
    Sandbox box;
    box.writeBoard(0xB3, 1, 6);
    BoxRecorder boxes;
    CLogoApp app(TestEnvironment(box));
    // A single argument names a document to open; a missing file stops start-up after exactly one
    // box.
    EXPECT_FALSE(app.InitInstance({QString::fromStdString(box.path("missing.doc"))}));
    EXPECT_EQ(boxes.lines().size(), 1);
    app.ExitInstance(1);
}
