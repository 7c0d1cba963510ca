#include "browser/lview.h"

#include "app/logodoc.h"
#include "bitmap/bmpview.h"
#include "bitmap/thumbnail.h"
#include "browser/editor.h"
#include "browser/filecells.h"
#include "browser/filelistmodel.h"
#include "browser/recycle.h"
#include "browser/shellicons.h"
#include "browser/tview.h"
#include "frame/mainframe.h"
#include "library/virtuallist.h"
#include "platform/columnwidths.h"
#include "platform/focusframe.h"
#include "platform/messagebox.h"
#include "platform/process.h"
#include "platform/unixsignals.h"
#include "platform/waitcursor.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFileSystemWatcher>
#include <QScrollBar>
#include <QTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <cstring>
#include <functional>

bool IsContextMenuKey(const QKeyEvent& key)
{
    return (key.key() == Qt::Key_Menu && key.modifiers() == Qt::NoModifier) ||
           (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier);
}

namespace {

// The side of a large icon: room for a picture's thumbnail that shows what it is.
constexpr int kLargeIconSize = 80;

// Item texts are drawn on light blue; the rest of the list keeps the window colour.
const QColor kTextBackground(223, 223, 255);

// Between two large icons' items on their grid.
constexpr int kLargeIconGap = 4;

// The grid of large icons: the picture and two lines of its name, with room round them.
QSize LargeIconGrid(const QFontMetrics& metrics)
{
    return QSize(kLargeIconSize + 40, kLargeIconSize + 2 * metrics.lineSpacing() + 20);
}

// A large icon's name in at most two lines of `width`: broken after a word where one ends
// in the first line, else anywhere (file names often have no spaces), the second line cut
// with an ellipsis when the name goes on.
QString TwoLineName(const QString& name, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    if (width <= 0 || metrics.horizontalAdvance(name) <= width)
        return name;
    QTextLayout layout(name, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    int firstLength = name.size();
    if (first.isValid()) {
        first.setLineWidth(width);
        firstLength = first.textLength();
    }
    layout.endLayout();
    const QString rest = name.mid(firstLength);
    if (rest.isEmpty())
        return name;
    return name.left(firstLength).trimmed() + QChar(QChar::LineSeparator) +
           metrics.elidedText(rest, Qt::ElideRight, width);
}

// The list view an item is drawn in when it shows large icons; null otherwise.
const QListView* LargeIconsView(const QStyleOptionViewItem& option)
{
    const auto* list = qobject_cast<const QListView*>(option.widget);
    return list && list->viewMode() == QListView::IconMode && list->gridSize().isValid() ? list
                                                                                          : nullptr;
}

class CTextBackgroundDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Large icons sit on a fixed grid: each item is the cell less a small gap, whatever
        // its name, so that long names never shift the rows.
        if (const QListView* icons = LargeIconsView(option))
            return icons->gridSize() - QSize(kLargeIconGap, kLargeIconGap);
        return QStyledItemDelegate::sizeHint(option, index);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // The cell is asked for once and drawn as the base delegate draws it.
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // A large icon's name starts under the picture and runs to two lines at most, the
        // second ending in an ellipsis when the name is longer.
        if (LargeIconsView(option)) {
            opt.displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
            opt.features |= QStyleOptionViewItem::WrapText;
            opt.text = TwoLineName(opt.text, opt.font, opt.rect.width() - 8);
        }
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        if (!opt.text.isEmpty() && !(opt.state & QStyle::State_Selected)) {
            QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
            QRect box = opt.fontMetrics.boundingRect(
                textRect, static_cast<int>(opt.displayAlignment) | Qt::TextWordWrap, opt.text);
            painter->fillRect(box.adjusted(-2, 0, 2, 0) & textRect, kTextBackground);
        }
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }
};

