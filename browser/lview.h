#pragma once
// The file list pane: the subfolders and bitmaps of the folder selected in the tree, in one
// of four styles (large icons, details, small icons, list) over one model. Selecting a file
// previews it and shows its name and date in the status bar; double-clicking a folder opens
// it in the tree, double-clicking a file opens it in the bitmap editor. Files go to the logo
// list by the context menu or by dragging them there, and to the Trash by the Delete key.

#include "browser/itemdata.h"
#include "platform/commands.h"

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

class CLogoDoc;
class CFileListModel;
class QAbstractItemView;
class QFileSystemWatcher;
class QTimer;
class QItemSelectionModel;
class QKeyEvent;
class QListView;
class QMimeData;
class QStackedLayout;
class QTableView;

// The view styles, numbered as the list control numbers them.
enum ListViewStyle : int { LVS_ICON = 0, LVS_REPORT = 1, LVS_SMALLICON = 2, LVS_LIST = 3 };

// Commands of the "Physical" context menu.
inline constexpr int ID_DELETE_FILE = 32786;
inline constexpr int ID_ADD_TO_LIST = 32787;

// The drag data of a row: the "Bootcrest Format" block with the file's path. Nothing for a
// folder row (folders are not dragged) and for a path too long for the block.
std::unique_ptr<QMimeData> MakeRowDragData(bool folderRow, const std::string& path);

// The row that SelectItemByName selects for `name`, or -1: the row of exactly that name;
// only when there is none, the first file whose name up to its first dot is `name`'s.
int FindRowByName(const CFileListModel& model, const QString& name);

// The menu key, or Shift+F10: the keys that open the selected row's context menu.
bool IsContextMenuKey(const QKeyEvent& key);

class CLView : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    // Stores itself in the document's `m_pListView` as soon as it exists.
    explicit CLView(CLogoDoc* document, QWidget* parent = nullptr);
    ~CLView() override;

    CLogoDoc* GetDocument() const { return m_pDocument; }

    // Lists `folder`, the folder of the tree node `record`; false when it could not be
    // listed (the list is then empty or unsorted as far as it got).
    bool ShowFolder(const TreeItemData& record, const ShellFolderPtr& folder);
    // Lists the shown folder again as it is on disk, keeping the selected and the current
    // row (by name) and the scroll position. The pane does this by itself shortly after the
    // folder changes on disk.
    void RefreshFolder();
    // Selects and shows the first row whose name is exactly `name`; false when none is.
    bool SelectItemByName(const QString& name);
    // Opens the bitmap in the registered editor and waits for it with the main window
    // hidden; then shows the bitmap again in the preview.
    void EditBitmap(const std::string& path);

    int GetViewStyle() const { return m_style; }
    void SetViewStyle(int style);

    CFileListModel* Model() const { return m_pModel; }
    // The view of the present style.
    QAbstractItemView* ActiveView() const;
    // The selected row, or -1.
    int SelectedRow() const;

    // What the pane's events do, callable without them.
    void OnItemChanged(int row);
    void OnDblClk(int row);
    void OnDeleteKey();
    void OnAddToList();
    void OnDeleteFile();
    void OnContextMenu(int row, const QPoint& globalPos);
    void OnBeginDrag(int row);
    // Empties the preview and the status bar when they show this list's selection.
    void ForgetShownSelection();

    bool OnCmdMsg(int id) override;
    bool OnUpdateCmdUI(CCmdUI& ui) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetupView(QAbstractItemView* view);
    void OpenContextMenuAtSelection(QAbstractItemView* view);
    void ShowStatus(const QString& name, const QIcon& icon, const QString& date);
    void WatchFolder();

    CLogoDoc* m_pDocument;
    CFileListModel* m_pModel;
    QItemSelectionModel* m_pSelection;
    QStackedLayout* m_pStack;
    QTableView* m_pDetails;
    QListView* m_pIcons;
    QFileSystemWatcher* m_pWatcher;
    QTimer* m_pRefreshTimer;
    // While the list is filled again, the rows chosen before are chosen again quietly.
    bool m_refreshing = false;
    int m_style = LVS_REPORT;
};
