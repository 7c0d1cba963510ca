// The main window: its panes, bars and routing, and the placement and pane sizes it keeps
// in Bootcrest.INI between runs.

#include "app/logodoc.h"
#include "app/settings.h"
#include "bitmap/bmpview.h"
#include "browser/lview.h"
#include "browser/tview.h"
#include "frame/helpwindow.h"
#include "frame/mainframe.h"
#include "library/virtuallist.h"
#include "platform/commandtable.h"
#include "platform/inifile.h"
#include "res/icons.h"
#include "support/boxrecorder.h"
#include "support/renamecounter.h"
#include "support/sandbox.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QLocale>
#include <QStatusTipEvent>
#include <QTextBrowser>
#include <QTreeView>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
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
    // Declared before frame, so the document is built first and, by reverse member order,
    // destroyed only after the frame that was given its address.
    CLogoDoc doc;
    std::unique_ptr<CMainFrame> frame;

    // Uses EXPECT rather than ASSERT, so a failed Create is reported and the remaining steps still
    // run. Waiting for the window to be exposed means later geometry, focus and layout checks see
    // a mapped window rather than one still being set up.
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

// Splits the text into lines and keeps the part before the first '=' of each line that has one.
// Section headers have no '=' and are skipped; duplicates stay; order is file order. Example:
// "[BOOTCREST]\nA=1\nB=x=y" gives {"A", "B"}. An empty string gives an empty vector.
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

// Reads a key from the BOOTCREST section of the file at g_iniPath. The fallback "<missing>" makes
// a key that was never written show up by that text in a failed comparison, not as an empty value.
std::string IniValue(const char* key)
{
    return platform::GetPrivateProfileString("BOOTCREST", key, "<missing>", g_iniPath);
}

} // namespace

// The main splitter holds exactly the left and right splitters, in that order. The document's four
// pane pointers must be the same objects the frame shows, so whatever the document updates is what
// appears on screen.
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

// Checks the menu titles in order, then the tool bar. Twelve buttons and three separators; each
// button needs a tool tip, a status tip and an icon, and the tool tip is printed with the message
// so a failure names the button.
TEST(MainFrame, MenuToolBarAndStatusBarAreThere)
{
    Sandbox box;
    FrameFixture f;
    QStringList menus;
    for (QAction* a : f.frame->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"),
                                  QStringLiteral("&View"), QStringLiteral("&System"),
                                  QStringLiteral("&Help")}));

    int buttons = 0, separators = 0;
    for (QAction* a : f.frame->GetToolBar()->actions()) {
        // Separators are skipped before the tip and icon checks, since they carry neither, and
        // they are counted apart from the buttons.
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

    // findChild returns the first QLabel under the status bar, which here must be the idle message
    // reading "Ready".
    auto* idle = f.frame->GetStatusBar()->findChild<QLabel*>();
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->text(), QStringLiteral("Ready"));
    f.frame->ShowItemName(QStringLiteral("logo.bmp"), QIcon());
    f.frame->ShowItemDate(QStringLiteral("12/14/01 14:27:05"));
    EXPECT_EQ(f.frame->GetItemName(), QStringLiteral("logo.bmp"));
    EXPECT_EQ(f.frame->GetItemDate(), QStringLiteral("12/14/01 14:27:05"));
    // An empty date must clear the date pane, not leave the previous date behind.
    f.frame->ShowItemDate(QString());
    EXPECT_TRUE(f.frame->GetItemDate().isEmpty());
}