// The two kinds of view over the one model; each hands the start of a drag to the pane.
template <class Base>
class CDragHandingView : public Base {
public:
    std::function<void()> m_onDrag;

protected:
    void startDrag(Qt::DropActions) override
    {
        if (m_onDrag)
            m_onDrag();
    }
    void focusInEvent(QFocusEvent* event) override
    {
        // Getting the focus chooses nothing: the row that Qt makes current on its own is
        // made not current again, so that the first arrow key starts at the top.
        const bool hadCurrent = this->currentIndex().isValid();
        Base::focusInEvent(event);
        QItemSelectionModel* selection = this->selectionModel();
        if (!hadCurrent && selection && this->currentIndex().isValid() &&
            !selection->hasSelection())
            selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
};

using CDetailsView = CDragHandingView<QTableView>;
using CIconsView = CDragHandingView<QListView>;

bool SameIdList(LPCITEMIDLIST a, LPCITEMIDLIST b)
{
    std::size_t size = IdListSize(a);
    return a && b && size == IdListSize(b) && std::memcmp(a, b, size) == 0;
}

} // namespace

std::unique_ptr<QMimeData> MakeRowDragData(bool folderRow, const std::string& path)
{
    if (folderRow)
        return nullptr;
    std::optional<QByteArray> block = MakeLogoDragBlock(path);
    if (!block)
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setData(g_cfLogo.isEmpty() ? QStringLiteral("application/x-bootcrest-format") : g_cfLogo,
                  *block);
    return data;
}

CLView::CLView(CLogoDoc* document, QWidget* parent)
    : QWidget(parent),
      m_pDocument(document),
      m_pModel(new CFileListModel(this)),
      m_pSelection(new QItemSelectionModel(m_pModel, this)),
      m_pStack(new QStackedLayout(this)),
      m_pDetails(new CDetailsView),
      m_pIcons(new CIconsView),
      m_pWatcher(new QFileSystemWatcher(this)),
      m_pRefreshTimer(new QTimer(this))
{
    m_pDocument->m_pListView = this;
    m_pStack->setContentsMargins(0, 0, 0, 0);

    SetupView(m_pDetails);
    m_pDetails->setShowGrid(true);
    m_pDetails->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pDetails->setWordWrap(false);
    m_pDetails->verticalHeader()->hide();
    m_pDetails->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_pDetails->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_pDetails->horizontalHeader()->setSectionsClickable(false);
    m_pDetails->horizontalHeader()->setHighlightSections(false);
    m_pDetails->horizontalHeader()->setDefaultSectionSize(100);
    m_pDetails->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pDetails->setIconSize(QSize(16, 16));
    static_cast<CDetailsView*>(m_pDetails)->m_onDrag = [this] { OnBeginDrag(SelectedRow()); };

    SetupView(m_pIcons);
    // A chosen icon is its whole row, as a chosen line of the details is: the commands that
    // act on the selected row find it in every style.
    m_pIcons->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pIcons->setMovement(QListView::Static);
    m_pIcons->setResizeMode(QListView::Adjust);
    m_pIcons->setWrapping(true);
    m_pIcons->setLayoutMode(QListView::Batched);
    static_cast<CIconsView*>(m_pIcons)->m_onDrag = [this] { OnBeginDrag(SelectedRow()); };

    // Each column at least as wide as its title and a typical value need in this font.
    const QString typical[] = {QStringLiteral("bootlogo_640.bmp"), QStringLiteral("1,440,054"),
                               QStringLiteral("640 x 480 x 256"), QString()};
    for (int column = 0; column < static_cast<int>(std::size(typical)); ++column)
        m_pDetails->setColumnWidth(
            column, ColumnWidthFor(m_pDetails, column, typical[column], 100, column == 0 ? 20 : 0));
    // The name takes what a wide window gives; the other columns keep their widths.
    FillWithColumn(m_pDetails, CFileListModel::ColName);

    m_pStack->addWidget(m_pDetails);
    m_pStack->addWidget(m_pIcons);
    setFocusProxy(m_pDetails);

    // A row is chosen when it becomes selected; the current row alone is only where the
    // keyboard is.
    connect(m_pSelection, &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) {
                if (!selected.isEmpty() && !m_refreshing)
                    OnItemChanged(selected.indexes().front().row());
            });
    SetViewStyle(LVS_REPORT);

    // A file saved, renamed or deleted in the folder shows without a manual refresh; a burst
    // of changes (a copy of many files) is listed once, after it.
    m_pRefreshTimer->setSingleShot(true);
    m_pRefreshTimer->setInterval(250);
    connect(m_pWatcher, &QFileSystemWatcher::directoryChanged, m_pRefreshTimer,
            qOverload<>(&QTimer::start));
    connect(m_pRefreshTimer, &QTimer::timeout, this, &CLView::RefreshFolder);
}

