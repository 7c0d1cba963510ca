/*
 * Lists one shell folder's subfolders and bitmap files as a table model with name, size and
 * properties columns, and thumbnails in place of icons when they are turned on. ShowFolder stores
 * the folder and its absolute ID list, and Fill enumerates and sorts the rows. Each cell is
 * computed when data() asks, from the row's relative ID joined to the folder's. Thumbnails are
 * requested from data(), drawn by the pool's workers through CachedThumbnail, and handed back on
 * the model's thread to OnThumbnail. A generation counter makes work from a listing that has since
 * changed be thrown away.
 */
#include "browser/filelistmodel.h"

#include "bitmap/bmpfile.h"
#include "bitmap/thumbnail.h"
#include "browser/filecells.h"
#include "browser/shellicons.h"
#include "res/strings.h"

#include <QColor>
#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QThread>
#include <algorithm>

namespace {

// A thumbnail with a thin grey line round it, so that a picture with a white edge still
// shows where it ends on the list's white.
QIcon FramedThumbnail(const QImage& image)
{
    // An alpha of 70 out of 255 gives a faint line. Shrinking the rectangle by one pixel keeps the
    // line inside the pixmap.
    QPixmap pixmap = QPixmap::fromImage(image);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0, 0, 0, 70));
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    painter.end();
    return QIcon(pixmap);
}

// Gives -1 for a missing file, so a file removed after its icon was made no longer matches the
// stored time and Refill drops the icon.
qint64 ModifiedSecs(const QString& path)
{
    const QFileInfo file(path);
    return file.exists() ? file.lastModified().toSecsSinceEpoch() : -1;
}

} // namespace

CFileListModel::CFileListModel(QObject* parent) : QAbstractTableModel(parent)
{
    // 0 asks for one thread per ideal thread count, and never fewer than one.
    SetThumbnailThreads(0);
}

void CFileListModel::SetThumbnailThreads(int threads)
{
    m_pool.setMaxThreadCount(threads > 0 ? threads : std::max(1, QThread::idealThreadCount()));
}

CFileListModel::~CFileListModel()
{
    // No worker may post to a model that is gone: what is queued goes, what runs ends.
    m_pool.clear();
    // The queue is cleared first, so that the wait covers only the tasks already running.
    m_pool.waitForDone();
}

void CFileListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_folderId.reset();
    m_folder.reset();
    endResetModel();
}

bool CFileListModel::ShowFolder(const TreeItemData& record, const ShellFolderPtr& folder)
{
    // Thumbnails still wanted for the folder listed before are not made.
    CancelThumbnails();
    // Every stored icon is dropped because the next listing is a different folder. Refill, by
    // contrast, keeps the icons that are still current.
    m_thumbnailIcons.clear();
    m_folderId.reset();
    m_folder = folder;
    // The rows' paths are made from the folder they were read from, whatever the tree
    // selects later.
    if (record.absoluteId)
        m_folderId.reset(ConcatIdLists(nullptr, record.absoluteId.get()));
    return Fill();
}

bool CFileListModel::Refill()
{
    // A bitmap that changed on disk is drawn again.
    for (auto it = m_thumbnailIcons.begin(); it != m_thumbnailIcons.end();)
        it = ModifiedSecs(it.key()) == it->mtime ? std::next(it) : m_thumbnailIcons.erase(it);
    return Fill();
}

std::string CFileListModel::FolderPath() const
{
    std::string path;
    if (m_folderId)
        SHGetPathFromIDListA(m_folderId.get(), &path);
    return path;
}

void CFileListModel::CancelThumbnails()
{
    // What is queued goes; a worker that already took a file finds the listing changed
    // before it starts drawing, and what it still hands in is dropped.
    m_pool.clear();
    // The generation moves before a worker can take anything more, so any task still running finds
    // it changed. m_pending is emptied so that the new listing can request the same paths again.
    m_generation.fetch_add(1);
    m_pending.clear();
}

bool CFileListModel::Fill()
{
    beginResetModel();
    m_rows.clear();
    // Emptied so that OnThumbnail rebuilds the path-to-row map for the new rows.
    m_rowOfPath.clear();
    // Needs both system image lists, the folder ID and the folder; otherwise the model is left
    // empty and false is returned.
    bool ok = GetSystemImageList(SHGFI_SYSICONINDEX | SHGFI_SMALLICON) &&
              GetSystemImageList(SHGFI_SYSICONINDEX) && m_folderId && m_folder;
    if (ok)
        ok = AddFolderItems(m_folder);
    if (ok)
        std::stable_sort(m_rows.begin(), m_rows.end(), [](const auto& a, const auto& b) {
            return CompareItemData(*a, *b, 0) < 0;
        });
    endResetModel();
    return ok;
}