TEST(MainFrame, StatusBarPanesHoldANameAndADateWithItsSeconds)
{
    Sandbox box;
    FrameFixture f;
    QList<QFrame*> panes;
    // QLabel derives from QFrame, so the cast filters the message label out and leaves just the
    // name and date panes.
    for (QFrame* pane : f.frame->GetStatusBar()->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QLabel*>(pane))
            panes << pane;
    ASSERT_EQ(panes.size(), 2);
    // At least the usual 80 and 100 pixels, and wide enough for what they show.
    EXPECT_GE(panes[0]->width(), 80);
    EXPECT_GE(panes[1]->width(), 100);
    f.frame->ShowItemName(QStringLiteral("bootlogo_640.bmp"), res::AppIcon());
    f.frame->ShowItemDate(QStringLiteral("12/14/01 14:27:05"));
    // Lets the layout resize the labels to the new texts before their widths are measured.
    QCoreApplication::processEvents();
    // The name pane's last label is the one whose text the test later compares with the name; the
    // date pane has a single label. Each must be as wide as its text and end inside its pane's
    // contents.
    for (QLabel* label :
         {panes[0]->findChildren<QLabel*>().last(), panes[1]->findChild<QLabel*>()}) {
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
            << label->text().toStdString();
        EXPECT_LE(label->geometry().right(), label->parentWidget()->contentsRect().right());
    }
    // A longer name is cut with an ellipsis that says so, and kept whole in its tool tip.
    QLabel* nameLabel = panes[0]->findChildren<QLabel*>().last();
    // 40 characters repeated 8 times plus ".bmp" is a 324-character name, far wider than the pane.
    // U+2026 is the ellipsis character. GetItemName must still return the whole name.
    const QString longName = QStringLiteral("a_very_long_name_for_a_boot_logo_bitmap_").repeated(8) +
                             QStringLiteral(".bmp");
    f.frame->ShowItemName(longName, res::AppIcon());
    EXPECT_EQ(f.frame->GetItemName(), longName);
    EXPECT_TRUE(nameLabel->text().contains(QChar(0x2026))) << nameLabel->text().toStdString();
    EXPECT_EQ(nameLabel->toolTip(), longName);
    EXPECT_LE(nameLabel->fontMetrics().horizontalAdvance(nameLabel->text()), nameLabel->width());
    // Going back to a short name must drop the tool tip too, so an earlier long name does not
    // linger in it.
    f.frame->ShowItemName(QStringLiteral("logo.bmp"), QIcon());
    EXPECT_EQ(nameLabel->text(), QStringLiteral("logo.bmp"));
    EXPECT_TRUE(nameLabel->toolTip().isEmpty());
}

TEST(MainFrame, LogoListColumnsHoldTheirTitlesAndTypicalValues)
{
    Sandbox box;
    FrameFixture f;
    CVirtualList* logos = f.frame->GetLogoList();
    // usual and values are parallel to the column index: a typical minimum width and a typical
    // cell text for each of the four columns.
    const int usual[] = {80, 45, 200, 60};
    const QString values[] = {"bootlogo", "Yes", "./BmpDir/bootlogo.bmp", "65,535"};
    // Each width must reach its usual minimum and the header's size hint, so the title is not cut,
    // and be strictly wider than the typical value, so that value fits with room to spare.
    for (int column = 0; column < 4; ++column) {
        const int width = logos->columnWidth(column);
        EXPECT_GE(width, usual[column]);
        EXPECT_GE(width, logos->horizontalHeader()->sectionSizeHint(column))
            << logos->horizontalHeaderItem(column)->text().toStdString();
        EXPECT_GT(width, logos->fontMetrics().horizontalAdvance(values[column]));
    }
}

TEST(MainFrame, NoWindowSizeMakesAPaneVanish)
{
    Sandbox box;
    FrameFixture f;
    // 120x80 is below what the frame accepts. The window must stay larger, and every pane must
    // stay visible, at least its minimum size and at least three text lines tall.
    f.frame->resize(120, 80);
    QCoreApplication::processEvents();
    EXPECT_GT(f.frame->width(), 120);
    EXPECT_GT(f.frame->height(), 80);
    for (QWidget* pane : {static_cast<QWidget*>(f.frame->GetTreeView()),
                          static_cast<QWidget*>(f.frame->GetBmpView()),
                          static_cast<QWidget*>(f.frame->GetListView()),
                          static_cast<QWidget*>(f.frame->GetLogoList())}) {
        EXPECT_TRUE(pane->isVisible()) << pane->metaObject()->className();
        EXPECT_GE(pane->width(), pane->minimumWidth()) << pane->metaObject()->className();
        EXPECT_GE(pane->height(), pane->minimumHeight()) << pane->metaObject()->className();
        // Room for a few rows of text.
        EXPECT_GE(pane->height(), 3 * pane->fontMetrics().height());
    }
}

