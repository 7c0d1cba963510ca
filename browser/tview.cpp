/*
 * Shows the namespace as a lazily filled folder tree that chooses the folder the list view shows.
 * Each node owns a TreeItemData with the parent folder, its relative list and its absolute list. A
 * node is filled by binding through that parent folder the first time it expands, or whenever it
 * is refreshed. Choosing a node binds the folder, sets the document title and hands the folder to
 * the list. GotoFolder walks to a path one level per queued step, matching each item of the parsed
 * list against the children of the current node. A walk counter drops steps left over from a
 * replaced walk.
 */
#include "browser/tview.h"
#include "platform/focusframe.h"

#include "app/logodoc.h"
#include "app/settings.h"
#include "browser/lview.h"
#include "browser/shellicons.h"
#include "platform/waitcursor.h"

#include <QHeaderView>
#include <algorithm>

namespace {

// A tree node: the record it owns and whether it has been expanded before.
class CTreeNode : public QTreeWidgetItem {
public:
    // UserType marks nodes that carry a record; Node relies on it to tell them apart from other
    // items, such as the invisible root.
    CTreeNode() : QTreeWidgetItem(QTreeWidgetItem::UserType) {}
    TreeItemData m_data;
    bool m_bExpandedOnce = false;
};

CTreeNode* Node(QTreeWidgetItem* item)
{
    return item && item->type() == QTreeWidgetItem::UserType ? static_cast<CTreeNode*>(item)
                                                             : nullptr;
}

} // namespace

CTView::CTView(CLogoDoc* document, QWidget* parent) : QTreeWidget(parent), m_pDocument(document)
{
    m_lastFolder = settings::Read(settings::LAST);
    m_pDocument->m_pTreeView = this;

    setColumnCount(1);
    setHeaderHidden(true);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setAnimated(false);
    setMouseTracking(true); // hot tracking
    setIconSize(QSize(16, 16));
    AttachFocusFrame(this);

    connect(this, &QTreeWidget::itemExpanded, this, &CTView::OnItemExpanding);
    connect(this, &QTreeWidget::itemCollapsed, this, &CTView::OnItemExpanding);
    // A folder is chosen when its node becomes selected. The current node alone says only
    // where the keyboard is (Qt makes the first node current when the tree gets the focus).
    connect(this, &QTreeWidget::itemSelectionChanged, this,
            [this] { OnSelChanged(SelectedNode()); });

    FillRoot();
}

CTView::~CTView()
{
    // The selected path is saved before the nodes are cleared, while a selection still exists.
    m_lastFolder = GetSelectedPath();
    settings::Write(settings::LAST, m_lastFolder);
    // This flag makes OnSelChanged ignore any selection change that clearing the nodes causes.
    m_bDestroying = true;
    // The nodes go now, while this view still handles their signals as a tree being
    // destroyed; their records are released with them.
    disconnect(this, nullptr, this, nullptr);
    clear();
    if (m_pDocument->m_pTreeView == this)
        m_pDocument->m_pTreeView = nullptr;
}

const TreeItemData* CTView::ItemData(const QTreeWidgetItem* item)
{
    auto* node = Node(const_cast<QTreeWidgetItem*>(item));
    return node ? &node->m_data : nullptr;
}

QTreeWidgetItem* CTView::SelectedNode() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

const TreeItemData* CTView::GetSelectedData() const
{
    return ItemData(SelectedNode());
}

