#pragma once
// The program's only top-level window: menu, tool bar, status bar and four panes in three
// splitters. It restores its placement and pane sizes from Bootcrest.INI when it is created
// and writes them back when it closes; it handles the commands that concern the window as a
// whole (view style of the file list, Up One Level, Help Contents, the bars, next and
// previous pane) and sends every command along the route: active pane, document, frame,
// application.
//
//   +------------------------------------------------------------+
//   | menu bar                                                    |
//   | tool bar                                                    |
//   +------------------+-----------------------------------------+
//   | folder tree      | file list                               |
//   | CTView           | CLView                                  |
//   |  (left row 0)    |  (right row 0)                          |
//   +------------------+-----------------------------------------+
//   | preview          | logo list                               |
//   | CBmpView         | CVirtualList                            |
//   +------------------+----------------------+---------+--------+
//   | Ready / prompts                         | name    | date   |
//   +-----------------------------------------+---------+--------+
//     m_wndSplitter: 1 x 2 (left column = m_wndLeftSplitter, right = m_wndRightSplitter)

#include "platform/commands.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>

class CLogoDoc;
class CBmpView;
class CTView;
class CLView;
class CVirtualList;
class CHelpWindow;
class QFontMetrics;
class QLabel;
class QSplitter;
class QStatusBar;
class QToolBar;
class QUrl;

namespace cmd {
class CCommandRouter;
}

// Where a window of rectangle `window` goes, given the free areas of the screens: where it
// is when enough of it shows on one of them to be seen and dragged, else onto the nearest
// screen, cut to that screen's size.
QRect PlaceOnScreens(const QRect& window, const QList<QRect>& screens);

// `text` on one line within `width` pixels: whole when it fits, else cut after the last
// whole word that leaves room for an ellipsis (mid-word only when the first word alone is
// too long).
QString ElideAtWord(const QString& text, const QFontMetrics& metrics, int width);

// Placement as the classic window placement holds it.
struct WindowPlacement {
    enum : int { WPF_SETMINPOSITION = 1, WPF_RESTORETOMAXIMIZED = 2 };
    enum : int { SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3 };
    int flags = WPF_RESTORETOMAXIMIZED;
    int showCmd = SW_SHOWNORMAL;
    QPoint minPosition;
    QPoint maxPosition;
    // The restored window: left and top are the position of its frame, right and bottom add
    // the size of its client area, so that a rectangle read back places the window exactly
    // where it was, whatever the window manager's decorations.
    int left = 0, top = 0, right = 600, bottom = 400;
};

class CMainFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT
public:
    explicit CMainFrame(CLogoDoc* document, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds the panes, bars and placement; false when the window cannot be made.
    bool Create();

    CLogoDoc* GetDocument() const { return m_pDocument; }
    // The last target of the command route (the application object).
    void SetApplication(CCmdTarget* application) { m_pApplication = application; }

    // The panes in their cells; null when a cell holds no view of the expected class.
    CTView* GetTreeView() const;
    CBmpView* GetBmpView() const;
    CLView* GetListView() const;
    CVirtualList* GetLogoList() const;

    // Raises and activates the window (restoring it when minimized): a second start of the
    // program asks this of the running one. A window hidden while the editor runs stays so.
    void BringToFront();

    // The pane that last had the keyboard focus (initially the folder tree).
    QWidget* GetActivePane() const { return m_pActivePane; }
    void SetActivePane(QWidget* pane);

    // Status-bar panes 10000 and 10001: the selected item's name and icon, and its date.
    void ShowItemName(const QString& text, const QIcon& icon);
    void ShowItemDate(const QString& text);
    QString GetItemName() const;
    QString GetItemDate() const;

    bool OnCmdMsg(int id) override;
    bool OnUpdateCmdUI(CCmdUI& ui) override;
    cmd::CCommandRouter& Commands() const { return *m_pCommands; }

    WindowPlacement GetWindowPlacement() const;
    void SetWindowPlacement(const WindowPlacement& placement);

    // Writes the pane sizes and the placement to the settings file, once.
    void DestroyWindow();

    QSplitter* GetSplitter() const { return m_wndSplitter; }
    // The bar that says the program is not set up for the chip's BIOS.
    class CSetUpBar* GetSetUpBar() const { return m_pSetUpBar; }
    QSplitter* GetLeftSplitter() const { return m_wndLeftSplitter; }
    QSplitter* GetRightSplitter() const { return m_wndRightSplitter; }
    QToolBar* GetToolBar() const { return m_wndToolBar; }
    QStatusBar* GetStatusBar() const { return m_wndStatusBar; }

    // How Help Contents opens its file: the file's URL and the folder to work in; false
    // when no program to open it could be started. Tests replace it; an empty function
    // restores the desktop's opener.
    using HelpOpener = std::function<bool(const QUrl& url, const QString& workingDir)>;
    static void SetHelpOpener(HelpOpener opener);
    // The window Help Contents shows the help in when no program could open it; null while
    // none is open.
    CHelpWindow* GetHelpWindow() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool PreCreateWindow();
    bool OnCreateClient();
    int OnCreate();
    void CreateStatusBar();
    void RestoreSplitterSizes();
    void RestorePlacement();
    // Moves the frame to the placement's position once the window is shown and its frame
    // known, where the window system put it elsewhere.
    void CheckFramePosition();
    // Whether Bootcrest.INI holds a window rectangle; without one the first window is made
    // large enough for the four panes at their usual sizes.
    static bool HasSavedPlacement();
    QSize FirstWindowSize() const;
    void UpdateCaption();
    void OnFocusChanged(QWidget* old, QWidget* now);
    QWidget* PaneOf(QWidget* widget) const;
    QList<QWidget*> Panes() const;
    void ActivateNextPane(int step);
    void OnHelpContents();
    // Shows a prompt or a reason in the status bar, cut after a whole word when it is too
    // long for the room, whole in the status bar's tool tip.
    void ShowStatusText(const QString& text);
    int StatusMessageWidth() const;
    // After one of the program's other windows closed: the keys go back to the window it
    // belonged to (`owner`) or to a modal window still up, else to the main window and its
    // active pane.
    void ReturnFocus(QWidget* owner);
    void ForwardPaletteMessage(int message);

    template <class T>
    T* PaneAt(QSplitter* splitter, int index) const;

    CLogoDoc* m_pDocument;
    CCmdTarget* m_pApplication = nullptr;
    class CSetUpBar* m_pSetUpBar = nullptr;
    QSplitter* m_wndSplitter = nullptr;
    QSplitter* m_wndLeftSplitter = nullptr;
    QSplitter* m_wndRightSplitter = nullptr;
    QStatusBar* m_wndStatusBar = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    QLabel* m_pIdlePane = nullptr;
    QLabel* m_pNameIcon = nullptr;
    QLabel* m_pNameText = nullptr;
    QString m_itemName; // the whole name; the pane may show it cut
    QLabel* m_pDatePane = nullptr;
    int m_nameBaseWidth = 0; // the panes' widths for typical texts; a longer text widens them
    int m_dateBaseWidth = 0;
    QPointer<QWidget> m_pActivePane;
    QPointer<CHelpWindow> m_pHelpWindow;
    std::unique_ptr<cmd::CCommandRouter> m_pCommands;
    bool m_bDestroyed = false;
    QPoint m_wantedFramePos; // the placement's frame position, until the window shows there
    QPoint m_placedClientPos; // where the client area was put for it
    bool m_bPlacementPending = false;
};