CLView::~CLView()
{
    if (m_pDocument->m_pListView == this)
        m_pDocument->m_pListView = nullptr;
}

void CLView::SetupView(QAbstractItemView* view)
{
    // Every view shares the pane's selection; the one the view made for itself goes.
    view->setModel(m_pModel);
    QItemSelectionModel* own = view->selectionModel();
    view->setSelectionModel(m_pSelection);
    if (own != m_pSelection)
        delete own;
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the next pane; the arrows move between rows.
    view->setTabKeyNavigation(false);
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragOnly);
    view->setItemDelegate(new CTextBackgroundDelegate(view));
    view->setContextMenuPolicy(Qt::DefaultContextMenu);
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    AttachFocusFrame(view);
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            OnDblClk(index.row());
    });
}

QAbstractItemView* CLView::ActiveView() const
{
    return m_style == LVS_REPORT ? static_cast<QAbstractItemView*>(m_pDetails)
                                 : static_cast<QAbstractItemView*>(m_pIcons);
}

void CLView::SetViewStyle(int style)
{
    style &= 3;
    bool hadFocus = ActiveView()->hasFocus();
    m_style = style;
    switch (style) {
    case LVS_ICON:
        // Large icons are the pictures themselves, as file managers show them.
        m_pIcons->setViewMode(QListView::IconMode);
        m_pIcons->setIconSize(QSize(kLargeIconSize, kLargeIconSize));
        m_pIcons->setGridSize(LargeIconGrid(fontMetrics()));
        m_pIcons->setWordWrap(true);
        m_pIcons->setSpacing(0);
        break;
    case LVS_SMALLICON:
        m_pIcons->setViewMode(QListView::ListMode);
        m_pIcons->setIconSize(QSize(16, 16));
        m_pIcons->setGridSize(QSize(140, fontMetrics().height() + 6));
        m_pIcons->setWordWrap(false);
        m_pIcons->setSpacing(0);
        break;
    case LVS_LIST:
        m_pIcons->setViewMode(QListView::ListMode);
        m_pIcons->setIconSize(QSize(16, 16));
        m_pIcons->setGridSize(QSize());
        m_pIcons->setWordWrap(false);
        m_pIcons->setSpacing(1);
        break;
    default:
        break;
    }
    // Large icons flow left to right in rows and scroll down, as file managers show them;
    // small icons and the list fill columns from the top and scroll sideways. Every item of
    // a style has one size, so only the items in sight are asked for (and thumbnails made
    // for them first). (The view mode sets flow, wrapping and movement of its own, so these
    // come after it.)
    m_pIcons->setFlow(style == LVS_ICON ? QListView::LeftToRight : QListView::TopToBottom);
    m_pIcons->setWrapping(true);
    m_pIcons->setMovement(QListView::Static);
    m_pIcons->setUniformItemSizes(style != LVS_LIST);
    m_pIcons->setHorizontalScrollBarPolicy(style == LVS_ICON ? Qt::ScrollBarAlwaysOff
                                                             : Qt::ScrollBarAsNeeded);
    m_pModel->SetThumbnails(style == LVS_ICON, ThumbnailCacheHome());
    m_pStack->setCurrentWidget(ActiveView());
    setFocusProxy(ActiveView());
    if (hadFocus)
        ActiveView()->setFocus();
    QModelIndex current = m_pSelection->currentIndex();
    if (current.isValid())
        ActiveView()->scrollTo(current);
}

