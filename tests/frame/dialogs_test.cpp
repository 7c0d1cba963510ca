// The About dialog, the start-up picture, System Info and Remove Logo.

#include "app/logoapp.h"
#include "frame/aboutdlg.h"
#include "frame/mainframe.h"
#include "frame/splashdlg.h"
#include "frame/syscommands.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Opens the About dialog without blocking and lets its queued work run.
std::unique_ptr<CAboutDlg> OpenAbout()
{
    // show() instead of exec() keeps the test running; processEvents lets work queued after
    // showing run before the dialog is inspected.
    auto dlg = std::make_unique<CAboutDlg>();
    dlg->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    QCoreApplication::processEvents();
    return dlg;
}

} // namespace

TEST(AboutDialog, ShowsTheFirst16384BytesOfTheReadme)
{
    Sandbox box;
    std::string text;
    // The loop appends whole lines until the text reaches at least 20000 bytes, and resize then
    // trims it to exactly 20000, so the 16384-byte cut falls inside a line.
    for (int i = 0; text.size() < 20000; ++i)
        text += "line " + std::to_string(i) + " of the readme\n";
    text.resize(20000);
    box.write("Readme.Txt", text);
    BoxRecorder boxes;
    auto dlg = OpenAbout();
    EXPECT_EQ(dlg->m_wndReadme->toPlainText().toStdString(), text.substr(0, 16384));
    // Nothing is selected, the read-only readme box holds the focus, and no message box was
    // raised.
    EXPECT_FALSE(dlg->m_wndReadme->textCursor().hasSelection());
    EXPECT_EQ(dlg->focusWidget(), dlg->m_wndReadme);
    EXPECT_TRUE(dlg->m_wndReadme->isReadOnly());
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("About Bootcrest"));
    EXPECT_TRUE(boxes.lines().isEmpty());
}

TEST(AboutDialog, AnEmptyOrMissingReadmeGivesAnEmptyBoxAndNoMessage)
{
    Sandbox box;
    BoxRecorder boxes;
    // With no file FindReadme gives an empty string. An empty file is found by its path but still
    // shows nothing, and neither case raises a message.
    EXPECT_EQ(CAboutDlg::FindReadme(), "");
    EXPECT_TRUE(OpenAbout()->m_wndReadme->toPlainText().isEmpty());
    box.write("Readme.Txt", "");
    EXPECT_EQ(CAboutDlg::FindReadme(), box.path("Readme.Txt"));
    EXPECT_TRUE(OpenAbout()->m_wndReadme->toPlainText().isEmpty());
    EXPECT_TRUE(boxes.lines().isEmpty());
}

TEST(AboutDialog, ClosesWithEscape)
{
    Sandbox box;
    auto dlg = OpenAbout();
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
}

TEST(SplashDialog, ClosesByItselfAfterFiveSeconds)
{
    CSplashDlg dlg;
    QElapsedTimer clock;
    clock.start();
    dlg.open();
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 8000);
    // The 4900 ms lower bound leaves a little slack for the timer; QTRY waits up to 8000 ms.
    // Closing by itself counts as Rejected.
    EXPECT_GE(clock.elapsed(), 4900);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST(SplashDialog, ClosesAtOnceOnAKey)
{
    CSplashDlg dlg;
    dlg.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClick(&dlg, Qt::Key_A);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(SplashDialog, ClosesAtOnceOnALeftClickButNotARightOne)
{
    CSplashDlg dlg;
    dlg.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // A right click, even on the title, leaves the dialog open; a left click anywhere, here at
    // (20, 20), closes it.
    QTest::mouseClick(&dlg, Qt::RightButton, {}, dlg.TitleRect().center());
    EXPECT_TRUE(dlg.isVisible());
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(dlg.isVisible());
}

TEST(SplashDialog, TheTitleFontIsThirtyTwoPixelsHighAndItalic)
{
    const QFont font = CSplashDlg::TitleFont();
    EXPECT_TRUE(font.italic());
    EXPECT_GE(font.weight(), QFont::DemiBold);
    // Font metrics vary by system, so the height may be up to 2 pixels off 32.
    EXPECT_NEAR(QFontMetrics(font).height(), 32, 2);
}

TEST(SplashDialog, TheMainWindowAppearsOnlyAfterThePictureCloses)
{
    Sandbox box;
    box.writeBoard(0xB3, 1, 6);
    box.mkdir("run");
    CLogoApp::Environment env;
    // The reboot marker and instance folder point into the sandbox, and showSplash makes
    // InitInstance show the picture first.
    env.rebootMarker = box.path("run/KEY.FLG");
    env.instanceFolder = box.path("run");
    env.showSplash = true;
    CLogoApp app(env);
    bool sawSplash = false;
    bool frameDuringSplash = true;
    QTimer poke;
    // Every 50 ms the timer looks for the splash as the active modal widget. It records whether
    // the main frame already existed, then presses Space so that InitInstance can go on.
    QObject::connect(&poke, &QTimer::timeout, [&] {
        if (auto* splash = qobject_cast<CSplashDlg*>(QApplication::activeModalWidget())) {
            sawSplash = true;
            frameDuringSplash = app.mainFrame() != nullptr;
            QTest::keyClick(splash, Qt::Key_Space);
        }
    });
    poke.start(50);
    BoxRecorder boxes;
    // The timer fires during this call, so InitInstance runs events while the splash is up; the
    // frame must appear only after it closes.
    ASSERT_TRUE(app.InitInstance({}));
    poke.stop();
    EXPECT_TRUE(sawSplash);
    EXPECT_FALSE(frameDuringSplash);
    ASSERT_NE(app.mainFrame(), nullptr);
    EXPECT_TRUE(app.mainFrame()->isVisible());
    app.ExitInstance(0);
}

// Points the system directory into the sandbox and replaces the start function with a recorder
// that reports success. TearDown resets the shared environment so that later tests do not inherit
// it.
class SystemInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemInfoEnv().systemDir = m_box.path("system");
        SystemInfoEnv().start = [this](const std::string& path) {
            m_started.push_back(path);
            return true;
        };
        m_box.write("system/msinfo32.exe", "tool");
        m_box.write("tools/sysinfo", "tool");
    }
    void TearDown() override { SystemInfoEnv() = SystemInfoEnvironment{}; }

    void registry(const std::string& path, const std::string& location)
    {
        // Writes the two registry values the lookup reads; each value carries a type prefix such
        // as "sz:", "none:" or "dword:".
        m_box.write("Registry.INI",
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\nPATH=" +
                        path + "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools Location]\n"
                               "MSINFO=" + location + "\n");
    }

    Sandbox m_box;
    std::vector<std::string> m_started;
    BoxRecorder m_boxes;
};

