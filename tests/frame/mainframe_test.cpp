// The main window: its panes, bars and routing, and the placement and pane sizes it keeps
// in Bootcrest.INI between runs.

#include "app/logodoc.h"
#include "app/settings.h"
#include "bitmap/bmpview.h"
#include "browser/lview.h"
#include "browser/tview.h"
#include "frame/mainframe.h"
#include "library/virtuallist.h"
#include "platform/commandtable.h"
#include "platform/inifile.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

using namespace cmd;

namespace {

// A document and a frame made as the start-up makes them, shown.
struct FrameFixture {
    CLogoDoc doc;
    std::unique_ptr<CMainFrame> frame;

    FrameFixture()
    {
        frame = std::make_unique<CMainFrame>(&doc);
        EXPECT_TRUE(frame->Create());
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    // Closes the window as its close box does, which writes the settings.
    void close()
    {
        frame->close();
        frame.reset();
    }
};

std::vector<std::string> KeysInOrder(const std::string& ini)
{
    std::vector<std::string> keys;
    std::istringstream in(ini);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            keys.push_back(line.substr(0, eq));
    }
    return keys;
}

std::string IniValue(const char* key)
{
    return platform::GetPrivateProfileString("BOOTCREST", key, "<missing>", g_iniPath);
}

} // namespace

TEST(MainFrame, FourPanesSitInTheirCells)
{
    Sandbox box;
    FrameFixture f;
    EXPECT_EQ(f.frame->GetSplitter()->count(), 2);
    EXPECT_EQ(f.frame->GetSplitter()->widget(0), f.frame->GetLeftSplitter());
    EXPECT_EQ(f.frame->GetSplitter()->widget(1), f.frame->GetRightSplitter());
    ASSERT_NE(f.frame->GetTreeView(), nullptr);
    ASSERT_NE(f.frame->GetBmpView(), nullptr);
    ASSERT_NE(f.frame->GetListView(), nullptr);
    ASSERT_NE(f.frame->GetLogoList(), nullptr);
    EXPECT_EQ(f.doc.m_pTreeView, f.frame->GetTreeView());
    EXPECT_EQ(f.doc.m_pBmpView, f.frame->GetBmpView());
    EXPECT_EQ(f.doc.m_pListView, f.frame->GetListView());
    EXPECT_EQ(f.doc.m_pLogoList, f.frame->GetLogoList());
}

TEST(MainFrame, TheCaptionFollowsTheDocumentTitle)
{
    Sandbox box;
    CLogoDoc doc;
    CMainFrame frame(&doc);
    ASSERT_TRUE(frame.Create());
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Untitled - Bootcrest"));
    doc.SetTitle(QStringLiteral("BmpDir"));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("BmpDir - Bootcrest"));
}

TEST(MainFrame, MenuToolBarAndStatusBarAreThere)
{
    Sandbox box;
    FrameFixture f;
    QStringList menus;
    for (QAction* a : f.frame->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{QStringLiteral("&File"), QStringLiteral("&View"),
                                  QStringLiteral("&System"), QStringLiteral("&Help")}));

    int buttons = 0, separators = 0;
    for (QAction* a : f.frame->GetToolBar()->actions()) {
        if (a->isSeparator()) {
            ++separators;
            continue;
        }
        ++buttons;
        EXPECT_FALSE(a->toolTip().isEmpty());
        EXPECT_FALSE(a->statusTip().isEmpty());
        EXPECT_FALSE(a->icon().isNull()) << a->toolTip().toStdString();
    }
    EXPECT_EQ(buttons, 12);
    EXPECT_EQ(separators, 3);

    auto* idle = f.frame->GetStatusBar()->findChild<QLabel*>();
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->text(), QStringLiteral("Ready"));
    f.frame->ShowItemName(QStringLiteral("logo.bmp"), QIcon());
    f.frame->ShowItemDate(QStringLiteral("12/14/01 14:27:05"));
    EXPECT_EQ(f.frame->GetItemName(), QStringLiteral("logo.bmp"));
    EXPECT_EQ(f.frame->GetItemDate(), QStringLiteral("12/14/01 14:27:05"));
    f.frame->ShowItemDate(QString());
    EXPECT_TRUE(f.frame->GetItemDate().isEmpty());
}

TEST(MainFrame, StatusBarPanesHaveTheirWidths)
{
    Sandbox box;
    FrameFixture f;
    QList<int> widths;
    for (QFrame* pane : f.frame->GetStatusBar()->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QLabel*>(pane))
            widths << pane->width();
    EXPECT_EQ(widths, (QList<int>{80, 100}));
}

