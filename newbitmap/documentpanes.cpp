// The New command's calls into the folder tree and the file list, through the document.

#include "app/logodoc.h"
#include "browser/lview.h"
#include "browser/tview.h"
#include "newbitmap/newbitmapcommand.h"

// Each call reads the document's pane members only when it runs, so the panes may be made before
// the views exist; only `parent` is the tree as it is now, possibly null.
NewBitmapPanes DocumentNewBitmapPanes(CLogoDoc* document)
{
    NewBitmapPanes panes;
    panes.parent = document->m_pTreeView;
    panes.getSelectedPath = [document] {
        // With no tree the folder is "", which the New command reports as a path it cannot create
        // a bitmap in.
        return document->m_pTreeView ? document->m_pTreeView->GetSelectedPath() : std::string();
    };
    panes.refreshFileList = [document] {
        if (document->m_pTreeView)
            document->m_pTreeView->RefreshFileList();
    };
    panes.editBitmap = [document](const std::string& path) {
        if (document->m_pListView)
            document->m_pListView->EditBitmap(path);
    };
    panes.selectItemByName = [document](const QString& name) {
        if (document->m_pListView)
            document->m_pListView->SelectItemByName(name);
    };
    return panes;
}
