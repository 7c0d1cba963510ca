// The command tables read like the program's menus, and the router sends each command along
// its route, disabling what nobody handles.

#include "platform/commandtable.h"
#include "res/strings.h"

#include <QAction>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>
#include <gtest/gtest.h>
#include <set>

using namespace cmd;

namespace {

// A target that handles one command and remembers being asked.
class FakeTarget : public CCmdTarget {
public:
    // The first argument is the one command this target handles; the second is the enabled state
    // its update rule reports.
    FakeTarget(int handled, bool enabled = true) : m_handled(handled), m_enabled(enabled) {}
    // Returns false for every other id so that the router asks the next target; each handled run
    // is counted.
    bool OnCmdMsg(int id) override
    {
        if (id != m_handled)
            return false;
        ++runs;
        return true;
    }
    // Claims only its own command. Returning true ends the router's search, which
    // TheFirstUpdateRuleDecides relies on.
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
    // All item ids are flattened in popup order, and id 0 entries stand for separators.
    for (const PopupDef& popup : MainMenu()) {
        titles.emplace_back(popup.title);
        for (const MenuItemDef& item : popup.items)
            ids.push_back(item.id);
    }
    // Edit offers the file list's Add to list; View names the keys that move between panes.
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&View", "&System", "&Help"}));
    // View carries the tool bar's view styles, Refresh and Up One Level; System carries Update.
    EXPECT_EQ(ids, (std::vector<int>{57600, 32801, 0, 57665, 32787, 59392, 59393, 0, 59409, 59408,
                                     59410, 59411, 0, 32776, 32775, 0, 57680, 57681, 32779, 0,
                                     32782, 32778, 32840, 32841, 0, 32842, 32788, 0, 57664}));
}

TEST(CommandTables, EveryMenuItemHasItsOwnMnemonic)
{
    // Takes the text before the first tab, since what follows the tab is the shortcut, and returns
    // the lowercased character after the first '&'. With no '&', or a trailing one, it returns a
    // null QChar.
    auto mnemonic = [](const char* text) {
        const QString s = QString::fromUtf8(text).section(QLatin1Char('\t'), 0, 0);
        const qsizetype amp = s.indexOf(QLatin1Char('&'));
        return amp < 0 || amp + 1 >= s.size() ? QChar() : s.at(amp + 1).toLower();
    };
    // Popup titles must differ from each other; a title without a mnemonic gives a null QChar, so
    // two such titles would collide.
    std::set<QChar> titles;
    for (const PopupDef& popup : MainMenu()) {
        EXPECT_TRUE(titles.insert(mnemonic(popup.title)).second) << popup.title;
        // This set is per popup, so the same letter may appear again in another popup.
        std::set<QChar> used;
        for (const MenuItemDef& item : popup.items) {
            if (item.id == 0)
                continue;
            const QChar key = mnemonic(item.text);
            EXPECT_FALSE(key.isNull()) << item.text;
            EXPECT_TRUE(used.insert(key).second) << popup.title << ": " << item.text;
        }
    }
}

TEST(CommandTables, AMenuItemShowsTheKeyThatRunsIt)
{
    // One command may have several keys, so each id maps to a set of key strings.
    std::map<int, std::set<std::string>> keys;
    for (const AccelDef& a : MainAccelerators())
        keys[a.id].insert(a.keys);
    for (const PopupDef& popup : MainMenu()) {
        for (const MenuItemDef& item : popup.items) {
            // Separators are treated as empty text. section(…, 1) keeps everything after the first
            // tab, which is the shortcut the item displays.
            const QString shown =
                QString::fromUtf8(item.id ? item.text : "").section(QLatin1Char('\t'), 1);
            if (!shown.isEmpty()) {
                // operator[] inserts an empty set when an id is missing, so a shown shortcut
                // without any accelerator fails the count.
                EXPECT_TRUE(keys[item.id].count(shown.toStdString())) << item.text;
            }
        }
    }
}

TEST(CommandTables, ToolBarHasTwelveButtonsAndThreeSeparators)
{
    // Twelve non-zero buttons and three zeros for separators make the 15 actions the last router
    // test expects on the tool bar.
    const std::vector<int> buttons(MainToolBar().begin(), MainToolBar().end());
    EXPECT_EQ(buttons, (std::vector<int>{57600, 32775, 32776, 0, 59409, 59408, 59410, 59411, 0,
                                         32782, 32778, 32840, 32779, 0, 57664}));
}

TEST(CommandTables, EveryButtonHasAToolTipAndAPrompt)
{
    // Separators have neither tip nor prompt.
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
    // Each key string keeps the last id seen for it. One command can still own several keys, as
    // with Alt+Up and Backspace for 32775.
    std::map<std::string, int> keys;
    for (const AccelDef& a : MainAccelerators())
        keys[a.keys] = a.id;
    EXPECT_EQ(keys["Ctrl+L"], 32840);
    EXPECT_EQ(keys["Ctrl+U"], 32782);
    EXPECT_EQ(keys["F5"], 32776);
    EXPECT_EQ(keys["Alt+Up"], 32775);
    EXPECT_EQ(keys["Backspace"], 32775);
    EXPECT_EQ(keys["Ctrl+1"], 59409);
    EXPECT_EQ(keys["Ctrl+4"], 59411);
    EXPECT_EQ(keys["Ctrl+N"], 57600);
    EXPECT_EQ(keys["Ctrl+O"], 57601);
    EXPECT_EQ(keys["F1"], 32788);
    EXPECT_EQ(keys["Shift+F6"], 57681);
    EXPECT_EQ(keys["Shift+Ins"], 57637);
    EXPECT_EQ(keys["Alt+Backspace"], 57643);
}

TEST(CommandRouter, TheFirstTargetOnTheRouteRunsTheCommand)
{
    // The pane and the frame both handle 32782; the pane comes earlier on the route, so only its
    // count rises.
    FakeTarget pane(32782), frame(32782), app(57664);
    // The route is rebuilt by the lambda on each use, and the null entry in it must be passed
    // over.
    CCommandRouter router([&] { return std::vector<CCmdTarget*>{&pane, nullptr, &frame, &app}; });
    EXPECT_TRUE(router.Execute(32782));
    EXPECT_EQ(pane.runs, 1);
    EXPECT_EQ(frame.runs, 0);
    EXPECT_TRUE(router.Execute(57664));
    EXPECT_EQ(app.runs, 1);
    // Nobody on the route handles 57634, so Execute reports false.
    EXPECT_FALSE(router.Execute(57634));
}

TEST(CommandRouter, ACommandWithoutHandlerIsDisabled)
{
    FakeTarget frame(59392);
    CCommandRouter router([&] { return std::vector<CCmdTarget*>{&frame}; });
    // Query returns the filled CCmdUI; a command that no target claims comes back disabled.
    EXPECT_FALSE(router.Query(32782).m_bEnabled);
    EXPECT_TRUE(router.Query(59392).m_bEnabled);
}

TEST(CommandRouter, TheFirstUpdateRuleDecides)
{
    FakeTarget pane(32782, false), app(32782, true);
    CCommandRouter router([&] { return std::vector<CCmdTarget*>{&pane, &app}; });
    // The pane's rule disables the command before the app's rule could enable it.
    EXPECT_FALSE(router.Query(32782).m_bEnabled);
}

TEST(CommandRouter, ActionsCarryTheTextsAndFollowTheRules)
{
    FakeTarget app(57664);
    CCommandRouter router([&] { return std::vector<CCmdTarget*>{&app}; });
    QWidget window;
    QMenuBar menuBar(&window);
    QToolBar toolBar(&window);
    // The menu bar, the tool bar with empty icons and the window's accelerators are all built
    // against one router; UpdateAll then applies the targets' update rules to the actions.
    BuildMenuBar(&menuBar, router);
    BuildToolBar(&toolBar, router, [](int) { return QIcon(); });
    InstallAccelerators(&window, router);
    router.UpdateAll();

    QAction* about = router.Action(57664);
    EXPECT_EQ(about->text(), QStringLiteral("&About Bootcrest..."));
    EXPECT_EQ(about->toolTip(), QStringLiteral("About"));
    EXPECT_EQ(about->statusTip(), res::CommandPrompt(57664));
    EXPECT_TRUE(about->isEnabled());
    // 32782 has no handler on this route, so UpdateAll leaves its action disabled.
    EXPECT_FALSE(router.Action(32782)->isEnabled());
    EXPECT_EQ(router.Action(57600)->shortcuts(), QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+N"))});
    // 57634 carries two key sequences from the accelerator table.
    EXPECT_EQ(router.Action(57634)->shortcuts().size(), 2);

    // Triggering the action routes the command to the app target's OnCmdMsg.
    about->trigger();
    EXPECT_EQ(app.runs, 1);
    EXPECT_EQ(toolBar.actions().size(), 15);
}
