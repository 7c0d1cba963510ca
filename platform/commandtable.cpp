/*
 * Holds the main menu, tool bar and accelerators as constant tables and turns them into QActions
 * owned by a CCommandRouter. A triggered action calls Execute, which walks the targets the Route
 * function returns and stops at the first whose OnCmdMsg accepts the id. States are pulled:
 * UpdateAll asks Query for each action's CCmdUI and copies its enabled state and mark onto the
 * action. Runs are batched through a zero-interval single-shot timer. The timer is armed after
 * every command and after input or queued calls seen by the application-wide event filter; opening
 * a menu runs the rules at once.
 */
#include "platform/commandtable.h"

#include "res/strings.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

namespace cmd {
namespace {

// An entry with id 0 is a separator; BuildMenuBar checks only the id. Text after a tab is just a
// label, and the keys themselves are bound from kMainAccelerators.
constexpr MenuItemDef kFileMenu[] = {
    {"&New\tCtrl+N", ID_FILE_NEW},
    {"New &Logo from Picture...", ID_FILE_NEW_LOGO},
    {nullptr, 0},
    {"E&xit", ID_APP_EXIT},
};
// The file list's "Add to list", for the selected bitmap, without the mouse.
constexpr int kAddToList = 32787;
// Copy, cut, paste and undo have no item here and are reached only through their accelerators.
constexpr MenuItemDef kEditMenu[] = {
    {"&Add to list", kAddToList},
};
constexpr MenuItemDef kViewMenu[] = {
    {"&Toolbar", ID_VIEW_TOOLBAR},
    {"&Status Bar", ID_VIEW_STATUS_BAR},
    {nullptr, 0},
    {"Lar&ge Icons\tCtrl+1", ID_VIEW_LARGEICON},
    {"S&mall Icons\tCtrl+2", ID_VIEW_SMALLICON},
    {"&List\tCtrl+3", ID_VIEW_LIST},
    {"&Details\tCtrl+4", ID_VIEW_DETAILS},
    {nullptr, 0},
    {"&Refresh\tF5", ID_REFRESH},
    {"&Up One Level\tAlt+Up", ID_UP_ONE_LEVEL},
    {nullptr, 0},
    {"Next &Pane\tF6", ID_NEXT_PANE},
    {"Pre&vious Pane\tShift+F6", ID_PREV_PANE},
};
constexpr MenuItemDef kSystemMenu[] = {
    {"System &Info", ID_SYSTEM_INFO},
    {nullptr, 0},
    {"Up&date BIOS Logo\tCtrl+U", ID_UPDATE},
    {"Re&move Logo", ID_REMOVE_LOGO},
    {"Show BIOS &Logo\tCtrl+L", ID_SHOW_BIOS_LOGO},
    {"&Restore BIOS...", ID_RESTORE_BIOS},
    {nullptr, 0},
    {"Set &Up for This Board...", ID_SETUP_BOARD},
};
constexpr MenuItemDef kHelpMenu[] = {
    {"&Contents\tF1", ID_HELP_CONTENTS},
    {nullptr, 0},
    {"&About Bootcrest...", ID_APP_ABOUT},
};

constexpr PopupDef kMainMenu[] = {
    {"&File", kFileMenu},
    {"&Edit", kEditMenu},
    {"&View", kViewMenu},
    {"&System", kSystemMenu},
    {"&Help", kHelpMenu},
};

// Ids shared with the menus reuse the same cached QAction, so a button and its menu item always
// show one state.
constexpr int kMainToolBar[] = {
    ID_FILE_NEW,       ID_UP_ONE_LEVEL,   ID_REFRESH,   0,
    ID_VIEW_LARGEICON, ID_VIEW_SMALLICON, ID_VIEW_LIST, ID_VIEW_DETAILS, 0,
    ID_UPDATE,         ID_REMOVE_LOGO,    ID_SHOW_BIOS_LOGO, ID_SYSTEM_INFO, 0,
    ID_APP_ABOUT,
};

// Several keys may name one id, such as Ctrl+C and Ctrl+Ins for copy. Ids that no menu or button
// uses still get an action, so their keys work.
constexpr AccelDef kMainAccelerators[] = {
    {"Ctrl+N", ID_FILE_NEW},         {"Ctrl+O", ID_FILE_OPEN},
    {"Ctrl+S", ID_FILE_SAVE},        {"Ctrl+P", ID_FILE_PRINT},
    {"F1", ID_HELP_CONTENTS},        {"F6", ID_NEXT_PANE},
    {"Shift+F6", ID_PREV_PANE},      {"Ctrl+C", ID_EDIT_COPY},
    {"Ctrl+Ins", ID_EDIT_COPY},      {"Ctrl+V", ID_EDIT_PASTE},
    {"Shift+Ins", ID_EDIT_PASTE},    {"Ctrl+X", ID_EDIT_CUT},
    {"Shift+Del", ID_EDIT_CUT},      {"Ctrl+Z", ID_EDIT_UNDO},
    {"Alt+Backspace", ID_EDIT_UNDO},
    {"Ctrl+L", ID_SHOW_BIOS_LOGO},   {"Ctrl+U", ID_UPDATE},
    {"F5", ID_REFRESH},              {"Alt+Up", ID_UP_ONE_LEVEL},
    {"Backspace", ID_UP_ONE_LEVEL},  {"Ctrl+1", ID_VIEW_LARGEICON},
    {"Ctrl+2", ID_VIEW_SMALLICON},   {"Ctrl+3", ID_VIEW_LIST},
    {"Ctrl+4", ID_VIEW_DETAILS},
};

// Input and queued calls (the program's posted messages) end a burst of work; the update
// rules run once the queue is empty again, as a classic idle handler would.
bool EndsABurstOfWork(QEvent::Type type)
{
    // Timer events are left out: otherwise the idle timer's own expiry would arm it again and the
    // update rules would run without end.
    switch (type) {
    case QEvent::MetaCall:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

} // namespace

std::span<const PopupDef> MainMenu() { return kMainMenu; }
std::span<const int> MainToolBar() { return kMainToolBar; }
std::span<const AccelDef> MainAccelerators() { return kMainAccelerators; }

CCommandRouter::CCommandRouter(Route route, QObject* parent)
    : QObject(parent), m_route(std::move(route))
{
    // Single shot with interval 0, so the timeout comes once the loop has handled what is already
    // queued.
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(0);
    connect(&m_idleTimer, &QTimer::timeout, this, &CCommandRouter::UpdateAll);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

CCommandRouter::~CCommandRouter()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool CCommandRouter::Execute(int id)
{
    bool handled = false;
    // A null target is skipped. The first target that accepts the id ends the walk, so a pane's
    // handler hides the document's handler for the same id.
    for (CCmdTarget* target : m_route()) {
        if (target && target->OnCmdMsg(id)) {
            handled = true;
            break;
        }
    }
    // Scheduled whether or not the command was handled, since running it can change what other
    // commands show.
    ScheduleUpdate();
    return handled;
}

CCmdUI CCommandRouter::Query(int id) const
{
    for (CCmdTarget* target : m_route()) {
        // A fresh CCmdUI for each target, so a target that sets fields but returns false leaves
        // nothing for the next one.
        CCmdUI ui(id);
        if (target && target->OnUpdateCmdUI(ui))
            return ui;
    }
    // Disabled with neither check nor radio mark, which UpdateAll turns into a non-checkable
    // action.
    CCmdUI none(id);
    none.Enable(false);
    return none;
}

QAction* CCommandRouter::Action(int id)
{
    // Cached by id, so the menu, tool bar and accelerators share one action per command; the
    // router is the action's parent and deletes it.
    auto it = m_actions.find(id);
    if (it != m_actions.end())
        return it->second;
    auto* action = new QAction(this);
    action->setData(id);
    action->setText(res::CommandTooltip(id));
    action->setToolTip(res::CommandTooltip(id));
    action->setStatusTip(res::CommandPrompt(id));
    // The keys fire only within the window the action is added to, which InstallAccelerators does
    // for every action.
    action->setShortcutContext(Qt::WindowShortcut);
    // The button's or item's own checked toggle is overwritten by the next update run.
    connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    m_actions.emplace(id, action);
    return action;
}

void CCommandRouter::UpdateAll()
{
    if (m_bUpdating)
        return;
    m_bUpdating = true;
    for (auto& [id, action] : m_actions) {
        CCmdUI ui = Query(id);
        action->setEnabled(ui.m_bEnabled);
        // A radio state, once set, wins over a check state. For example, SetCheck(true) with
        // SetRadio(false) gives a checkable, unchecked action; with neither set, the action is not
        // checkable.
        const std::optional<bool>& mark = ui.m_radio ? ui.m_radio : ui.m_check;
        action->setCheckable(mark.has_value());
        if (mark)
            action->setChecked(*mark);
    }
    m_bUpdating = false;
}

void CCommandRouter::ScheduleUpdate()
{
    if (!m_idleTimer.isActive())
        m_idleTimer.start();
}

bool CCommandRouter::eventFilter(QObject* watched, QEvent* event)
{
    if (EndsABurstOfWork(event->type()))
        ScheduleUpdate();
    return QObject::eventFilter(watched, event);
}

void BuildMenuBar(QMenuBar* menuBar, CCommandRouter& router)
{
    for (const PopupDef& popup : MainMenu()) {
        QMenu* menu = menuBar->addMenu(QString::fromUtf8(popup.title));
        for (const MenuItemDef& item : popup.items) {
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = router.Action(item.id);
            // Replaces the tool tip text that Action set as text; the tool tip itself stays as it
            // was.
            action->setText(QString::fromUtf8(item.text));
            menu->addAction(action);
        }
        // A menu shows the states of the moment it opens.
        QObject::connect(menu, &QMenu::aboutToShow, &router, &CCommandRouter::UpdateAll);
    }
}

void BuildToolBar(QToolBar* toolBar, CCommandRouter& router,
                  const std::function<QIcon(int)>& icon)
{
    for (int id : MainToolBar()) {
        if (id == 0) {
            toolBar->addSeparator();
            continue;
        }
        QAction* action = router.Action(id);
        action->setIcon(icon(id));
        toolBar->addAction(action);
    }
}

void InstallAccelerators(QWidget* window, CCommandRouter& router)
{
    // Keys are grouped first because setShortcuts replaces the whole list. Setting them one by one
    // would leave copy with only Ctrl+Ins instead of both Ctrl+C and Ctrl+Ins.
    std::map<int, QList<QKeySequence>> keys;
    for (const AccelDef& accel : MainAccelerators())
        keys[accel.id].append(QKeySequence(QString::fromLatin1(accel.keys)));
    for (auto& [id, sequences] : keys)
        router.Action(id)->setShortcuts(sequences);
    // Adds every action the router holds at this moment, including those of the menu and tool bar;
    // an action made after this call is not added to the window.
    for (auto& [id, action] : router.Actions())
        window->addAction(action);
}

} // namespace cmd
