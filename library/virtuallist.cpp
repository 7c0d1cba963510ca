#include "library/virtuallist.h"
#include "platform/focusframe.h"
#include "platform/programdir.h"

#include "app/logodoc.h"
#include "bios/toolrunner.h"
#include "bitmap/bmpview.h"
#include "browser/filecells.h"
#include "browser/lview.h"
#include "browser/tview.h"
#include "frame/mainframe.h"
#include "library/biosupdate.h"
#include "library/formatthousands.h"
#include "library/linkstore.h"
#include "library/logocheck.h"
#include "picture/newlogocommand.h"
#include "platform/columnwidths.h"
#include "platform/fileutil.h"
#include "platform/messagebox.h"
#include "res/strings.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStatusTipEvent>

namespace {

struct ColumnSpec {
    int titleId;
    Qt::Alignment alignment;
    int width;
};

const ColumnSpec kColumns[] = {
    {res::IDS_COL_VIRTUAL_NAME, Qt::AlignLeft, 80},
    {res::IDS_COL_VIRTUAL_NAME + 1, Qt::AlignRight, 45},
    {res::IDS_COL_VIRTUAL_NAME + 2, Qt::AlignLeft, 200},
    {res::IDS_COL_VIRTUAL_NAME + 3, Qt::AlignRight, 60},
    {res::IDS_COL_VIRTUAL_NAME + 4, Qt::AlignLeft, 40},
};

QString Text(const std::string& bytes) { return QString::fromStdString(bytes); }

// The panes the New Logo dialog reaches; without a document the new logo still joins this list.
NewLogoPanes NewLogoPanesOf(CVirtualList* list)
{
    if (list->GetDocument())
        return DocumentNewLogoPanes(list->GetDocument());
    NewLogoPanes panes;
    panes.parent = list->window();
    panes.addToList = [list](const std::string& path) { list->AddToList(path); };
    return panes;
}

} // namespace

Qt::DropAction LogoDropAction(bool offersLogoFormat, Qt::KeyboardModifiers keys)
{
    if (!offersLogoFormat)
        return Qt::IgnoreAction;
    if (keys & Qt::ControlModifier)
        return Qt::CopyAction;
    if (keys & Qt::AltModifier)
        return Qt::MoveAction;
    return Qt::CopyAction;
}

std::string DroppedPicturePath(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().first().isLocalFile())
        return {};
    const QString path = data->urls().first().toLocalFile();
    return IsPictureFileName(path) ? QFile::encodeName(path).toStdString() : std::string();
}

QString LogoKindText(LogoKind logo)
{
    return logo == LogoKind::Epa ? QStringLiteral("EPA") : QStringLiteral("Full");
}

QString LogoKindTip(LogoKind logo)
{
    return logo == LogoKind::Epa ? QStringLiteral("The small EPA logo at the top right of the power-on screen")
                                 : QStringLiteral("The full-screen logo");
}