TEST(MainFrameRouting, UpdateIsDisabledWhilstNoActivePaneHandlesIt)
{
    Sandbox box;
    FrameFixture f;
    // Makes the list view active by calling SetActivePane directly, then reaches the same state
    // through a real focus change. Focus changes arrive through the event loop, so the test waits
    // for them. Query reports the routed state; Action(...)->isEnabled shows what UpdateAll pushed
    // onto the QAction.
    f.frame->SetActivePane(f.frame->GetListView());
    EXPECT_FALSE(f.frame->Commands().Query(ID_UPDATE).m_bEnabled);
    f.frame->GetListView()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return f.frame->GetActivePane() == static_cast<QWidget*>(f.frame->GetListView()); }));
    f.frame->Commands().UpdateAll();
    EXPECT_FALSE(f.frame->Commands().Action(ID_UPDATE)->isEnabled());
    // Whichever pane is active, the answer is what that pane's own rule says, if it has one.
    for (QWidget* pane : {static_cast<QWidget*>(f.frame->GetTreeView()),
                          static_cast<QWidget*>(f.frame->GetBmpView()),
                          static_cast<QWidget*>(f.frame->GetListView()),
                          static_cast<QWidget*>(f.frame->GetLogoList())}) {
        // For each pane, the pane's own OnUpdateCmdUI is asked on a fresh CCmdUI. The frame must
        // report enabled only when the pane handles the command and enables it; a pane that does
        // not handle it leaves the command disabled, with no fallback.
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
    // buttons and styles are parallel: triggering buttons[i] must set the list view's GetViewStyle
    // to styles[i].
    const int buttons[] = {ID_VIEW_LARGEICON, ID_VIEW_SMALLICON, ID_VIEW_LIST, ID_VIEW_DETAILS};
    const int styles[] = {0, 2, 3, 1};
    for (int i = 0; i < 4; ++i) {
        f.frame->Commands().Action(buttons[i])->trigger();
        f.frame->Commands().UpdateAll();
        EXPECT_EQ(f.frame->GetListView()->GetViewStyle(), styles[i]);
        // After each trigger and UpdateAll, all four buttons stay enabled and exactly one is
        // checked, the one just triggered, so they act as a radio group.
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
    // Up One Level's enabled state must equal tree->CanGoUp at each step. A top-level item cannot
    // go up. Children may be filled in only after expansion, hence the wait. Executing the command
    // moves the current item to the parent, which disables the command again.
    auto enabled = [&] { return f.frame->Commands().Query(ID_UP_ONE_LEVEL).m_bEnabled; };
    EXPECT_EQ(enabled(), tree->CanGoUp());
    ASSERT_GT(tree->topLevelItemCount(), 0);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    tree->setCurrentItem(top);
    EXPECT_FALSE(tree->CanGoUp());
    EXPECT_FALSE(enabled());
    tree->expandItem(top);
    ASSERT_TRUE(QTest::qWaitFor([&] { return top->childCount() > 0; }));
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
    // m_check is an optional bool; true means the tool bar item starts checked. After one Execute
    // the bar is hidden and the check reads false.
    EXPECT_EQ(f.frame->Commands().Query(ID_VIEW_TOOLBAR).m_check, std::optional<bool>(true));
    EXPECT_TRUE(f.frame->Commands().Execute(ID_VIEW_TOOLBAR));
    EXPECT_TRUE(f.frame->GetToolBar()->isHidden());
    EXPECT_EQ(f.frame->Commands().Query(ID_VIEW_TOOLBAR).m_check, std::optional<bool>(false));
    EXPECT_TRUE(f.frame->Commands().Execute(ID_VIEW_STATUS_BAR));
    EXPECT_TRUE(f.frame->GetStatusBar()->isHidden());
    // With both bars hidden, Remove Logo is still enabled and Copy is disabled in the start-up
    // state.
    EXPECT_TRUE(f.frame->Commands().Query(ID_REMOVE_LOGO).m_bEnabled);
    EXPECT_FALSE(f.frame->Commands().Query(ID_EDIT_COPY).m_bEnabled);
}

TEST(MainFrameRouting, TabAndShiftTabMoveBetweenThePanes)
{
    Sandbox box;
    FrameFixture f;
    f.frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.frame.get()));
    f.frame->GetTreeView()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return f.frame->GetActivePane() == static_cast<QWidget*>(f.frame->GetTreeView()); }));
    // Tab walks tree, preview, file list, logo list, then wraps back to the tree. Each key goes to
    // the current focus widget, so the test follows wherever focus actually landed.
    const QList<QWidget*> order = {f.frame->GetBmpView(), f.frame->GetListView(),
                                   f.frame->GetLogoList(), f.frame->GetTreeView()};
    for (QWidget* expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(f.frame->GetActivePane(), expected) << expected->metaObject()->className();
    }
    // From the file list, Shift+Tab goes back to the preview rather than along the cells.
    f.frame->GetListView()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return f.frame->GetActivePane() == static_cast<QWidget*>(f.frame->GetListView()); }));
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so both are sent.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(f.frame->GetActivePane(), static_cast<QWidget*>(f.frame->GetBmpView()));
    EXPECT_TRUE(f.frame->GetBmpView()->hasFocus());
}