TEST(MainFrameRouting, UpdateIsDisabledWhilstNoActivePaneHandlesIt)
{
    Sandbox box;
    FrameFixture f;
    f.frame->SetActivePane(f.frame->GetListView());
    EXPECT_FALSE(f.frame->Commands().Query(ID_UPDATE).m_bEnabled);
    f.frame->GetListView()->setFocus();
    QTRY_COMPARE(f.frame->GetActivePane(), static_cast<QWidget*>(f.frame->GetListView()));
    f.frame->Commands().UpdateAll();
    EXPECT_FALSE(f.frame->Commands().Action(ID_UPDATE)->isEnabled());
    // Whichever pane is active, the answer is what that pane's own rule says, if it has one.
    for (QWidget* pane : {static_cast<QWidget*>(f.frame->GetTreeView()),
                          static_cast<QWidget*>(f.frame->GetBmpView()),
                          static_cast<QWidget*>(f.frame->GetListView()),
                          static_cast<QWidget*>(f.frame->GetLogoList())}) {
        f.frame->SetActivePane(pane);
        CCmdUI own(ID_UPDATE);
        const bool handled = dynamic_cast<CCmdTarget*>(pane)->OnUpdateCmdUI(own);
        EXPECT_EQ(f.frame->Commands().Query(ID_UPDATE).m_bEnabled, handled && own.m_bEnabled);
    }
}

TEST(MainFrameRouting, ExactlyOneViewButtonIsPressed)
{
    Sandbox box;
    FrameFixture f;
    const int buttons[] = {ID_VIEW_LARGEICON, ID_VIEW_SMALLICON, ID_VIEW_LIST, ID_VIEW_DETAILS};
    const int styles[] = {0, 2, 3, 1};
    for (int i = 0; i < 4; ++i) {
        f.frame->Commands().Action(buttons[i])->trigger();
        f.frame->Commands().UpdateAll();
        EXPECT_EQ(f.frame->GetListView()->GetViewStyle(), styles[i]);
        int pressed = 0;
        for (int id : buttons) {
            QAction* a = f.frame->Commands().Action(id);
            EXPECT_TRUE(a->isEnabled());
            if (a->isChecked()) {
                ++pressed;
                EXPECT_EQ(id, buttons[i]);
            }
        }
        EXPECT_EQ(pressed, 1);
    }
}

TEST(MainFrameRouting, UpOneLevelFollowsTheTree)
{
    Sandbox box;
    FrameFixture f;
    CTView* tree = f.frame->GetTreeView();
    ASSERT_NE(tree, nullptr);
    auto enabled = [&] { return f.frame->Commands().Query(ID_UP_ONE_LEVEL).m_bEnabled; };
    EXPECT_EQ(enabled(), tree->CanGoUp());
    ASSERT_GT(tree->topLevelItemCount(), 0);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    tree->setCurrentItem(top);
    EXPECT_FALSE(tree->CanGoUp());
    EXPECT_FALSE(enabled());
    tree->expandItem(top);
    QTRY_VERIFY(top->childCount() > 0);
    tree->setCurrentItem(top->child(0));
    EXPECT_TRUE(tree->CanGoUp());
    EXPECT_TRUE(enabled());
    EXPECT_TRUE(f.frame->Commands().Execute(ID_UP_ONE_LEVEL));
    EXPECT_EQ(tree->currentItem(), top);
    EXPECT_FALSE(enabled());
}

TEST(MainFrameRouting, BarsAreToggledAndChecked)
{
    Sandbox box;
    FrameFixture f;
    EXPECT_EQ(f.frame->Commands().Query(ID_VIEW_TOOLBAR).m_check, std::optional<bool>(true));
    EXPECT_TRUE(f.frame->Commands().Execute(ID_VIEW_TOOLBAR));
    EXPECT_TRUE(f.frame->GetToolBar()->isHidden());
    EXPECT_EQ(f.frame->Commands().Query(ID_VIEW_TOOLBAR).m_check, std::optional<bool>(false));
    EXPECT_TRUE(f.frame->Commands().Execute(ID_VIEW_STATUS_BAR));
    EXPECT_TRUE(f.frame->GetStatusBar()->isHidden());
    EXPECT_TRUE(f.frame->Commands().Query(ID_REMOVE_LOGO).m_bEnabled);
    EXPECT_FALSE(f.frame->Commands().Query(ID_EDIT_COPY).m_bEnabled);
}

TEST(MainFrameRouting, NextPaneWalksTheFourPanes)
{
    Sandbox box;
    FrameFixture f;
    f.frame->SetActivePane(f.frame->GetTreeView());
    f.frame->Commands().Execute(ID_NEXT_PANE);
    EXPECT_EQ(f.frame->GetActivePane(), static_cast<QWidget*>(f.frame->GetBmpView()));
    f.frame->Commands().Execute(ID_PREV_PANE);
    f.frame->Commands().Execute(ID_PREV_PANE);
    EXPECT_EQ(f.frame->GetActivePane(), static_cast<QWidget*>(f.frame->GetLogoList()));
}

