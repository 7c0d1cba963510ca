#pragma once
// Numbered commands, routed as a classic framework routes them: the active pane first, then
// the document, the frame and the application. A command that finds no handler on that road
// is disabled. Panes, the document, the frame and the application derive from CCmdTarget.

#include <optional>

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