TEST(MainFrameRouting, TheMenusNameF6AndOfferAddToList)
{
    Sandbox box;
    FrameFixture f;
    // Maps each menu title to its item texts, leaving out separators. The text after the tab in an
    // item is the shortcut shown in the menu.
    QMap<QString, QStringList> menus;
    for (QAction* menu : f.frame->menuBar()->actions())
        for (QAction* item : menu->menu()->actions())
            if (!item->isSeparator())
                menus[menu->text()] << item->text();
    EXPECT_TRUE(menus["&View"].contains("Next &Pane\tF6"));
    EXPECT_TRUE(menus["&View"].contains("Pre&vious Pane\tShift+F6"));
    // The Edit menu must hold exactly one item.
    EXPECT_EQ(menus["&Edit"], (QStringList{"&Add to list"}));
    EXPECT_EQ(f.frame->Commands().Action(ID_NEXT_PANE)->shortcut(), QKeySequence(Qt::Key_F6));
    // Add to list is the file list's: with another pane active it is not offered.
    f.frame->SetActivePane(f.frame->GetLogoList());
    EXPECT_FALSE(f.frame->Commands().Query(32787).m_bEnabled);
}

TEST(MainFrameRouting, NextPaneWalksTheFourPanes)
{
    Sandbox box;
    FrameFixture f;
    // From the tree, Next goes to the preview. Two Previous steps go preview, then tree, then wrap
    // to the logo list, the last of the four.
    f.frame->SetActivePane(f.frame->GetTreeView());
    f.frame->Commands().Execute(ID_NEXT_PANE);
    EXPECT_EQ(f.frame->GetActivePane(), static_cast<QWidget*>(f.frame->GetBmpView()));
    f.frame->Commands().Execute(ID_PREV_PANE);
    f.frame->Commands().Execute(ID_PREV_PANE);
    EXPECT_EQ(f.frame->GetActivePane(), static_cast<QWidget*>(f.frame->GetLogoList()));
}

TEST(MainFrameSettings, TheFirstWindowShowsAllFourPanesWithinTheScreen)
{
    Sandbox box;
    FrameFixture f;
    // With no INI file, the window opens at the top-left of the available area, fits inside it, is
    // larger than 600x400, and gives the first column 250 pixels.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(f.frame->frameGeometry().topLeft(), available.topLeft());
    EXPECT_TRUE(available.contains(f.frame->frameGeometry()));
    EXPECT_GT(f.frame->width(), 600);
    EXPECT_GT(f.frame->height(), 400);
    EXPECT_EQ(f.frame->GetSplitter()->sizes().value(0), 250);
    // The preview gets a real height under the tree, the logo list under the file list.
    EXPECT_GE(f.frame->GetBmpView()->height(), f.frame->GetBmpView()->minimumHeight());
    EXPECT_GE(f.frame->GetLogoList()->height(), f.frame->GetLogoList()->minimumHeight());
    EXPECT_GT(f.frame->GetBmpView()->height(), 0);
    // size() is taken before close destroys the frame. The written right and bottom are left plus
    // width and top plus height: for a left of 0 and a width of 800, NORMAL_RIGHT is 800, not
    // QRect::right's 799. WINDOW_SHOW is 1 for a normal window.
    const QSize size = f.frame->size();
    f.close();
    EXPECT_EQ(IniValue("SPLITTER1_COLUMN"), "250");
    EXPECT_EQ(IniValue("NORMAL_LEFT"), std::to_string(available.left()));
    EXPECT_EQ(IniValue("NORMAL_TOP"), std::to_string(available.top()));
    EXPECT_EQ(IniValue("NORMAL_RIGHT"), std::to_string(available.left() + size.width()));
    EXPECT_EQ(IniValue("NORMAL_BOTTOM"), std::to_string(available.top() + size.height()));
    EXPECT_EQ(IniValue("WINDOW_SHOW"), "1");
}