TEST(MainFrameSettings, FirstRunUsesTheDefaults)
{
    Sandbox box;
    FrameFixture f;
    EXPECT_EQ(f.frame->frameGeometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(f.frame->size(), QSize(600, 400));
    EXPECT_EQ(f.frame->GetSplitter()->sizes().value(0), 250);
    f.close();
    EXPECT_EQ(IniValue("SPLITTER1_COLUMN"), "250");
    EXPECT_EQ(IniValue("NORMAL_LEFT"), "0");
    EXPECT_EQ(IniValue("NORMAL_TOP"), "0");
    EXPECT_EQ(IniValue("NORMAL_RIGHT"), "600");
    EXPECT_EQ(IniValue("NORMAL_BOTTOM"), "400");
    EXPECT_EQ(IniValue("WINDOW_SHOW"), "1");
}

TEST(MainFrameSettings, RowsAreFourHundredPixelsWhereTheWindowHasRoom)
{
    Sandbox box;
    settings::Write(settings::NORMAL_RIGHT, 1000);
    settings::Write(settings::NORMAL_BOTTOM, 1000);
    FrameFixture f;
    EXPECT_EQ(f.frame->GetLeftSplitter()->sizes().value(0), 400);
    EXPECT_EQ(f.frame->GetRightSplitter()->sizes().value(0), 400);
    EXPECT_EQ(f.frame->GetSplitter()->sizes().value(0), 250);
}

TEST(MainFrameSettings, TheThirteenKeysAreWrittenInOrder)
{
    Sandbox box;
    FrameFixture f;
    f.close();
    const std::vector<std::string> expected = {
        "SPLITTER1_COLUMN", "SPLITTER2_ROW", "SPLITTER3_ROW", "WINDOW_FLAG", "MAX_POS_X",
        "MAX_POS_Y", "MIN_POS_X", "MIN_POS_Y", "NORMAL_LEFT", "NORMAL_RIGHT", "NORMAL_TOP",
        "NORMAL_BOTTOM", "WINDOW_SHOW"};
    std::vector<std::string> keys = KeysInOrder(box.read("Bootcrest.INI"));
    // The folder tree adds its own key after the frame's.
    keys.erase(std::remove(keys.begin(), keys.end(), "LAST"), keys.end());
    EXPECT_EQ(keys, expected);
}

TEST(MainFrameSettings, AMaximizedWindowComesBackMaximized)
{
    Sandbox box;
    {
        FrameFixture f;
        f.frame->showMaximized();
        f.close();
    }
    EXPECT_EQ(IniValue("WINDOW_SHOW"), "3");
    CLogoDoc doc;
    CMainFrame frame(&doc);
    ASSERT_TRUE(frame.Create());
    EXPECT_TRUE(frame.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(frame.GetWindowPlacement().showCmd, WindowPlacement::SW_SHOWMAXIMIZED);
}

TEST(MainFrameSettings, AMovedColumnIsWrittenAndRestored)
{
    Sandbox box;
    {
        FrameFixture f;
        f.frame->GetSplitter()->setSizes({300, 300});
        f.close();
    }
    EXPECT_EQ(IniValue("SPLITTER1_COLUMN"), "300");
    FrameFixture again;
    EXPECT_EQ(again.frame->GetSplitter()->sizes().value(0), 300);
}

TEST(MainFrameSettings, NegativeCoordinatesKeepTheirSign)
{
    Sandbox box;
    FrameFixture f;
    // A window dragged partly off the left and top edges.
    f.frame->move(-40, -30);
    QTRY_COMPARE(f.frame->pos(), QPoint(-40, -30));
    f.close();
    EXPECT_EQ(IniValue("NORMAL_LEFT"), "-40");
    EXPECT_EQ(IniValue("NORMAL_TOP"), "-30");
    EXPECT_EQ(IniValue("NORMAL_RIGHT"), "560");
    EXPECT_EQ(IniValue("NORMAL_BOTTOM"), "370");
}

TEST(MainFrameHelp, TheHelpKeyNamesAFileUnderTheProgramDirectory)
{
    Sandbox box;
    box.write("Bootcrest.INI", "[BOOTCREST]\nHELP=MANUAL/START.HTM\n");
    QUrl opened;
    QString workingDir;
    CMainFrame::SetHelpOpener([&](const QUrl& url, const QString& dir) {
        opened = url;
        workingDir = dir;
    });
    {
        FrameFixture f;
        f.frame->Commands().Execute(ID_HELP_CONTENTS);
    }
    CMainFrame::SetHelpOpener({});
    EXPECT_EQ(opened, QUrl::fromLocalFile(QString::fromStdString(box.path("MANUAL/START.HTM"))));
    EXPECT_EQ(workingDir, QString::fromStdString(box.path("MANUAL")));
}

TEST(MainFrameHelp, WithoutAKeyTheShippedHelpFileOpens)
{
    Sandbox box;
    QUrl opened;
    CMainFrame::SetHelpOpener([&](const QUrl& url, const QString&) { opened = url; });
    {
        FrameFixture f;
        QTest::keyClick(f.frame.get(), Qt::Key_F1);
    }
    CMainFrame::SetHelpOpener({});
    EXPECT_EQ(opened, QUrl::fromLocalFile(QString::fromStdString(box.path("HELP/LOGO.HTML"))));
}