// The message names what was looked for, in each way the tool can be missing.
QStringList Unavailable(const std::optional<std::string>& path)
{
    // The single expected box line: the program's caption prefix followed by the unavailable text
    // for the given path.
    return {QStringLiteral("Bootcrest: ") + SystemInfoUnavailable(path)};
}

TEST(SystemInfoUnavailable, NamesTheToolOrTheMissingValues)
{
    // nullopt means nothing was found, and the text lists both the tools looked for on PATH and
    // the registry values. An empty path says no program is named, and a given path is named at
    // the end.
    const QString none = SystemInfoUnavailable(std::nullopt);
    EXPECT_TRUE(none.startsWith("System Information Is Unavailable At This Time.\n\n"));
    EXPECT_TRUE(none.contains("hardinfo, kinfocenter, gnome-system-monitor was found on PATH"))
        << none.toStdString();
    EXPECT_TRUE(none.contains("Shared Tools\\MSINFO")) << none.toStdString();
    EXPECT_TRUE(none.contains("Shared Tools Location")) << none.toStdString();
    EXPECT_TRUE(SystemInfoUnavailable(std::string()).contains("names no program"));
    EXPECT_TRUE(SystemInfoUnavailable(std::string("/opt/x/sysinfo"))
                    .endsWith("The system-information tool /opt/x/sysinfo was looked for and is "
                              "not there."));
}

TEST_F(SystemInfoTest, ThePathValueNamesTheTool)
{
    // When the path value names an existing file, that file is started and the location value is
    // not consulted.
    registry("sz:" + m_box.path("tools/sysinfo"), "none:");
    OnSystemInfo();
    EXPECT_EQ(m_started, std::vector<std::string>{m_box.path("tools/sysinfo")});
    EXPECT_TRUE(m_boxes.lines().isEmpty());
}

TEST_F(SystemInfoTest, WithOnlyTheLocationTheSystemDirectorysToolStarts)
{
    // The content of the location value is not used as a path; its presence alone makes the tool
    // in the system directory start.
    registry("none:", "sz:C:\\SOMEWHERE\\ELSE");
    OnSystemInfo();
    EXPECT_EQ(m_started, std::vector<std::string>{m_box.path("system/msinfo32.exe")});
    EXPECT_TRUE(m_boxes.lines().isEmpty());
}

TEST_F(SystemInfoTest, NeitherValueMeansUnavailable)
{
    registry("none:", "none:");
    OnSystemInfo();
    EXPECT_TRUE(m_started.empty());
    EXPECT_EQ(m_boxes.lines(), Unavailable(std::nullopt));
}

TEST_F(SystemInfoTest, APathToAMissingFileMeansUnavailable)
{
    // A path value naming a missing file gives the unavailable message for that path, even though
    // a location value is present.
    registry("sz:" + m_box.path("tools/missing"), "sz:x");
    OnSystemInfo();
    EXPECT_TRUE(m_started.empty());
    EXPECT_EQ(m_boxes.lines(), Unavailable(m_box.path("tools/missing")));
}

TEST_F(SystemInfoTest, APathThatIsNotAStringCountsAsFoundAndEmpty)
{
    // A non-string path value counts as found with an empty path, so nothing starts and the
    // message says that no program is named.
    registry("dword:1", "sz:x");
    EXPECT_EQ(FindSystemInfoTool(), std::optional<std::string>(""));
    OnSystemInfo();
    EXPECT_TRUE(m_started.empty());
    EXPECT_EQ(m_boxes.lines(), Unavailable(std::string()));
}

TEST(RemoveLogo, OnABiosWithoutLogoSaysSoAndProgramsNothing)
{
    Sandbox box;
    box.installFakeBoard();
    BoxRecorder boxes;
    OnRemoveLogo();
    const std::string log = box.read("utility/tools.log");
    EXPECT_EQ(log.find("/Py"), std::string::npos) << log;
    // Exactly one informational box appears, and none of the boxes asks a Yes/No question.
    EXPECT_EQ(boxes.texts(), QStringList{"The BIOS holds no full-screen logo, so there is nothing "
                                         "to remove.\nThe BIOS was not changed."});
    for (const auto& request : boxes.boxes())
        EXPECT_NE(request.buttons, platform::MbButtons::YesNo);
}