TEST(MainFrameSettings, AWindowLeftOffEveryScreenComesBackOntoOne)
{
    Sandbox box;
    // Where a second monitor was.
    box.write("Bootcrest.INI", "[BOOTCREST]\nNORMAL_LEFT=5000\nNORMAL_TOP=3000\n"
                               "NORMAL_RIGHT=5700\nNORMAL_BOTTOM=3600\nWINDOW_SHOW=1\n");
    FrameFixture f;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The window's decorations are not known before it is shown, so they may stick out.
    const QRect placed = f.frame->frameGeometry();
    // & is QRect intersection: the part of the window that lies on the available area. Its
    // top-left must be on the screen, and at most 8 pixels of each dimension may fall outside.
    const QRect shown = placed & available;
    EXPECT_TRUE(available.contains(placed.topLeft()));
    EXPECT_GE(shown.width(), placed.width() - 8);
    EXPECT_GE(shown.height(), placed.height() - 8)
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height()
        << " in " << available.width() << "x" << available.height();
}

TEST(PlaceOnScreens, KeepsWhatShowsAndBringsBackWhatDoesNot)
{
    // Rectangles are x, y, width, height. The right screen spans x 1280 to 3200.
    const QRect left(0, 0, 1280, 1024);
    const QRect right(1280, 0, 1920, 1080);
    struct Case {
        const char* name;
        QRect window;
        QList<QRect> screens;
        QRect expected;
    } cases[] = {
        {"on a screen", {100, 100, 700, 500}, {left}, {100, 100, 700, 500}},
        {"partly off the top left", {-40, -30, 600, 400}, {left}, {-40, -30, 600, 400}},
        {"on the second screen", {1500, 200, 700, 500}, {left, right}, {1500, 200, 700, 500}},
        {"second screen gone", {1500, 200, 700, 500}, {left}, {580, 200, 700, 500}},
        {"far below", {100, 5000, 700, 500}, {left}, {100, 524, 700, 500}},
        {"far above and left", {-3000, -3000, 700, 500}, {left}, {0, 0, 700, 500}},
        {"a sliver only", {1275, 1020, 700, 500}, {left}, {580, 524, 700, 500}},
        {"larger than the screen", {3000, 0, 2000, 1500}, {left}, {0, 0, 1280, 1024}},
        {"nearest of two", {3300, 100, 700, 500}, {left, right}, {2500, 100, 700, 500}},
        {"no screens known", {5000, 5000, 700, 500}, {}, {5000, 5000, 700, 500}},
    };
    // Traced cases: with the second screen gone, x becomes 1280 - 700 = 580 and y is kept. Far
    // below, y becomes 1024 - 500 = 524. A sliver overlapping the corner is brought fully on, to
    // 580,524. A partly visible window is left where it is. A window larger than the screen is
    // clamped to the screen. "Nearest of two" goes to the right screen at 3200 - 700 = 2500. With
    // no screens, nothing moves.
    for (const Case& c : cases)
        EXPECT_EQ(PlaceOnScreens(c.window, c.screens), c.expected) << c.name;
}

TEST(MainFrame, BringToFrontRestoresAndActivatesTheWindow)
{
    Sandbox box;
    FrameFixture f;
    // Window manager state changes are asynchronous, so each step is awaited. BringToFront must
    // un-minimize and activate the window, but must not show a hidden window.
    f.frame->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.frame->isMinimized(); }));
    f.frame->BringToFront();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.frame->isMinimized(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.frame->isActiveWindow(); }));
    // Hidden while the editor runs, it stays hidden.
    f.frame->hide();
    f.frame->BringToFront();
    EXPECT_FALSE(f.frame->isVisible());
}