QIcon LogoListImage(int index)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (index == 1) {
        p.setPen(QPen(QColor(0, 150, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    } else {
        p.setPen(QPen(QColor(210, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    }
    p.end();
    return QIcon(pixmap);
}

CVirtualList::CVirtualList(CLogoDoc* document, QWidget* parent)
    : QTableWidget(parent), m_pDocument(document)
{
    g_programDir = platform::StateDir(platform::StateKind::Data);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setSortingEnabled(false);
    setTabKeyNavigation(false);
    setIconSize(QSize(16, 16));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(qMax(18, fontMetrics().height() + 4));
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
    // Hovering a row puts its reason for "No" in the status bar.
    setMouseTracking(true);
    AttachFocusFrame(this);

    m_imageList[0] = LogoListImage(0);
    m_imageList[1] = LogoListImage(1);

    InsertColumns();
    PurgeDuplicateLinks(g_programDir);
    // Rows measured under another board form or space are measured for this one.
    RemeasureLogoList();
    FillList();

    // A row is chosen when it becomes selected; the current row alone is only where the
    // keyboard is.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (!selected.isEmpty())
                    OnItemChanged(selected.indexes().first().row());
            });

    if (m_pDocument)
        m_pDocument->m_pLogoList = this;
}

CVirtualList::~CVirtualList()
{
    FreeLinkRecords();
    if (m_pDocument && m_pDocument->m_pLogoList == this)
        m_pDocument->m_pLogoList = nullptr;
}

void CVirtualList::InsertColumns()
{
    setColumnCount(static_cast<int>(std::size(kColumns)));
    for (int i = 0; i < columnCount(); ++i) {
        auto* header = new QTableWidgetItem(res::LoadStringRes(kColumns[i].titleId));
        header->setTextAlignment(kColumns[i].alignment | Qt::AlignVCenter);
        setHorizontalHeaderItem(i, header);
    }
    // Each column at least as wide as its title and a typical value need in this font.
    const QString typical[] = {QStringLiteral("bootlogo"), QStringLiteral("Yes"),
                               QStringLiteral("./BmpDir/bootlogo.bmp"), QStringLiteral("65,535"),
                               LogoKindText(LogoKind::FullScreen)};
    for (int i = 0; i < columnCount(); ++i) {
        setColumnWidth(i, ColumnWidthFor(this, i, typical[i], kColumns[i].width, i == 0 ? 20 : 0));
    }
    // The name takes what a wide window gives; the other columns keep their widths.
    FillWithColumn(this, 0);
}

void CVirtualList::FillList()
{
    setRowCount(g_linkCount);
    const QBrush background{QColor(kTextBackground)};
    for (int i = 0; i < g_linkCount; ++i) {
        LinkRecord& entry = g_linkRecords[static_cast<std::size_t>(i)];
        const LogoVerdict verdict = JudgeLogo(entry);
        const bool available = verdict.fits();
        entry.available = available ? 1 : 0;
        const QString reason = LogoVerdictReason(verdict);
        const QString texts[] = {
            Text(FieldText(entry.name)),
            available ? QStringLiteral("Yes") : QStringLiteral("No"),
            Text(FieldText(entry.path)),
            // A bitmap that cannot be a logo has no compressed size worth showing.
            verdict.canBeLogo() ? Text(FormatThousands(entry.compressedSize)) : QString(),
            LogoKindText(verdict.logo),
        };
        for (int c = 0; c < columnCount(); ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setTextAlignment(kColumns[c].alignment | Qt::AlignVCenter);
            item->setBackground(background);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (c == 0)
                item->setIcon(m_imageList[available ? 1 : 0]);
            // Why "No", wherever the pointer rests on the row and in the status bar.
            if (c == 2)
                item->setToolTip(reason.isEmpty() ? texts[c] : texts[c] + u'\n' + reason);
            else if (c == 4)
                item->setToolTip(reason.isEmpty() ? LogoKindTip(verdict.logo) : LogoKindTip(verdict.logo) + u'\n' + reason);
            else if (!reason.isEmpty())
                item->setToolTip(reason);
            item->setStatusTip(reason);
            setItem(i, c, item);
        }
    }
}

void CVirtualList::RefreshList()
{
    ForgetShownSelection();
    FreeLinkRecords();
    clearSelection();
    setRowCount(0);
    LoadLinkRecords(g_programDir);
    FillList();
    m_contextItem = -1;
}

void CVirtualList::RemeasureRows()
{
    ForgetShownSelection();
    clearSelection();
    setRowCount(0);
    RemeasureLogoList();
    FillList();
    m_contextItem = -1;
}

void CVirtualList::AddToList(const std::string& bitmapPath)
{
    if (CheckLogo(bitmapPath))
        RefreshList();
}

bool CVirtualList::IsRow(int row) const { return row >= 0 && row < g_linkCount && row < rowCount(); }

bool CVirtualList::IsUpdatable(int row) const
{
    return IsRow(row) && g_linkRecords[static_cast<std::size_t>(row)].available == 1;
}

int CVirtualList::GetSelectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString CVirtualList::GetRowReason(int row) const
{
    if (!IsRow(row) || !item(row, 1))
        return {};
    return item(row, 1)->statusTip();
}

void CVirtualList::ShowRowReason(int row)
{
    // The main window shows a status tip in its status bar; an empty one clears it.
    QStatusTipEvent tip(GetRowReason(row));
    QCoreApplication::sendEvent(this, &tip);
}

void CVirtualList::OnItemChanged(int row)
{
    if (!IsRow(row) || !m_pDocument || !m_pDocument->m_pBmpView) {
        ShowRowReason(row);
        return;
    }
    const LinkRecord& entry = g_linkRecords[static_cast<std::size_t>(row)];
    const std::string path = ResolveStoredPath(FieldText(entry.path), g_programDir);
    m_pDocument->m_pShownSelection = this;
    m_pDocument->m_pBmpView->SetFileName(path);
    m_pDocument->m_pBmpView->ShowBitmap(path);
    // The status bar names the entry whose picture the preview shows.
    if (auto* frame = qobject_cast<CMainFrame*>(window())) {
        frame->ShowItemName(Text(FieldText(entry.name)), m_imageList[entry.available ? 1 : 0]);
        frame->ShowItemDate(QString::fromStdString(FileDateText(path)));
    }
    // After the name: showing a new name clears the message that described the old one.
    ShowRowReason(row);
}

void CVirtualList::ForgetShownSelection()
{
    if (!m_pDocument || m_pDocument->m_pShownSelection != this)
        return;
    m_pDocument->m_pShownSelection = nullptr;
    if (m_pDocument->m_pBmpView)
        m_pDocument->m_pBmpView->ClearPreview();
    if (auto* frame = qobject_cast<CMainFrame*>(window())) {
        frame->ShowItemName(QString(), QIcon());
        frame->ShowItemDate(QString());
    }
}

void CVirtualList::focusInEvent(QFocusEvent* event)
{
    // Getting the focus chooses nothing: the row that Qt makes current on its own is made
    // not current again, so that the first arrow key starts at the top.
    const bool hadCurrent = currentIndex().isValid();
    QTableWidget::focusInEvent(event);
    if (!hadCurrent && currentIndex().isValid() && !selectionModel()->hasSelection())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    // Back in the list, its selected row is what the preview and the status bar show again.
    const int row = GetSelectedRow();
    if (row >= 0 && m_pDocument && m_pDocument->m_pShownSelection != this)
        OnItemChanged(row);
}

void CVirtualList::ConfirmRemove(int row)
{
    if (!IsRow(row))
        return;
    if (platform::AppMessageBox(res::LoadStringRes(res::IDS_REMOVE_ITEM),
                                platform::MbButtons::YesNo) != platform::IDYES)
        return;
    DeleteLinkFile(g_linkRecords[static_cast<std::size_t>(row)].fileName, g_programDir);
    RefreshList();
}

void CVirtualList::keyPressEvent(QKeyEvent* event)
{
    // The menu key and Shift+F10 open the selected row's menu beside the row.
    if (IsContextMenuKey(*event)) {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        contextMenuEvent(&menu);
        return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        const int row = GetSelectedRow();
        if (row >= 0)
            ConfirmRemove(row);
    }
    QTableWidget::keyPressEvent(event);
}

QMenu* CVirtualList::CreateContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("Virtual"), parent);
    // The tool bar's Update, for the menu's row; off, as there, for a row that does not fit.
    QAction* update = menu->addAction(QStringLiteral("Up&date BIOS Logo\tCtrl+U"));
    update->setData(kIdUpdate);
    update->setEnabled(IsUpdatable(m_contextItem));
    menu->addSeparator();
    menu->addAction(QStringLiteral("&Recheck bitmap"))->setData(kIdRecheckBitmap);
    menu->addAction(QStringLiteral("Re&move from list"))->setData(kIdRemoveFromList);
    menu->addSeparator();
    menu->addAction(QStringLiteral("&Goto physical path"))->setData(kIdGotoPhysicalPath);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Ma&ke it fit..."))->setData(kIdMakeItFit);
    return menu;
}

void CVirtualList::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    QPoint global = event->globalPos();
    int row = -1;
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // From the keyboard (menu key, Shift+F10) the menu is for the selected row and opens
        // beside it, so that it can be used without the mouse.
        row = GetSelectedRow();
        if (row >= 0)
            global = viewport()->mapToGlobal(visualRect(model()->index(row, 0)).center());
    } else {
        const QPoint local = viewport()->mapFromGlobal(global);
        if (viewport()->rect().contains(local))
            row = indexAt(local).row();
    }
    if (!IsRow(row))
        return;
    m_contextItem = row;
    QPointer<QMenu> menu = CreateContextMenu(this);
    QAction* chosen = menu->exec(global);
    const int id = chosen ? chosen->data().toInt() : 0;
    delete menu;
    if (id == kIdUpdate)
        UpdateBiosLogo(m_contextItem);
    else if (id)
        OnCmdMsg(id);
}

