// The command tables read like the program's menus, and the router sends each command along
// its route, disabling what nobody handles.

#include "platform/commandtable.h"
#include "res/strings.h"

#include <QAction>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>
#include <gtest/gtest.h>

using namespace cmd;

namespace {

// A target that handles one command and remembers being asked.
class FakeTarget : public CCmdTarget {
public:
    FakeTarget(int handled, bool enabled = true) : m_handled(handled), m_enabled(enabled) {}
    bool OnCmdMsg(int id) override
    {
        if (id != m_handled)
            return false;
        ++runs;
        return true;
    }
    bool OnUpdateCmdUI(CCmdUI& ui) override
    {
        if (ui.m_nID != m_handled)
            return false;
        ui.Enable(m_enabled);
        return true;
    }
    int runs = 0;

private:
    int m_handled;
    bool m_enabled;
};

} // namespace

TEST(CommandTables, MenuHasItsPopupsWithTheirItems)
{
    std::vector<std::string> titles;
    std::vector<int> ids;
    for (const PopupDef& popup : MainMenu()) {
        titles.emplace_back(popup.title);
        for (const MenuItemDef& item : popup.items)
            ids.push_back(item.id);
    }
    // Edit offers the file list's Add to list; View names the keys that move between panes.
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&View", "&System", "&Help"}));
    EXPECT_EQ(ids, (std::vector<int>{57600, 32801, 0, 57665, 32787, 59392, 59393, 0, 57680, 57681, 32779,
                                     0, 32778, 32840, 32841, 0, 32842, 32788, 0, 57664}));
}

TEST(CommandTables, ToolBarHasTwelveButtonsAndThreeSeparators)
{
    const std::vector<int> buttons(MainToolBar().begin(), MainToolBar().end());
    EXPECT_EQ(buttons, (std::vector<int>{57600, 32775, 32776, 0, 59409, 59408, 59410, 59411, 0,
                                         32782, 32778, 32840, 32779, 0, 57664}));
}

TEST(CommandTables, EveryButtonHasAToolTipAndAPrompt)
{
    for (int id : MainToolBar()) {
        if (id == 0)
            continue;
        EXPECT_FALSE(res::CommandTooltip(id).isEmpty()) << id;
        EXPECT_FALSE(res::CommandPrompt(id).isEmpty()) << id;
    }
    EXPECT_EQ(res::CommandTooltip(32779), QStringLiteral("MSInfo"));
    EXPECT_EQ(res::CommandPrompt(32779), QStringLiteral("Show system infomation."));
}

TEST(CommandTables, AcceleratorsGiveTheKeysTheirCommands)
{
    std::map<std::string, int> keys;
    for (const AccelDef& a : MainAccelerators())
        keys[a.keys] = a.id;
    EXPECT_EQ(keys.size(), 16u);
    EXPECT_EQ(keys["Ctrl+L"], 32840);
    EXPECT_EQ(keys["Ctrl+N"], 57600);
    EXPECT_EQ(keys["Ctrl+O"], 57601);
    EXPECT_EQ(keys["F1"], 32788);
    EXPECT_EQ(keys["Shift+F6"], 57681);
    EXPECT_EQ(keys["Shift+Ins"], 57637);
    EXPECT_EQ(keys["Alt+Backspace"], 57643);
}

TEST(CommandRouter, TheFirstTargetOnTheRouteRunsTheCommand)
{
    FakeTarget pane(32782), frame(32782), app(57664);
    CCommandRouter router([&] { return std::vector<CCmdTarget*>{&pane, nullptr, &frame, &app}; });
    EXPECT_TRUE(router.Execute(32782));
    EXPECT_EQ(pane.runs, 1);
    EXPECT_EQ(frame.runs, 0);
    EXPECT_TRUE(router.Execute(57664));
    EXPECT_EQ(app.runs, 1);
    EXPECT_FALSE(router.Execute(57634));
}

TEST(CommandRouter, ACommandWithoutHandlerIsDisabled)
{
    FakeTarget frame(59392);
    CCommandRouter router([&] { return std::vector<CCmdTarget*>{&frame}; });
    EXPECT_FALSE(router.Query(32782).m_bEnabled);
    EXPECT_TRUE(router.Query(59392).m_bEnabled);
}

TEST(CommandRouter, TheFirstUpdateRuleDecides)
{
    FakeTarget pane(32782, false), app(32782, true);
    CCommandRouter router([&] { return std::vector<CCmdTarget*>{&pane, &app}; });
    EXPECT_FALSE(router.Query(32782).m_bEnabled);
}

TEST(CommandRouter, ActionsCarryTheTextsAndFollowTheRules)
{
    FakeTarget app(57664);
    CCommandRouter router([&] { return std::vector<CCmdTarget*>{&app}; });
    QWidget window;
    QMenuBar menuBar(&window);
    QToolBar toolBar(&window);
    BuildMenuBar(&menuBar, router);
    BuildToolBar(&toolBar, router, [](int) { return QIcon(); });
    InstallAccelerators(&window, router);
    router.UpdateAll();

    QAction* about = router.Action(57664);
    EXPECT_EQ(about->text(), QStringLiteral("&About Bootcrest..."));
    EXPECT_EQ(about->toolTip(), QStringLiteral("About"));
    EXPECT_EQ(about->statusTip(), res::CommandPrompt(57664));
    EXPECT_TRUE(about->isEnabled());
    EXPECT_FALSE(router.Action(32782)->isEnabled());
    EXPECT_EQ(router.Action(57600)->shortcuts(), QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+N"))});
    EXPECT_EQ(router.Action(57634)->shortcuts().size(), 2);

    about->trigger();
    EXPECT_EQ(app.runs, 1);
    EXPECT_EQ(toolBar.actions().size(), 15);
}