TEST(MainFrameSettings, RowsAreFourHundredPixelsWhereTheWindowHasRoom)
{
    Sandbox box;
    // Only right and bottom are written before the frame is made, giving a tall window. Both row
    // splitters then give their first pane 400 pixels, while the column stays at 250.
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

// A kill while the window's settings are written leaves the old placement or the new one:
// the thirteen keys go into Bootcrest.INI with one replacement of the file (the folder
// tree writes its own key with another).
TEST(MainFrameSettings, TheWindowsKeysReplaceTheFileOnce)
{
    Sandbox box;
    FrameFixture f;
    // Counts renames onto Bootcrest.INI in the sandbox folder. DestroyWindow must write the
    // settings with exactly one replacement, leaving a file that holds exactly thirteen keys.
    RenameCounter renames(box.dir());
    ASSERT_TRUE(renames.watching());
    f.frame->DestroyWindow();
    EXPECT_EQ(renames.count("Bootcrest.INI"), 1);
    EXPECT_EQ(KeysInOrder(box.read("Bootcrest.INI")).size(), 13u);
}

TEST(MainFrameSettings, AMaximizedWindowComesBackMaximized)
{
    Sandbox box;
    {
        // The inner block ends the first fixture before the file is read. A maximized close writes
        // WINDOW_SHOW 3. A new frame, only created and not shown, is already maximized, and
        // GetWindowPlacement reports SW_SHOWMAXIMIZED.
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
        // The first splitter size is written as SPLITTER1_COLUMN, and a second fixture restores
        // that column width.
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.frame->pos() == QPoint(-40, -30); }));
    const QSize size = f.frame->size();
    f.close();
    EXPECT_EQ(IniValue("NORMAL_LEFT"), "-40");
    EXPECT_EQ(IniValue("NORMAL_TOP"), "-30");
    EXPECT_EQ(IniValue("NORMAL_RIGHT"), std::to_string(-40 + size.width()));
    EXPECT_EQ(IniValue("NORMAL_BOTTOM"), std::to_string(-30 + size.height()));
}