void CVirtualList::OnBiosUpdate() { UpdateBiosLogo(GetSelectedRow()); }

void CVirtualList::OnRecheckBitmap()
{
    if (!IsRow(m_contextItem))
        return;
    RecheckLogo(m_contextItem);
    RefreshList();
}

void CVirtualList::OnRemoveFromList() { ConfirmRemove(m_contextItem); }

void CVirtualList::OnGotoPhysicalPath()
{
    if (!IsRow(m_contextItem) || !m_pDocument || !m_pDocument->m_pTreeView)
        return;
    const LinkRecord& entry = g_linkRecords[static_cast<std::size_t>(m_contextItem)];
    const std::string path =
        platform::FullPath(ResolveStoredPath(FieldText(entry.path), g_programDir));
    // A bitmap in the root folder gives the root itself.
    const std::string parent = platform::DirName(path);
    // The row to select there is the stored file itself; the entry's display name (the
    // file name up to its first dot) would also fit "a.b.bmp" beside "a.bmp".
    m_pDocument->m_pTreeView->GotoFolder(parent.empty() ? std::string(1, '/') : parent,
                                         platform::BaseName(path));
}

void CVirtualList::OnMakeItFit()
{
    if (!IsRow(m_contextItem))
        return;
    const LinkRecord& entry = g_linkRecords[static_cast<std::size_t>(m_contextItem)];
    const std::string path =
        platform::FullPath(ResolveStoredPath(FieldText(entry.path), g_programDir));
    NewLogoFromPicture(NewLogoPanesOf(this), path);
}