bool CFileListModel::AddFolderItems(const ShellFolderPtr& folder)
{
    IMalloc* malloc = SHGetMalloc();
    if (!malloc)
        return false;
    std::unique_ptr<IEnumIDList> enumerator;
    // A folder that cannot be enumerated counts as empty, not as a failure.
    if (FAILED(folder->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &enumerator)))
        return true;
    LPITEMIDLIST raw = nullptr;
    // Each raw ID is owned by IdListPtr at once, so it is freed whatever path the iteration takes.
    while (enumerator->Next(&raw) == S_OK) {
        IdListPtr relative(raw);
        auto record = std::make_unique<ListItemData>();
        std::uint32_t attributes = 0xFFFFFFFF;
        if (FAILED(folder->GetAttributesOf(relative.get(), &attributes)))
            attributes = 0;
        record->attributes = attributes;
        bool wanted = IsQualifyingFolder(attributes);
        // A plain file is kept only when its full path ends as a bitmap's name; folders pass on
        // their attributes alone.
        if (!wanted && IsPlainFile(attributes)) {
            IdListPtr absolute(ConcatIdLists(m_folderId.get(), relative.get()));
            std::string path;
            wanted = absolute && SHGetPathFromIDListA(absolute.get(), &path) &&
                     IsBmpFileName(path);
        }
        if (!wanted)
            continue;
        record->parentFolder = folder;
        record->relativeId.reset(CopyIdItem(malloc, relative.get()));
        // When a copy fails, enumeration stops; the rows gathered so far are kept and true is
        // still returned.
        if (!record->relativeId)
            break;
        m_rows.push_back(std::move(record));
    }
    return true;
}

const ListItemData* CFileListModel::Row(int row) const
{
    // Also catches the row -1 of an invalid index.
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return nullptr;
    return m_rows[static_cast<std::size_t>(row)].get();
}

bool CFileListModel::IsFolderRow(int row) const
{
    const ListItemData* record = Row(row);
    return record && (record->attributes & SFGAO_FOLDER);
}

IdListPtr CFileListModel::RowAbsoluteId(int row) const
{
    const ListItemData* record = Row(row);
    if (!record || !m_folderId)
        return nullptr;
    return IdListPtr(ConcatIdLists(m_folderId.get(), record->relativeId.get()));
}

std::string CFileListModel::RowPath(int row) const
{
    IdListPtr absolute = RowAbsoluteId(row);
    std::string path;
    if (absolute)
        SHGetPathFromIDListA(absolute.get(), &path);
    return path;
}

QString CFileListModel::RowName(int row) const
{
    const ListItemData* record = Row(row);
    char name[kNameBufferSize];
    if (!record ||
        !GetDisplayNameText(record->parentFolder.get(), record->relativeId.get(), SHGDN_NORMAL,
                            name))
        return {};
    return QString::fromUtf8(name);
}