TEST(MainFrameHelp, TheHelpKeyNamesAFileUnderTheProgramDirectory)
{
    Sandbox box;
    // The HELP key's relative path is resolved under the program directory. The opener receives a
    // file URL for it and the file's folder as the working directory.
    box.write("Bootcrest.INI", "[BOOTCREST]\nHELP=MANUAL/START.HTM\n");
    QUrl opened;
    QString workingDir;
    box.write("MANUAL/START.HTM", "<html></html>");
    // The opener captures locals by reference. It is reset with {} after the fixture closes and
    // before those locals go out of scope, so no later call reaches dead variables.
    CMainFrame::SetHelpOpener([&](const QUrl& url, const QString& dir) {
        opened = url;
        workingDir = dir;
        return true;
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
    // With no HELP key, F1 opens HELP/LOGO.HTML under the program directory.
    box.write("HELP/LOGO.HTML", "<html></html>");
    QUrl opened;
    CMainFrame::SetHelpOpener([&](const QUrl& url, const QString&) {
        opened = url;
        return true;
    });
    {
        FrameFixture f;
        QTest::keyClick(f.frame.get(), Qt::Key_F1);
    }
    CMainFrame::SetHelpOpener({});
    EXPECT_EQ(opened, QUrl::fromLocalFile(QString::fromStdString(box.path("HELP/LOGO.HTML"))));
}

TEST(MainFrameHelp, AHelpFileThatCannotBeOpenedIsReportedWithItsPlace)
{
    struct Case {
        const char* name;
        bool fileThere;
        bool opens;
        const char* says;
    } cases[] = {
        {"no file", false, true, "there is no readable file"},
    };
    // Each case gets a fresh Sandbox and BoxRecorder. Exactly one message box must appear,
    // starting with the fixed phrase and holding the case's reason and the full path of the file
    // looked for.
    for (const Case& c : cases) {
        Sandbox box;
        if (c.fileThere)
            box.write("HELP/LOGO.HTML", "<html></html>");
        BoxRecorder boxes;
        CMainFrame::SetHelpOpener([&](const QUrl&, const QString&) { return c.opens; });
        {
            FrameFixture f;
            QTest::keyClick(f.frame.get(), Qt::Key_F1);
        }
        CMainFrame::SetHelpOpener({});
        ASSERT_EQ(boxes.texts().size(), 1) << c.name;
        const QString text = boxes.texts().front();
        EXPECT_TRUE(text.startsWith("The help file could not be opened")) << c.name;
        EXPECT_TRUE(text.contains(c.says)) << c.name;
        EXPECT_TRUE(text.contains(QString::fromStdString(box.path("HELP/LOGO.HTML")))) << c.name;
    }
    // Where it opens, nothing is said.
    Sandbox box;
    box.write("HELP/LOGO.HTML", "<html></html>");
    BoxRecorder boxes;
    // With the file present and the opener succeeding, no box is shown.
    CMainFrame::SetHelpOpener([](const QUrl&, const QString&) { return true; });
    {
        FrameFixture f;
        QTest::keyClick(f.frame.get(), Qt::Key_F1);
    }
    CMainFrame::SetHelpOpener({});
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST(MainFrameHelp, WithoutABrowserTheHelpShowsInAWindowOfItsOwn)
{
    Sandbox box;
    box.write("HELP/LOGO.HTML", "<html><body><h1>Putting a logo in</h1>"
                                "<a href=\"STEPS.HTML\">Steps</a></body></html>");
    box.write("HELP/STEPS.HTML", "<html><body><p>First choose a picture.</p></body></html>");
    BoxRecorder boxes;
    // With the file present but the opener failing, no box appears; the help shows in the frame's
    // own CHelpWindow.
    CMainFrame::SetHelpOpener([](const QUrl&, const QString&) { return false; });
    {
        FrameFixture f;
        QTest::keyClick(f.frame.get(), Qt::Key_F1);
        CHelpWindow* help = f.frame->GetHelpWindow();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        EXPECT_TRUE(help->Browser()->toPlainText().contains("Putting a logo in"));
        // The help's own links are followed in the window.
        help->Browser()->setSource(QUrl(QStringLiteral("STEPS.HTML")));
        EXPECT_TRUE(help->Browser()->toPlainText().contains("First choose a picture."));
        // F1 again brings the same window forward; Escape closes it.
        f.frame->activateWindow();
        QTest::keyClick(f.frame.get(), Qt::Key_F1);
        // F1 again must return the same window, not open a second one. After Escape, the frame's
        // pointer clears only once the close is processed, hence the wait.
        EXPECT_EQ(f.frame->GetHelpWindow(), help);
        QTest::keyClick(help->Browser(), Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.frame->GetHelpWindow() == nullptr; }));
    }
    CMainFrame::SetHelpOpener({});
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST(ElideAtWord, CutsAfterAWholeWordOrNotAtAll)
{
    // A fixed font and size keep the pixel widths the same from run to run.
    const QFont font(QStringLiteral("DejaVu Sans"), 9);
    const QFontMetrics metrics(font);
    const QString reason =
        QStringLiteral("The picture has 256 colours, but this board takes only 16 colours");
    const QString ellipsis(QChar(0x2026));
    struct Case {
        const char* name;
        QString text;
        int width;
        QString expected;
    } cases[] = {
        {"fits", reason, metrics.horizontalAdvance(reason), reason},
        {"cut after a word, its comma dropped", reason,
         metrics.horizontalAdvance(QStringLiteral("The picture has 256 colours, b")),
         QStringLiteral("The picture has 256 colours") + ellipsis},
        {"cut in a word's middle goes back to the word before", reason,
         metrics.horizontalAdvance(QStringLiteral("The picture has 256 colours, but this board takes only 16 colou")),
         QStringLiteral("The picture has 256 colours, but this board takes only 16") + ellipsis},
        {"lines become one", QStringLiteral("first line\nsecond line"), 10000,
         QStringLiteral("first line second line")},
    };
    // Each result must equal the expected text and fit the width. A width exactly equal to the
    // text's own width keeps it whole. A room ending inside "but" backs up to the end of "colours"
    // and drops its comma before the ellipsis. A line break becomes a space.
    for (const Case& c : cases) {
        const QString shown = ElideAtWord(c.text, metrics, c.width);
        EXPECT_EQ(shown, c.expected) << c.name;
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << c.name;
    }
    // A first word longer than the room is cut where it must be, never wider than the room.
    const QString word = QStringLiteral("Supercalifragilistic");
    const int narrow = metrics.horizontalAdvance(QStringLiteral("Superca"));
    // With no earlier word to fall back to, the single word is cut mid-word and still ends with
    // the ellipsis inside the room.
    const QString cut = ElideAtWord(word, metrics, narrow);
    EXPECT_TRUE(cut.endsWith(ellipsis));
    EXPECT_LE(metrics.horizontalAdvance(cut), narrow);
}

TEST(MainFrame, AReasonTooLongForTheStatusBarIsCutAtAWordAndWholeInItsTip)
{
    Sandbox box;
    FrameFixture f;
    // 733 pixels wide is too narrow for the reason, which is 31 characters plus 12 times 33.
    f.frame->resize(733, f.frame->height());
    QApplication::processEvents();
    QString reason = QStringLiteral("This bitmap cannot be the logo:");
    for (int i = 0; i < 12; ++i)
        reason += QStringLiteral(" this board takes only 16 colours");
    QStatusTipEvent tip(reason);
    // Sent to the logo list, as a hovered row would raise it. The shown message must end with the
    // ellipsis, and its head must be a prefix of the reason, followed by a space or punctuation so
    // the cut falls between words. The full reason goes into the bar's tool tip.
    QCoreApplication::sendEvent(f.frame->GetLogoList(), &tip);
    QStatusBar* bar = f.frame->GetStatusBar();
    const QString shown = bar->currentMessage();
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    const QString head = shown.chopped(1);
    EXPECT_TRUE(reason.startsWith(head));
    EXPECT_TRUE(reason.at(head.size()) == u' ' || reason.at(head.size()).isPunct()) << "cut mid-word";
    EXPECT_EQ(bar->toolTip(), reason);
    // The message stays clear of the name and date panes.
    int panesLeft = bar->width();
    for (QFrame* pane : bar->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QLabel*>(pane) && pane->isVisible())
            panesLeft = std::min(panesLeft, pane->x());
    ASSERT_LT(panesLeft, bar->width());
    EXPECT_LE(6 + bar->fontMetrics().horizontalAdvance(shown), panesLeft);
    // A short text shows whole, with no tip; an empty one clears both.
    QStatusTipEvent shortTip(QStringLiteral("Too many colours"));
    QCoreApplication::sendEvent(f.frame->GetLogoList(), &shortTip);
    EXPECT_EQ(bar->currentMessage(), "Too many colours");
    EXPECT_TRUE(bar->toolTip().isEmpty());
}

TEST(MainFrame, TheKeysComeBackToThePaneThatHadThemWhenAWindowCloses)
{
    Sandbox box;
    FrameFixture f;
    f.frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.frame.get()));
    CVirtualList* logoList = f.frame->GetLogoList();
    logoList->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.frame->GetActivePane() == logoList; }));
    // A job window, and a result box over it; the box closes, then the window.
    auto* job = new QDialog(f.frame.get());
    job->setWindowModality(Qt::ApplicationModal);
    job->show();
    job->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(job));
    auto* result = new QDialog(job);
    result->show();
    result->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(result));
    result->hide();
    QTest::qWait(50);
    job->hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == f.frame.get(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == logoList || logoList->isAncestorOf(focus));
    }));
    delete job;
}

TEST(MainFrame, FileDialogColumnsHoldTheirSizesAndDates)
{
    Sandbox box;
    // A 921600-byte file gives the dialog a real size to show. The non-native dialog is used so
    // its inner tree view can be found by name.
    box.write("pictures/a.bmp", std::string(921600, 'x'));
    FrameFixture f;
    QFileDialog dialog(f.frame.get(), QStringLiteral("Open"), QString::fromStdString(box.path("pictures")));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    const QFontMetrics metrics = view->fontMetrics();
    const QLocale locale = QLocale::system();
    // A size string and a date, each formatted by the system locale as the dialog would show them.
    // The size column (section 1) and the date column (section 3) must each be wider than its
    // text.
    const QString size = locale.formattedDataSize(1023 * 1024 + 1000);
    const QString date =
        locale.toString(QDateTime(QDate(2026, 12, 17), QTime(23, 58, 58)), QLocale::ShortFormat);
    EXPECT_GT(view->header()->sectionSize(1), metrics.horizontalAdvance(size)) << size.toStdString();
    EXPECT_GT(view->header()->sectionSize(3), metrics.horizontalAdvance(date)) << date.toStdString();
}