bool CVirtualList::OnCmdMsg(int id)
{
    switch (id) {
    case kIdUpdate:
        OnBiosUpdate();
        return true;
    case kIdRecheckBitmap:
        OnRecheckBitmap();
        return true;
    case kIdRemoveFromList:
        OnRemoveFromList();
        return true;
    case kIdGotoPhysicalPath:
        OnGotoPhysicalPath();
        return true;
    case kIdMakeItFit:
        OnMakeItFit();
        return true;
    default:
        return false;
    }
}

bool CVirtualList::OnUpdateCmdUI(CCmdUI& ui)
{
    switch (ui.m_nID) {
    case kIdUpdate: {
        ui.Enable(IsUpdatable(GetSelectedRow()));
        return true;
    }
    case kIdRecheckBitmap:
    case kIdRemoveFromList:
    case kIdGotoPhysicalPath:
    case kIdMakeItFit:
        ui.Enable(IsRow(m_contextItem));
        return true;
    default:
        return false;
    }
}

void CVirtualList::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void CVirtualList::dragMoveEvent(QDragMoveEvent* event)
{
    Qt::DropAction action =
        LogoDropAction(event->mimeData()->hasFormat(g_cfLogo), event->modifiers());
    // Any picture from elsewhere is taken too: it becomes a logo in the New Logo dialog.
    if (action == Qt::IgnoreAction && !DroppedPicturePath(event->mimeData()).empty())
        action = Qt::CopyAction;
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    if (!(event->possibleActions() & action))
        action = Qt::CopyAction;
    event->setDropAction(action);
    event->accept();
}

void CVirtualList::dropEvent(QDropEvent* event)
{
    std::optional<std::string> path;
    if (event->mimeData()->hasFormat(g_cfLogo))
        path = ReadLogoDragBlock(event->mimeData()->data(g_cfLogo));
    if (!path && !event->mimeData()->hasFormat(g_cfLogo)) {
        const std::string picture = DroppedPicturePath(event->mimeData());
        if (!picture.empty()) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
            // The dialog is modal: it opens once the drag has ended.
            QMetaObject::invokeMethod(
                this,
                [this, picture] { OpenDroppedPicture(NewLogoPanesOf(this), picture); },
                Qt::QueuedConnection);
            return;
        }
    }
    if (!path) {
        event->ignore();
        return;
    }
    // The source keeps its file whatever the keys said: the list only names it.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The measurement runs the size probe and may ask questions: it starts once the drag
    // has ended rather than inside it.
    QMetaObject::invokeMethod(
        this, [this, p = *path] { AddToList(p); }, Qt::QueuedConnection);
}