int CFileListModel::RowIcon(int row) const
{
    IdListPtr absolute = RowAbsoluteId(row);
    return GetShellIconIndex(absolute.get(), SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
}

int CFileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CFileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CFileListModel::data(const QModelIndex& index, int role) const
{
    const ListItemData* record = Row(index.row());
    if (!record)
        return {};
    const int column = index.column();
    // A row marked as a folder or as having subfolders has no size, properties or thumbnail.
    const bool fileRow = !(record->attributes & (SFGAO_FOLDER | SFGAO_HASSUBFOLDER));
    switch (role) {
    case Qt::DisplayRole:
        if (column == ColName)
            return RowName(index.row());
        if (fileRow && column == ColSize) {
            IdListPtr absolute = RowAbsoluteId(index.row());
            return QString::fromStdString(FileSizeText(absolute.get()));
        }
        if (fileRow && column == ColProperties) {
            IdListPtr absolute = RowAbsoluteId(index.row());
            return QString::fromStdString(ImagePropertiesText(absolute.get()));
        }
        return QString();
    case Qt::DecorationRole:
        if (column != ColName)
            return {};
        // Until a thumbnail is ready, Thumbnail returns an invalid variant and the shell icon is
        // shown instead, with the link overlay for shortcuts.
        if (m_thumbnails && fileRow)
            if (QVariant thumbnail = Thumbnail(index.row()); thumbnail.isValid())
                return thumbnail;
        return ShellIcon(RowIcon(index.row()), -1,
                         (record->attributes & SFGAO_LINK) ? kLinkOverlay : 0);
    case Qt::TextAlignmentRole:
        return column == ColSize ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                 : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant CFileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return res::LoadStringRes(res::IDS_COL_NAME + section).left(127);
    if (role == Qt::TextAlignmentRole)
        return section == ColSize ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                  : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags CFileListModel::flags(const QModelIndex& index) const
{
    if (!Row(index.row()))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only files can be dragged.
    if (!IsFolderRow(index.row()))
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

void CFileListModel::SetThumbnails(bool on, const QString& cacheHome)
{
    // Nothing changes when neither setting differs, so no repaint is asked for.
    if (on == m_thumbnails && cacheHome == m_cacheHome)
        return;
    m_thumbnails = on;
    m_cacheHome = cacheHome;
    if (!on)
        CancelThumbnails();
    // Every name cell is re-asked for its decoration. With thumbnails on, that is what starts the
    // requests for the rows in sight.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, ColName), index(rowCount() - 1, ColName), {Qt::DecorationRole});
}

QVariant CFileListModel::Thumbnail(int row) const
{
    const QString path = QString::fromStdString(RowPath(row));
    if (path.isEmpty())
        return {};
    if (auto it = m_thumbnailIcons.constFind(path); it != m_thumbnailIcons.constEnd())
        return it->icon.isNull() ? QVariant() : QVariant(it->icon);
    // Asked for the first time: made by a worker of the pool, shown when it arrives; the
    // page icon stands in until then. Only the items in sight are asked for, and those asked
    // for last come first: after a scroll, the rows now in sight are drawn before the ones
    // scrolled past (which are still made, later, for a scroll back).
    if (!m_pending.contains(path)) {
        m_pending.insert(path);
        auto* self = const_cast<CFileListModel*>(this);
        // m_batch is the pool priority, and higher runs first. Every request made in one pass of
        // the event loop shares a number; the queued call closes the batch, so the next pass gets
        // a higher number. If rows 0 to 20 are asked with priority 1 and a scroll then asks rows
        // 40 to 60 with priority 2, rows 40 to 60 are drawn first.
        if (!m_batchOpen) {
            m_batchOpen = true;
            ++m_batch;
            QMetaObject::invokeMethod(self, [self] { self->m_batchOpen = false; }, Qt::QueuedConnection);
        }
        // The generation and cache folder are copied now, so the worker never reads members that
        // the model's thread may change.
        const int generation = m_generation.load();
        const QString cacheHome = m_cacheHome;
        m_pool.start(
            [self, path, cacheHome, generation] {
                if (self->m_generation.load() != generation)
                    return;
                const QImage image = CachedThumbnail(path, cacheHome);
                // The image goes back through a queued call, so the model's state is touched only
                // on its own thread.
                QMetaObject::invokeMethod(
                    self, [self, path, image, generation] { self->OnThumbnail(path, image, generation); },
                    Qt::QueuedConnection);
            },
            m_batch);
    }
    return {};
}

void CFileListModel::OnThumbnail(const QString& path, const QImage& image, int generation)
{
    // Results of an older listing are dropped; CancelThumbnails has already emptied m_pending for
    // them.
    if (generation != m_generation.load())
        return;
    m_pending.remove(path);
    // The file's current time is stored with the icon for Refill to compare later.
    m_thumbnailIcons.insert(path, {image.isNull() ? QIcon() : FramedThumbnail(image), ModifiedSecs(path)});
    // The rows by path, made once per listing: a folder of thousands of thumbnails would
    // otherwise be searched once for each.
    if (m_rowOfPath.isEmpty())
        for (int row = 0; row < rowCount(); ++row)
            if (!IsFolderRow(row))
                m_rowOfPath.insert(QString::fromStdString(RowPath(row)), row);
    // A path with no row, such as one no longer listed, updates the store but signals nothing.
    if (auto it = m_rowOfPath.constFind(path); it != m_rowOfPath.constEnd()) {
        const QModelIndex cell = index(*it, ColName);
        Q_EMIT dataChanged(cell, cell, {Qt::DecorationRole});
    }
}