void CTView::focusInEvent(QFocusEvent* event)
{
    // Getting the focus chooses nothing: the node that Qt makes current on its own is made
    // not current again, so that the first arrow key starts at the top.
    const bool hadCurrent = currentIndex().isValid();
    QTreeWidget::focusInEvent(event);
    if (!hadCurrent && currentIndex().isValid() && selectedItems().isEmpty())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void CTView::FillRoot()
{
    ShellFolderPtr desktop;
    if (SUCCEEDED(SHGetDesktopFolder(&desktop))) {
        // The old nodes are cleared only when a new desktop was obtained, so a failure keeps the
        // existing tree.
        clear();
        InsertChildren(desktop, nullptr, invisibleRootItem());
    }
    SortChildren(invisibleRootItem());
}

void CTView::InsertChildren(const ShellFolderPtr& folder, LPCITEMIDLIST parentId,
                            QTreeWidgetItem* parent)
{
    IMalloc* malloc = SHGetMalloc();
    if (!malloc)
        return;
    std::unique_ptr<IEnumIDList> enumerator;
    if (FAILED(folder->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &enumerator)))
        return;
    CWaitCursor wait;
    LPITEMIDLIST raw = nullptr;
    while (enumerator->Next(&raw) == S_OK) {
        IdListPtr relative(raw);
        // All bits are requested, and IsQualifyingFolder then keeps only folders the tree shows,
        // so files and folders that open in their own browser are skipped.
        std::uint32_t attributes = 0xFFFFFFFF;
        folder->GetAttributesOf(relative.get(), &attributes);
        if (!IsQualifyingFolder(attributes))
            continue;

        auto node = std::make_unique<CTreeNode>();
        char name[kNameBufferSize];
        // A name, absolute list or copy that cannot be made ends the fill here, keeping the nodes
        // already inserted.
        if (!GetDisplayNameText(folder.get(), relative.get(), SHGDN_NORMAL, name))
            break;

        IdListPtr absolute(ConcatIdLists(parentId, relative.get()));
        if (!absolute)
            break;
        TreeItemIcons icons;
        SetTreeItemIcons(absolute.get(), &icons);

        // The node keeps a reference to the folder, so the folder outlives the enumeration for
        // later BindToObject and CompareIDs calls.
        node->m_data.parentFolder = folder;
        node->m_data.relativeId.reset(CopyIdItem(malloc, relative.get()));
        node->m_data.absoluteId = std::move(absolute);
        if (!node->m_data.relativeId)
            break;
        node->setText(0, QString::fromUtf8(name));
        node->setIcon(0, ShellIcon(icons.iImage, icons.iSelectedImage));
        // Before the first expansion, only SFGAO_HASSUBFOLDER says whether the node shows an
        // expand button.
        node->setChildIndicatorPolicy((attributes & SFGAO_HASSUBFOLDER)
                                          ? QTreeWidgetItem::ShowIndicator
                                          : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        // Inserting at the front reverses the enumeration order; every caller sorts the children
        // afterwards.
        parent->insertChild(0, node.release());
    }
}

void CTView::SortChildren(QTreeWidgetItem* parent)
{
    // The children are taken out, sorted with the folder's own comparison and put back. A node
    // without a record never sorts before another, so stable_sort leaves such nodes in place.
    QList<QTreeWidgetItem*> children = parent->takeChildren();
    std::stable_sort(children.begin(), children.end(),
                     [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
                         const TreeItemData* da = ItemData(a);
                         const TreeItemData* db = ItemData(b);
                         return da && db && CompareItemData(*da, *db, 0) < 0;
                     });
    parent->addChildren(children);
}

void CTView::OnItemExpanding(QTreeWidgetItem* item)
{
    CTreeNode* node = Node(item);
    if (!node)
        return;
    // A node is filled only on its first expansion; later expansions keep its children until
    // OnRefresh.
    if (!node->m_bExpandedOnce) {
        node->m_bExpandedOnce = true;
        ShellFolderPtr folder;
        const TreeItemData& record = node->m_data;
        if (SUCCEEDED(record.parentFolder->BindToObject(record.relativeId.get(), &folder)))
            InsertChildren(folder, record.absoluteId.get(), node);
        SortChildren(node);
        // A folder that turned out to have no subfolders loses the expand button it showed from
        // its attributes.
        if (node->childCount() == 0)
            node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
    // Both expansion and collapse post a walk step from the selected node. GotoNextLevel drops the
    // step unless IsWalking() holds, so outside a walk this does nothing.
    PostGotoNextLevel(0);
}

void CTView::OnSelChanged(QTreeWidgetItem* item)
{
    if (m_bDestroying)
        return;
    const TreeItemData* record = ItemData(item);
    if (!record)
        return;
    ShellFolderPtr folder;
    HRESULT bound = record->parentFolder->BindToObject(record->relativeId.get(), &folder);
    char name[kNameBufferSize];
    // A folder whose name cannot be had keeps the text its node shows.
    m_pDocument->SetTitle(
        GetDisplayNameText(record->parentFolder.get(), record->relativeId.get(), SHGDN_NORMAL, name)
            ? QString::fromUtf8(name)
            : item->text(0));
    // The title is set even when binding fails, but the list changes only when a folder was bound.
    if (SUCCEEDED(bound))
        ShowFolderInList(*record, folder);
}

void CTView::ShowFolderInList(const TreeItemData& record, const ShellFolderPtr& folder)
{
    CLView* list = m_pDocument->m_pListView;
    // While IsWalking() holds, a walk's steps list nothing; the name to select waits for a later
    // call that lists a folder.
    if (!list || IsWalking())
        return;
    list->ShowFolder(record, folder);
    if (!m_selectAfterGoto.empty()) {
        list->SelectItemByName(QString::fromStdString(m_selectAfterGoto));
        m_selectAfterGoto.clear();
    }
}

void CTView::RefreshFileList()
{
    const TreeItemData* record = GetSelectedData();
    if (!record)
        return;
    ShellFolderPtr folder;
    if (SUCCEEDED(record->parentFolder->BindToObject(record->relativeId.get(), &folder)))
        ShowFolderInList(*record, folder);
}

void CTView::OnRefresh()
{
    CTreeNode* node = Node(SelectedNode());
    if (!node)
        return;
    // The old children are deleted together with their records before the folder is enumerated
    // again.
    qDeleteAll(node->takeChildren());
    ShellFolderPtr folder;
    const TreeItemData& record = node->m_data;
    if (SUCCEEDED(record.parentFolder->BindToObject(record.relativeId.get(), &folder)))
        InsertChildren(folder, record.absoluteId.get(), node);
    // Marking the node as expanded keeps a later expansion from filling it a second time, which
    // would duplicate its children.
    node->m_bExpandedOnce = true;
    SortChildren(node);
    // A folder whose subfolders are all gone shows no expand button any more.
    node->setChildIndicatorPolicy(node->childCount() > 0
                                      ? QTreeWidgetItem::ShowIndicator
                                      : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    RefreshFileList();
}

void CTView::UpOneLevel()
{
    if (CanGoUp())
        setCurrentItem(SelectedNode()->parent());
}

bool CTView::CanGoUp() const
{
    QTreeWidgetItem* item = SelectedNode();
    return item && item->parent() != nullptr;
}

std::string CTView::GetSelectedPath() const
{
    const TreeItemData* record = GetSelectedData();
    std::string path;
    // The path stays empty when nothing is selected, or when the selection lies outside the file
    // system.
    if (record)
        SHGetPathFromIDListA(record->absoluteId.get(), &path);
    return path;
}

void CTView::OpenChildFolder(LPCITEMIDLIST relative)
{
    QTreeWidgetItem* item = SelectedNode();
    if (!item || !relative)
        return;
    // Expanding first runs the first-expansion fill, so the children exist before they are
    // searched.
    item->setExpanded(true);
    QTreeWidgetItem* match = nullptr;
    for (int i = 0; i < item->childCount(); ++i) {
        const TreeItemData* child = ItemData(item->child(i));
        // S_OK means a successful zero ordering, so the items are equal. Distinct items never
        // compare equal, so at most one child matches.
        if (child &&
            child->parentFolder->CompareIDs(0, child->relativeId.get(), relative) == S_OK)
            match = item->child(i);
    }
    if (match) {
        setCurrentItem(match);
        scrollToItem(match);
    }
}

bool CTView::GotoFolder(const std::string& path, const std::string& name)
{
    // Bumping the counter, even when the path fails to parse, drops any queued step of an earlier
    // walk.
    ++m_nWalk;
    m_pGotoList.reset(PathToIdList(path));
    m_pGotoCursor = m_pGotoList.get();
    // The name is kept whole: a cut name could select another file of the folder.
    m_selectAfterGoto = name;
    if (!m_pGotoList)
        return false;
    // The first step searches the top-level nodes, because the parsed list is absolute from the
    // desktop.
    PostGotoNextLevel(1);
    return true;
}

void CTView::PostGotoNextLevel(int fromRoot)
{
    // A step still queued for a walk that a new GotoFolder replaced is dropped.
    const int walk = m_nWalk;
    QMetaObject::invokeMethod(
        this,
        [this, fromRoot, walk] {
            // Steps run later through the event queue, after Qt has applied the expansion and
            // selection of the previous step.
            if (walk == m_nWalk)
                GotoNextLevel(fromRoot);
        },
        Qt::QueuedConnection);
}

void CTView::EndWalk()
{
    m_pGotoList.reset();
    m_pGotoCursor = nullptr;
    Q_EMIT walkEnded();
}

void CTView::GotoNextLevel(int fromRoot)
{
    if (!IsWalking())
        return;
    // After the first step, the walk continues under the node that the previous step selected.
    QTreeWidgetItem* parent = fromRoot ? invisibleRootItem() : SelectedNode();
    if (!parent || parent->childCount() == 0) {
        EndWalk();
        return;
    }
    for (int i = 0; i < parent->childCount(); ++i) {
        CTreeNode* candidate = Node(parent->child(i));
        if (!candidate || !SameIdItem(candidate->m_data.relativeId.get(), m_pGotoCursor))
            continue;
        // The cursor moves past the matched item. With a list of items A, B and C, matching A
        // leaves B to match among that node's children, and matching C reaches the terminator.
        m_pGotoCursor = NextIdItem(m_pGotoCursor);
        if (ItemCb(m_pGotoCursor) != 0) {
            setCurrentItem(candidate);
            if (candidate->m_bExpandedOnce)
                PostGotoNextLevel(0);
            else
                candidate->setExpanded(true); // the first-expansion fill posts the next step
        } else {
            // The walk state is cleared before the final node is selected, so the selection change
            // that follows reaches a view no longer walking.
            EndWalk();
            setCurrentItem(candidate);
            scrollToItem(candidate);
        }
        return;
    }
    // No child matching the next item also ends the walk, leaving the selection where the walk
    // stopped.
    EndWalk();
}

bool CTView::OnCmdMsg(int id)
{
    // The tree handles only the refresh command; any other id is left to other handlers.
    if (id != ID_VIEW_REFRESH)
        return false;
    OnRefresh();
    return true;
}

bool CTView::OnUpdateCmdUI(CCmdUI& ui)
{
    // The tree claims the update only for the refresh command.
    return ui.m_nID == ID_VIEW_REFRESH;
}
