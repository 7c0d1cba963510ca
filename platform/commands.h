#pragma once
// Numbered commands, routed as a classic framework routes them: the active pane first, then
// the document, the frame and the application. A command that finds no handler on that road
// is disabled. Panes, the document, the frame and the application derive from CCmdTarget.

#include <optional>

// The command numbers. Menus, tool bar buttons, accelerators and string-table prompts all
// use these numbers; the names follow the classic framework's spelling.
namespace cmd {
enum CommandId : int {
    ID_UP_ONE_LEVEL = 32775,
    ID_REFRESH = 32776,
    ID_REMOVE_LOGO = 32778,
    ID_SYSTEM_INFO = 32779,
    ID_UPDATE = 32782,
    ID_HELP_CONTENTS = 32788,
    ID_SHOW_BIOS_LOGO = 32840,
    ID_RESTORE_BIOS = 32841,
    ID_SETUP_BOARD = 32842,   // Set Up for This Board...
    ID_FILE_NEW_LOGO = 32801, // New Logo from Picture...
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_PRINT = 57607,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_VIEW_SMALLICON = 59408,
    ID_VIEW_LARGEICON = 59409,
    ID_VIEW_LIST = 59410,
    ID_VIEW_DETAILS = 59411,
};
} // namespace cmd

// The state a command's menu item and tool bar button should show.
class CCmdUI {
public:
    explicit CCmdUI(int id) : m_nID(id) {}

    void Enable(bool on = true) { m_bEnabled = on; }
    void SetCheck(bool on = true) { m_check = on; }
    void SetRadio(bool on = true) { m_radio = on; }

    int m_nID;
    bool m_bEnabled = true;
    std::optional<bool> m_check;
    std::optional<bool> m_radio;
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // Runs command `id` when this target has a handler for it; false when it has none.
    virtual bool OnCmdMsg(int id)
    {
        (void)id;
        return false;
    }

    // When this target handles `ui.m_nID`, sets the command's state in `ui` (enabled unless
    // an update rule says otherwise) and returns true; false when it has no handler.
    virtual bool OnUpdateCmdUI(CCmdUI& ui)
    {
        (void)ui;
        return false;
    }
};
