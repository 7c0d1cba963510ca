#pragma once
// The one model behind the file list's four view styles: a row per subfolder and per
// bitmap of the listed folder. A row keeps only its record; names, icons, sizes, image
// properties are computed when a view asks for them.

#include "browser/itemdata.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColName, ColSize, ColProperties, ColDescription, ColumnCount };

    explicit CFileListModel(QObject* parent = nullptr);
    ~CFileListModel() override;

    // Lists `folder`, the folder of the tree node `record`: its qualifying folders and its
    // plain files with a bitmap's name, sorted. False, with no rows, when the icon lists
    // cannot be had.
    bool ShowFolder(const TreeItemData& record, const ShellFolderPtr& folder);
    // Lists the same folder again as it is on disk now; false as ShowFolder.
    bool Refill();
    void Clear();
    // The file-system path of the listed folder; empty when it has none.
    std::string FolderPath() const;

    // Bitmap rows show their pictures as icons, read from or written to the thumbnail cache
    // under `cacheHome`; the page icon stays for a file that cannot be drawn.
    void SetThumbnails(bool on, const QString& cacheHome);
    bool ThumbnailsOn() const { return m_thumbnails; }
    // True while thumbnails are still being made for rows that asked for them.
    bool ThumbnailsPending() const { return !m_pending.isEmpty(); }
    // How many thumbnails are made at once; 0 (the default) is one per processor core.
    void SetThumbnailThreads(int threads);

    const ListItemData* Row(int row) const;
    bool IsFolderRow(int row) const;
    // The absolute list of a row (the listed folder's list and the row's item); null for a
    // row that does not exist.
    IdListPtr RowAbsoluteId(int row) const;
    // The file-system path of a row; empty when it has none.
    std::string RowPath(int row) const;
    // The display name of a row; empty when it cannot be had.
    QString RowName(int row) const;
    int RowIcon(int row) const;
    // The folder being listed (its absolute list); null before the first fill.
    LPCITEMIDLIST FolderId() const { return m_folderId.get(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool Fill();
    bool AddFolderItems(const ShellFolderPtr& folder);
    QVariant Thumbnail(int row) const;
    // Drops the thumbnails asked for and not yet made.
    void CancelThumbnails();
    void OnThumbnail(const QString& path, const QImage& image, int generation);

    IdListPtr m_folderId;
    ShellFolderPtr m_folder;
    bool m_thumbnails = false;
    QString m_cacheHome;
    // Made thumbnails by path (a null icon for a file that cannot be drawn), the paths being
    // made, and the count of listings so far: a thumbnail made for an earlier listing is
    // dropped.
    struct ThumbnailIcon {
        QIcon icon;
        qint64 mtime = -1; // the file's, when the icon was made
    };
    mutable QHash<QString, ThumbnailIcon> m_thumbnailIcons;
    mutable QSet<QString> m_pending;
    std::atomic<int> m_generation{0};
    // The file rows by path, for a thumbnail that arrives; made when the first one does.
    QHash<QString, int> m_rowOfPath;
    // A bounded pool, one worker per core. Requests made in one pass of the event loop (one
    // paint of the view) are a batch; a later batch goes before the earlier ones.
    mutable QThreadPool m_pool;
    mutable int m_batch = 0;
    mutable bool m_batchOpen = false;
    std::vector<std::unique_ptr<ListItemData>> m_rows;
};
