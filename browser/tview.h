#pragma once
// The folder tree pane: the folders of the shell namespace, starting with the desktop's
// children. A folder's subfolders are read the first time it is expanded. Selecting a
// folder titles the document with its name and fills the file list with its contents.
// The tree also walks to a given folder for the logo list, one level per queued step, so
// that each level's first-expansion fill is done before the next level is looked for.

#include "browser/itemdata.h"
#include "platform/commands.h"

#include <QTreeWidget>
#include <string>

class CLogoDoc;

// Command "Refresh this folder".
inline constexpr int ID_VIEW_REFRESH = 32776;

class CTView : public QTreeWidget, public CCmdTarget {
    Q_OBJECT
public:
    // Reads "LAST", stores itself in the document's `m_pTreeView` and shows the desktop's
    // folders, collapsed, none selected.
    explicit CTView(CLogoDoc* document, QWidget* parent = nullptr);
    // Writes the selected folder's path as "LAST".
    ~CTView() override;

    CLogoDoc* GetDocument() const { return m_pDocument; }

    // Walks the tree to the folder `path` and, once the file list shows it, selects the row
    // named `name` there. False when the path cannot be parsed: nothing moves, and the name
    // waits for the next fill of the file list.
    bool GotoFolder(const std::string& path, const std::string& name = {});
    // Selects the child of the selected folder whose item is `relative`.
    void OpenChildFolder(LPCITEMIDLIST relative);
    // Shows the selected folder in the file list again.
    void RefreshFileList();
    // The selected folder's file-system path; empty with no selection or a virtual folder.
    std::string GetSelectedPath() const;
    // Selects the parent of the selected folder, if it has one.
    void UpOneLevel();
    bool CanGoUp() const;
    // Rebuilds the selected folder's children and refreshes the file list.
    void OnRefresh();

    // The selected node and its record, or null. The current node may differ: it is only
    // where the keyboard is.
    QTreeWidgetItem* SelectedNode() const;
    const TreeItemData* GetSelectedData() const;
    // The record of a node, or null for a node that is not one of ours.
    static const TreeItemData* ItemData(const QTreeWidgetItem* item);

    // Whether a go-to walk is in progress, and the row name waiting for the next fill.
    bool IsWalking() const { return m_pGotoList != nullptr; }
    const std::string& PendingName() const { return m_selectAfterGoto; }
    const std::string& LastFolder() const { return m_lastFolder; }

    bool OnCmdMsg(int id) override;
    bool OnUpdateCmdUI(CCmdUI& ui) override;

protected:
    void focusInEvent(QFocusEvent* event) override;

Q_SIGNALS:
    // A go-to walk has ended, at its target or where a level was not found.
    void walkEnded();

private:
    void FillRoot();
    void InsertChildren(const ShellFolderPtr& folder, LPCITEMIDLIST parentId, QTreeWidgetItem* parent);
    void SortChildren(QTreeWidgetItem* parent);
    void OnItemExpanding(QTreeWidgetItem* item);
    void OnSelChanged(QTreeWidgetItem* item);
    void ShowFolderInList(const TreeItemData& record, const ShellFolderPtr& folder);
    // Queues one step of the walk (WM_GOTONEXTLEVEL): 1 starts at the top level, 0 goes on
    // below the selected node.
    void PostGotoNextLevel(int fromRoot);
    void GotoNextLevel(int fromRoot);
    void EndWalk();

    CLogoDoc* m_pDocument;
    bool m_bDestroying = false;
    LPCITEMIDLIST m_pGotoCursor = nullptr;
    IdListPtr m_pGotoList;
    int m_nWalk = 0; // counts GotoFolder calls, so steps of a replaced walk can be told apart
    std::string m_selectAfterGoto;
    std::string m_lastFolder;
};
