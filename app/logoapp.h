#pragma once
// The application object: decides at start-up whether the program may run on this machine,
// creates the document and the main window, and lets the single-instance marker go at exit.

#include "platform/commands.h"

#include <QStringList>
#include <memory>
#include <string>

class CLogoDoc;
class CMainFrame;
namespace platform {
class InstanceMarker;
}

class CLogoApp : public CCmdTarget {
public:
    // Where the start-up looks; tests point these at temporary folders.
    struct Environment {
        std::string rebootMarker;   // empty: $BOOTCREST_RUN_DIR/KEY.FLG, else /run/KEY.FLG
        std::string instanceFolder; // empty: the user's runtime folder
        bool showSplash = true;
    };

    CLogoApp();
    explicit CLogoApp(Environment environment);
    ~CLogoApp() override;
    CLogoApp(const CLogoApp&) = delete;
    CLogoApp& operator=(const CLogoApp&) = delete;

    // The start-up checks in their order; false means the program must end now.
    // `arguments` are the command line without the program name.
    bool InitInstance(const QStringList& arguments);
    // Releases the single-instance marker; returns `exitCode`.
    int ExitInstance(int exitCode);

    CLogoDoc* document() const { return m_pDocument.get(); }
    CMainFrame* mainFrame() const { return m_pMainWnd.get(); }
    bool alreadyRunning() const { return m_bAlreadyRunning; }
    // The line a second start prints: whether the running copy was reached and raised.
    static QString AlreadyRunningLine(bool raised);
    bool raisedRunningCopy() const { return m_bRaisedRunningCopy; }

    static std::string RebootMarkerPath();

    // The application's commands: About, System Info, Remove Logo, New and Open. They reach
    // the application when no pane, the document or the frame handles them first.
    bool OnCmdMsg(int id) override;
    bool OnUpdateCmdUI(CCmdUI& ui) override;

private:
    bool ProcessShellCommand(const QStringList& arguments);
    void OnFileNew();
    void OnFileOpen();

    Environment m_env;
    std::unique_ptr<platform::InstanceMarker> m_hInstanceMutex;
    bool m_bAlreadyRunning = false;
    bool m_bRaisedRunningCopy = false;
    std::unique_ptr<CLogoDoc> m_pDocument;
    std::unique_ptr<CMainFrame> m_pMainWnd;
};