int CLView::SelectedRow() const
{
    const QModelIndexList selected = m_pSelection->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.front().row();
}

bool CLView::ShowFolder(const TreeItemData& record, const ShellFolderPtr& folder)
{
    CWaitCursor wait;
    const bool filled = m_pModel->ShowFolder(record, folder);
    // The rows are new and none is selected: what the old selection showed goes.
    ForgetShownSelection();
    WatchFolder();
    return filled;
}

void CLView::WatchFolder()
{
    m_pRefreshTimer->stop();
    if (const QStringList watched = m_pWatcher->directories(); !watched.isEmpty())
        m_pWatcher->removePaths(watched);
    if (const std::string path = m_pModel->FolderPath(); !path.empty())
        m_pWatcher->addPath(QString::fromStdString(path));
}

namespace {

int RowNamed(const CFileListModel& model, const QString& name)
{
    for (int row = 0; !name.isEmpty() && row < model.rowCount(); ++row)
        if (model.RowName(row) == name)
            return row;
    return -1;
}

} // namespace

void CLView::RefreshFolder()
{
    m_pRefreshTimer->stop();
    QAbstractItemView* view = ActiveView();
    const int selectedRow = SelectedRow();
    const QString selected = selectedRow >= 0 ? m_pModel->RowName(selectedRow) : QString();
    const QModelIndex current = m_pSelection->currentIndex();
    const QString currentName = current.isValid() ? m_pModel->RowName(current.row()) : QString();
    const int across = view->horizontalScrollBar()->value();
    const int down = view->verticalScrollBar()->value();

    m_refreshing = true;
    m_pModel->Refill();
    if (const int row = RowNamed(*m_pModel, selected); row >= 0)
        m_pSelection->select(m_pModel->index(row, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (const int row = RowNamed(*m_pModel, currentName); row >= 0)
        m_pSelection->setCurrentIndex(m_pModel->index(row, std::max(0, current.column())),
                                      QItemSelectionModel::NoUpdate);
    m_refreshing = false;
    // The icon views lay out their items later; the scroll bars get their ranges then.
    view->doItemsLayout();
    view->horizontalScrollBar()->setValue(across);
    view->verticalScrollBar()->setValue(down);
    // The chosen file went from the folder: what it showed goes too.
    if (!selected.isEmpty() && SelectedRow() < 0)
        ForgetShownSelection();
    // The folder itself went: watching stops, and starts again once it is shown anew.
    WatchFolder();
}

void CLView::ForgetShownSelection()
{
    if (m_pDocument->m_pShownSelection != this)
        return;
    m_pDocument->m_pShownSelection = nullptr;
    if (CBmpView* preview = m_pDocument->m_pBmpView)
        preview->ClearPreview();
    ShowStatus(QString(), QIcon(), QString());
}

int FindRowByName(const CFileListModel& model, const QString& name)
{
    if (name.isEmpty())
        return -1;
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.Row(row) && model.RowName(row) == name)
            return row;
    // Only when no row has that very name: a logo list entry names its bitmap by the file
    // name up to the first dot, so a file whose name begins the same way is the one meant
    // (a renamed extension, or a caller that gives that short name).
    const QString stem = name.section(QLatin1Char('.'), 0, 0);
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.Row(row) && !model.IsFolderRow(row) &&
            model.RowName(row).section(QLatin1Char('.'), 0, 0) == stem)
            return row;
    return -1;
}

bool CLView::SelectItemByName(const QString& name)
{
    if (int row = FindRowByName(*m_pModel, name); row >= 0) {
        QModelIndex index = m_pModel->index(row, 0);
        m_pSelection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
        ActiveView()->scrollTo(index);
        return true;
    }
    return false;
}

