#pragma once
// The command module: menu 128, tool bar 128 and accelerator table 128 as tables, one
// QAction per command number, and the router that sends a command along its route (the
// active pane, the document, the frame, the application) and gives each action the state
// that the first target with an update rule asks for. A command that no target on the route
// handles is disabled.
//
// The actions carry the string table's texts: the status-bar prompt (before the line break
// of the command's string) as status tip, the tool tip (after it) as tool tip.

#include "platform/commands.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <span>
#include <vector>

class QAction;
class QIcon;
class QMenuBar;
class QToolBar;
class QWidget;

namespace cmd {

// One item of a popup menu; `id` 0 is a separator.
struct MenuItemDef {
    const char* text;
    int id;
};

struct PopupDef {
    const char* title;
    std::span<const MenuItemDef> items;
};

// One accelerator: a key sequence in QKeySequence's portable text form.
struct AccelDef {
    const char* keys;
    int id;
};

// Menu 128, tool bar 128 (0 is a separator) and accelerator table 128.
std::span<const PopupDef> MainMenu();
std::span<const int> MainToolBar();
std::span<const AccelDef> MainAccelerators();

// The targets a command visits, in order; null entries are skipped.
using Route = std::function<std::vector<CCmdTarget*>()>;

class CCommandRouter : public QObject {
    Q_OBJECT
public:
    explicit CCommandRouter(Route route, QObject* parent = nullptr);
    ~CCommandRouter() override;

    // Sends command `id` along the route; false when no target handled it.
    bool Execute(int id);
    // The state of command `id`: the first target with an update rule for it decides;
    // disabled when no target has one.
    CCmdUI Query(int id) const;

    // The action of command `id`, made on first use and owned by the router.
    QAction* Action(int id);
    const std::map<int, QAction*>& Actions() const { return m_actions; }

    // Runs the update rules of every action now.
    void UpdateAll();
    // Runs them once the event loop is idle; several requests give one run.
    void ScheduleUpdate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Route m_route;
    std::map<int, QAction*> m_actions;
    QTimer m_idleTimer;
    bool m_bUpdating = false;
};

// Fills `menuBar` from MainMenu(); the actions come from `router`.
void BuildMenuBar(QMenuBar* menuBar, CCommandRouter& router);
// Fills `toolBar` from MainToolBar(), each button with `icon(commandId)`.
void BuildToolBar(QToolBar* toolBar, CCommandRouter& router,
                  const std::function<QIcon(int)>& icon);
// Gives the actions their keys from MainAccelerators() and adds every action to `window`,
// so the keys work wherever the focus is in that window.
void InstallAccelerators(QWidget* window, CCommandRouter& router);

} // namespace cmd