void CLView::ShowStatus(const QString& name, const QIcon& icon, const QString& date)
{
    if (auto* frame = qobject_cast<CMainFrame*>(window())) {
        frame->ShowItemName(name, icon);
        frame->ShowItemDate(date);
    }
}

void CLView::OnItemChanged(int row)
{
    const ListItemData* record = m_pModel->Row(row);
    if (!record)
        return;
    QString date;
    m_pDocument->m_pShownSelection = this;
    CBmpView* preview = m_pDocument->m_pBmpView;
    if (record->attributes & SFGAO_FOLDER) {
        if (preview)
            preview->ClearPreview();
    } else {
        std::string path = m_pModel->RowPath(row);
        if (preview) {
            preview->SetFileName(path);
            preview->ShowBitmap(path);
        }
        date = QString::fromStdString(FileDateText(path));
    }
    int icon = m_pModel->RowIcon(row);
    QIcon small(GetSystemImageList(SHGFI_SYSICONINDEX | SHGFI_SMALLICON)
                    ->Pixmap(icon, (record->attributes & SFGAO_LINK) ? kLinkOverlay : 0));
    ShowStatus(m_pModel->RowName(row), small, date);
}

void CLView::OnDblClk(int row)
{
    const ListItemData* record = m_pModel->Row(row);
    if (!record)
        return;
    if (!(record->attributes & SFGAO_FOLDER)) {
        EditBitmap(m_pModel->RowPath(row));
        return;
    }
    CTView* tree = m_pDocument->m_pTreeView;
    if (!tree)
        return;
    // The tree opens the folder among the children of its selected node; when that node is
    // no longer the folder listed here (a walk stopped half-way), it walks to the folder.
    const TreeItemData* selected = tree->GetSelectedData();
    if (selected && SameIdList(selected->absoluteId.get(), m_pModel->FolderId()))
        tree->OpenChildFolder(record->relativeId.get());
    else if (std::string path = m_pModel->RowPath(row); !path.empty())
        tree->GotoFolder(path);
}

void CLView::EditBitmap(const std::string& path)
{
    const std::string program = FindBitmapEditor();
    QPointer<CLView> self(this);
    QPointer<QWidget> mainWindow(window());
    bool hidden = false;
    platform::ProcessOptions options;
    options.pollMs = 30;
    options.whileWaiting = [&] {
        if (!hidden && mainWindow) {
            mainWindow->hide();
            hidden = true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    };
    // Asked to end (SIGTERM, the session closing) while the editor runs: stop waiting and
    // leave the editor running; the program ends without showing its window again.
    options.stopWaiting = [] { return platform::TerminationRequested(); };
    // The user's picture is open in it: it stays when this program ends.
    options.mayOutliveCaller = true;
    platform::ProcessResult result;
    if (!program.empty())
        result = platform::RunProcess(EditorArgv(program, path), options);
    if (!result.started) {
        platform::MessageBoxRequest box;
        box.caption = QStringLiteral("Warning");
        box.text = EditorLaunchFailure(program);
        box.buttons = platform::MbButtons::Ok;
        box.icon = platform::MbIcon::Exclamation;
        platform::ShowMessageBox(box);
        return;
    }
    if (result.abandoned)
        return;
    if (hidden && mainWindow)
        mainWindow->show();
    if (self && m_pDocument->m_pBmpView)
        m_pDocument->m_pBmpView->ShowBitmap(path);
}

void CLView::OnDeleteKey()
{
    int row = SelectedRow();
    if (row < 0)
        return;
    std::string path = m_pModel->RowPath(row);
    if (!path.empty())
        RecycleFile(this, path);
    if (CTView* tree = m_pDocument->m_pTreeView)
        tree->RefreshFileList();
}

void CLView::OnDeleteFile()
{
    OnDeleteKey();
}

void CLView::OnAddToList()
{
    int row = SelectedRow();
    if (row < 0 || m_pModel->IsFolderRow(row))
        return;
    if (CVirtualList* logoList = m_pDocument->m_pLogoList)
        logoList->AddToList(m_pModel->RowPath(row));
}

void CLView::OnContextMenu(int row, const QPoint& globalPos)
{
    if (!m_pModel->Row(row))
        return;
    QMenu menu(this);
    menu.setTitle(QStringLiteral("Physical"));
    QAction* add = menu.addAction(QStringLiteral("&Add to list"));
    QAction* del = menu.addAction(QStringLiteral("&Delete file"));
    connect(add, &QAction::triggered, this, [this] { OnCmdMsg(ID_ADD_TO_LIST); });
    connect(del, &QAction::triggered, this, [this] { OnCmdMsg(ID_DELETE_FILE); });
    menu.exec(globalPos);
}

void CLView::OpenContextMenuAtSelection(QAbstractItemView* view)
{
    const int row = SelectedRow();
    const QRect rect = view->visualRect(m_pModel->index(row, 0));
    OnContextMenu(row, view->viewport()->mapToGlobal(rect.center()));
}

void CLView::OnBeginDrag(int row)
{
    const ListItemData* record = m_pModel->Row(row);
    if (!record || (record->attributes & SFGAO_FOLDER))
        return;
    std::string path = m_pModel->RowPath(row);
    std::unique_ptr<QMimeData> dragData = MakeRowDragData(false, path);
    if (!dragData) {
        platform::AppMessageBox(
            QStringLiteral("The path of '%1' is longer than %2 bytes; it cannot be dragged.")
                .arg(m_pModel->RowName(row))
                .arg(kLogoDragBlockSize - 1));
        return;
    }
    QDrag* drag = new QDrag(this);
    drag->setMimeData(dragData.release());
    drag->setPixmap(GetSystemImageList(SHGFI_SYSICONINDEX)->Pixmap(m_pModel->RowIcon(row)));
    // The effect of the drop is not used: the list never moves or deletes the file.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

bool CLView::OnCmdMsg(int id)
{
    switch (id) {
    case ID_ADD_TO_LIST:
        OnAddToList();
        return true;
    case ID_DELETE_FILE:
        OnDeleteFile();
        return true;
    default:
        return false;
    }
}

bool CLView::OnUpdateCmdUI(CCmdUI& ui)
{
    if (ui.m_nID == ID_ADD_TO_LIST) {
        // The Edit menu offers it for a selected bitmap only.
        const int row = SelectedRow();
        ui.Enable(row >= 0 && !m_pModel->IsFolderRow(row));
        return true;
    }
    return ui.m_nID == ID_DELETE_FILE;
}

bool CLView::eventFilter(QObject* watched, QEvent* event)
{
    auto* view = qobject_cast<QAbstractItemView*>(watched);
    if (!view && watched->parent())
        view = qobject_cast<QAbstractItemView*>(watched->parent());
    if (!view || (view != m_pDetails && view != m_pIcons))
        return QWidget::eventFilter(watched, event);

    // Back in the list, its selected row is what the preview and the status bar show again.
    if (event->type() == QEvent::FocusIn && watched == view) {
        const int row = SelectedRow();
        if (row >= 0 && m_pDocument->m_pShownSelection != this)
            OnItemChanged(row);
    }
    if (event->type() == QEvent::KeyPress && watched == view) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            OnDeleteKey();
            return false; // the view still sees the key
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            OnDblClk(SelectedRow());
            return true;
        }
        // The menu key and Shift+F10 open the selected row's menu beside the row.
        if (IsContextMenuKey(*key)) {
            OpenContextMenuAtSelection(view);
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (menuEvent->reason() == QContextMenuEvent::Mouse) {
            // The row under the cursor; the empty area gets no menu.
            QPoint pos = view->viewport()->mapFromGlobal(menuEvent->globalPos());
            OnContextMenu(view->indexAt(pos).row(), menuEvent->globalPos());
        } else {
            OpenContextMenuAtSelection(view);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
